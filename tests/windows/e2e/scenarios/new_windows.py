"""A link that the web view opens in a new window (here a _blank link whose click the
page stopped before the carrier saw it) goes to the default browser, and the page stays;
a script's window.open is the page scripts' alone: its address reaches the default
browser once, and the call answers null, as for a blocked pop-up."""
import time

from harness import Response, expect, expect_equal


def run(session):
    session.account.record_browser_opens(session.wine)
    server = session.server
    server.route("/", Response.redirect("/stopped-links.html"))
    session.start()
    expect_equal(server.wait_report("page")["path"], "/stopped-links.html", "the start page")
    page = session.page()

    page.evaluate("document.getElementById('stopped').click(), true")
    expect_equal(session.account.opened_urls(1), ["https://other.test/stopped.html"],
                 "the addresses the default browser was asked to open after the stopped link")
    page.evaluate("document.getElementById('own').click(), true")
    expect_equal(session.account.opened_urls(2)[1:], ["https://corvana.test/second.html"],
                 "the addresses the default browser was asked to open after the site's own link")

    expect_equal(page.evaluate("window.open('https://other.test/popup.html')"), None, "window.open's answer")
    expect_equal(session.account.opened_urls(3)[2:], ["https://other.test/popup.html"],
                 "the addresses the default browser was asked to open after window.open")
    time.sleep(2)  # a second open of the same address would come within moments
    expect_equal(len(session.account.opened_urls()), 3, f"the opened addresses: {session.account.opened_urls()}")
    expect_equal(page.evaluate("location.pathname"), "/stopped-links.html", "the page after the links")
    # (The stand-in's Chromium loads a link's new window before the event reaches the
    # program; a script's pop-up never reaches the web view.)
    expect(not [r for r in server.requests() if r.path == "/popup.html"], "window.open's address was loaded here")
