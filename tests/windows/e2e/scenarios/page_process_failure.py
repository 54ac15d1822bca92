"""A page whose process ends (Page.crash, which the stand-in reports as ProcessFailed
with the page's process gone) is loaded again in the same window, with the program's
scripts, and the user is told once, in the page, as the notices of downloads are."""
from harness import HarnessFailure, Response, expect, expect_equal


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
    expect_equal(server.wait_report("notice", timeout=30), "The page stopped unexpectedly and was loaded again~",
                 "the notice once the page is back")
    try:
        extra = server.wait_report("notice", timeout=3)
    except HarnessFailure:
        extra = None
    expect(extra is None, f"a second notice: {extra!r}")
