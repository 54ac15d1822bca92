"""A page whose process ends (Page.crash, which the stand-in reports as ProcessFailed
with the page's process gone) is loaded again in the same window, with the program's
scripts. (The notice the program then shows in the page does not arrive under the
stand-in, whose scripts sent after the crash reach no document; its text is tested in
web_view_rules_test.)"""
from harness import Response, expect_equal


def run(session):
    server = session.server
    server.route("/", Response.redirect("/crash.html"))
    session.start(environment={"LANG": "en_US.UTF-8"})
    first = server.wait_report("page")
    expect_equal(first["loads"], 1, "the documents loaded at the start")
    page = session.page()
    try:
        page.command("Page.crash", timeout=5)
    except Exception:  # the crashed page may never answer
        pass

    again = server.wait_report("page", timeout=30)
    expect_equal(again["loads"], 2, "the documents after the page's process ended")
    expect_equal(again["config"], first["config"], "the configuration line of the page loaded again")
    expect_equal(session.page().evaluate("typeof window.pageBridge"), "object", "the page bridge of the page again")
