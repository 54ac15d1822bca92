"""The web view's own keys leave the page scripts' shortcuts to them: Ctrl+= zooms the
page once, by the page scripts (the level kept for the site), not by the web view's own
zoom on top; Ctrl+R reloads once; F12 opens no developer tools; F5 still reloads, as the
runtime's own key."""
from harness import Response, expect, expect_equal


def run(session):
    server = session.server
    server.route("/", Response.redirect("/keys.html"))
    run = session.start()
    expect_equal(server.wait_report("keys-page")["loads"], 1, "the documents loaded at the start")
    window = run.window()
    page = session.page()
    # A click on the page, away from its link and field, gives the web view the keys.
    window.click(300, 400)

    window.press_keys("ctrl+equal")
    expect_equal(server.wait_report("keyup")["zoom"], {"stored": "110%", "zoom": "110%"},
                 "the page scripts' zoom after one Ctrl+=")
    expect_equal(page.evaluate("visualViewport.scale"), 1, "the web view's own zoom after Ctrl+=")

    # One reload for Ctrl+R: the page counts its documents in the tab's session storage.
    window.press_keys("ctrl+r")
    expect_equal(server.wait_report("keys-page")["loads"], 2, "the documents after Ctrl+R")
    window.press_keys("F12")
    window.press_keys("F5")
    after = server.wait_report("keys-page")
    expect_equal(after["loads"], 3, "the documents after Ctrl+R, F12 and F5 (one reload each for Ctrl+R and F5)")
    expect_equal(after["zoom"], {"stored": "110%", "zoom": "110%"}, "the zoom kept for the site across reloads")

    stderr = run.stderr_text()
    expect("the page's zoom is" not in stderr, f"the web view zoomed by itself:\n{stderr}")
    expect("developer tools would open" not in stderr, f"F12 opened the developer tools:\n{stderr}")
