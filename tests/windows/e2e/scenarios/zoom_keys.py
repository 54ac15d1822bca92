"""The page's zoom keys, pressed for real: Control+= and Control+- zoom the page in
steps of ten through the page scripts, once per press (the web view's own zoom stays
off), and each site keeps its level across pages and across runs of the program."""
from harness import Response, expect_equal
from harness.pointer import Pointer


def zoom_after(session, window, keys, count=1):
    for _ in range(count):
        window.press_keys(keys)
    return [session.server.wait_report("zoom") for _ in range(count)][-1]


def middle(window):
    _, _, width, height = window.geometry()
    return width // 2, height // 2


def run(session):
    server = session.server
    server.route("/", Response.redirect("/persist.html"))
    first = session.start()
    expect_equal(server.wait_report("site"), {"host": "corvana.test", "stored": None, "zoom": ""}, "the first site")
    window = first.window()
    page = session.page()
    pointer = Pointer(page, window)
    pointer.calibrate()
    expect_equal(zoom_after(session, window, "ctrl+equal", 2), {"host": "corvana.test", "stored": "120%", "zoom": "120%"},
                 "the zoom after two presses of Control+=")
    expect_equal(page.evaluate("window.devicePixelRatio"), 1, "the web view's own zoom")

    # The whole page is a link to the other site.
    pointer.click(*middle(window))
    expect_equal(server.wait_report("site"), {"host": "other.test", "stored": None, "zoom": ""}, "the other site")
    expect_equal(zoom_after(session, window, "ctrl+minus"), {"host": "other.test", "stored": "90%", "zoom": "90%"},
                 "the other site after Control+-")
    window.press_keys("alt+F4")
    expect_equal(first.wait_exit(30), 0, "the first run's exit status")

    second = session.start()
    expect_equal(server.wait_report("site"), {"host": "corvana.test", "stored": "120%", "zoom": "120%"},
                 "the first site in the second run")
    window = second.window()
    pointer = Pointer(session.page(), window)
    pointer.click(*middle(window))
    expect_equal(server.wait_report("site"), {"host": "other.test", "stored": "90%", "zoom": "90%"},
                 "the other site in the second run")
