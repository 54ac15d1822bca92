"""Full screen and dragging through the page bridge, with real input: a press on the
page scripts' drag strip moves the window along the pointer, a click on a button whose
page asks the bridge for full screen makes the window fill the screen, and leaving it
brings back the size it had."""
from harness import Response, expect, expect_equal, x11
from harness.pointer import Pointer


def run(session):
    server = session.server
    server.route("/", Response.redirect("/strip.html"))
    run = session.start()
    strip = server.wait_report("strip")
    window = run.window()
    page = session.page()
    pointer = Pointer(page, window)
    pointer.calibrate()
    before = window.geometry()

    pointer.drag(strip["x"], strip["y"], 160, 80)
    moved = window.wait_geometry(lambda x, y, width, height: (x, y) != before[:2], "move")
    expect(before[0] < moved[0] <= before[0] + 160 and before[1] < moved[1] <= before[1] + 80,
           f"the window moved from {before} to {moved}, not along a drag of (160, 80)")
    expect_equal(moved[2:], before[2:], "the size after the drag")

    page.evaluate("location.assign('/fullscreen.html'), true")
    buttons = server.wait_report("full-screen-page")
    pointer.click(buttons["bridge"]["x"], buttons["bridge"]["y"])
    screen = x11.screen_size()
    window.wait_geometry(lambda x, y, width, height: (width, height) == screen, "fill the screen")
    expect_equal(page.evaluate("pageBridge.window.isFullscreen()"), True, "isFullscreen in full screen")
    page.evaluate("pageBridge.window.setFullscreen(false)")
    window.wait_geometry(lambda x, y, width, height: (width, height) == moved[2:], "leave full screen")
    expect_equal(page.evaluate("pageBridge.window.isFullscreen()"), False, "isFullscreen after leaving")
