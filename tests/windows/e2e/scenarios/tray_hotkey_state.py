"""The tray, the hot key and the window state with a page loaded, with real input: the
activation shortcut hides the window and brings it back, the tray's Hide minimizes it
and Show brings it back, and the page sees itself hidden meanwhile; the window is moved by the page's drag
strip, the tray's Quit ends the program with status 0, and the next start opens the
window where it was, with its page."""
import os
import time

from harness import Response, expect, expect_equal, x11
from harness.pointer import Pointer

SHORTCUT = "ctrl+shift+F9"


def wait_shown(run, main, shown, what, timeout=15):
    deadline = time.monotonic() + timeout
    while (main.id in [window.id for window in x11.find_windows(pid=run.pid)]) != shown:
        if time.monotonic() > deadline:
            raise AssertionError(f"the window is {'hidden' if shown else 'shown'} after {what}")
        time.sleep(0.1)


def run(session):
    server = session.server
    tray = session.tray()
    server.route("/", Response.redirect("/strip.html"))
    first = session.start("corvana-e2e-shortcut")
    strip = server.wait_report("strip")
    main = first.window()
    page = session.page()
    tray.icon()

    # Wine hears a hot key through its own windows only: with the program's window
    # hidden, the key is pressed with the tray's icon (a window of wine's explorer)
    # focused, as with another program in front.
    for way, hide, show in (("the shortcut", lambda: main.press_keys(SHORTCUT),
                             lambda: tray.icon().press_keys(SHORTCUT)),
                            ("the tray", lambda: tray.choose(first, "Hide"), lambda: tray.choose(first, "Show"))):
        hide()
        if way == "the shortcut":
            wait_shown(first, main, False, f"hiding it by {way}")
        expect_equal(page.wait_for("document.visibilityState === 'hidden' && document.visibilityState"), "hidden",
                     "the page's visibility while the window is hidden")
        show()
        wait_shown(first, main, True, f"showing it by {way}")
        expect_equal(page.wait_for("document.visibilityState === 'visible' && document.visibilityState"), "visible",
                     "the page's visibility once the window is back")

    pointer = Pointer(page, main)
    pointer.calibrate()
    before = main.geometry()
    pointer.drag(strip["x"], strip["y"], 120, 70)
    moved = main.wait_geometry(lambda x, y, width, height: (x, y) != before[:2], "move")
    time.sleep(0.5)
    tray.choose(first, "Quit")
    expect_equal(first.wait_exit(20), 0, "the exit status after the tray's Quit")
    state = os.path.join(session.account.roaming, "com.quarn.corvana", ".window-state")
    expect(os.path.isfile(state), f"no window state at {state}")

    second = session.start("corvana-e2e-shortcut")
    server.wait_report("strip")
    window = second.window()
    expect_equal(window.geometry(), moved, "the window of the second start")
    tray.choose(second, "Quit")
    expect_equal(second.wait_exit(20), 0, "the second run's exit status")
