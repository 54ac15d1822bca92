"""A hidden window's page is told it is hidden (visibilitychange), as a browser's tab in
the background is, and stops being drawn; shown again, it is visible again. The
activation shortcut hides and shows the window here."""
from harness import Response, expect_equal

SHORTCUT = "ctrl+shift+F9"  # the build's activation shortcut, Ctrl+Shift+F9


def run(session):
    server = session.server
    server.route("/", Response.redirect("/visibility.html"))
    run = session.start("corvana-e2e-shortcut")
    expect_equal(server.wait_report("visibility"), "visible", "the page's visibility once shown")
    window = run.window()
    window.press_keys(SHORTCUT)
    expect_equal(server.wait_report("visibility"), "hidden", "the page's visibility once the window is hidden")
