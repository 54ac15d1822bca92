"""alert and confirm of the page become the program's own message boxes, owned by its
window and titled like it, answered here with real key presses: Return is OK, Escape
is Cancel; the page waits for each answer. A prompt, which has no field in a message
box, answers as cancelled without a box."""
import time

from harness import HarnessFailure, Response, expect_equal, x11


def next_box(run, main, seen, timeout=30):
    """The program's next window besides its main one: a message box."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for window in x11.find_windows(pid=run.pid):
            if window.id != main.id and window.id not in seen:
                seen.add(window.id)
                return window
        time.sleep(0.1)
    raise HarnessFailure("no message box of the program came up")


def run(session):
    session.server.route("/", Response.redirect("/dialogs.html"))
    run = session.start()
    session.server.wait_report("page")
    main = run.window()
    page = session.page()
    page.call("ask")

    seen = set()
    for answer in ("Return", "Return", "Escape"):
        box = next_box(run, main, seen)
        expect_equal(box.title(), main.title(), "the message box's title")
        box.press_keys(answer)
    dialogs = session.server.wait_report("dialogs")
    expect_equal({key: dialogs[key] for key in ("accepted", "cancelled", "prompted")},
                 {"accepted": True, "cancelled": False, "prompted": None}, "the answers the page got")
    time.sleep(0.5)
    expect_equal([window.id for window in x11.find_windows(pid=run.pid) if window.id != main.id], [],
                 "the program's windows besides its main one after the prompt")
