"""New windows: the page scripts' window.open navigates this window for a sized pop-up
and hands every other address to the default browser, and a clicked _blank link (a web
or mail address) opens in the default browser while the page stays; the program has one
window throughout."""
from harness import Response, expect, expect_equal, x11
from harness.pointer import Pointer


def run(session):
    session.account.record_browser_opens(session.wine)
    server = session.server
    server.route("/", Response.redirect("/window-open.html"))
    run = session.start()

    # The page stands at /app/page?x=1 when it calls window.open.
    expect_equal(server.wait_report("page")["path"], "/second.html", "the page after the sized pop-up")
    calls = sorted((server.wait_report("saved-open") for _ in range(4)), key=str)
    expect_equal(calls, sorted([["help", None, None], [None, None, None], ["/app/sign-in", "AppleAuthentication", None],
                                ["/second.html", "popup", "width=400,height=300"]], key=str),
                 "the calls that reached the page's own window.open")
    expect_equal(sorted(session.account.opened_urls(2)),
                 ["https://corvana.test/app/help", "https://corvana.test/app/undefined"],
                 "the addresses the default browser was asked to open")

    page = session.page()
    page.evaluate("location.assign('/blank-links.html'), true")
    expect_equal(server.wait_report("page")["path"], "/blank-links.html", "the page of links")
    pointer = Pointer(page, run.window())
    pointer.click_element("#blank")
    pointer.click_element("#blank-mail")
    expect_equal(session.account.opened_urls(4)[2:],
                 ["https://other.test/elsewhere.html", "mailto:someone@corvana.test"],
                 "the _blank links the default browser was asked to open")
    expect_equal(page.evaluate("location.pathname"), "/blank-links.html", "the page after the _blank links")
    expect(not [r for r in server.requests() if r.path == "/elsewhere.html"], "a _blank link was loaded here")
    windows = [window.id for window in x11.find_windows(pid=run.pid)]
    expect_equal(len(windows), 1, f"the program's windows: {windows}")
