"""The web view's own downloads, which the program takes over: an attachment the page
navigates to and a file of a type the web view cannot show land once each in the
Downloads folder under their names (the attachment's header names it), with the
notices of every download, and the page that asked stays. (An error answer to such a
navigation is a page the web view shows, not a download.)"""
from harness import Response, expect, expect_equal
from harness.plans import SAVED, STARTED

TABLE = b"id,name\n1,\xe2\x9c\x93\n"
DATA = b"bytes of data.bin\n\x00\xff"


def run(session):
    server = session.server
    server.route("/", Response.redirect("/unshown-types.html"))
    server.route("/export", Response.file(TABLE, "text/csv", 'attachment; filename="report 2024.csv"'))
    server.route("/files/data.bin", Response.file(DATA))
    session.start()
    token = server.wait_report("page")["token"]
    page = session.page()

    for address, name, content in (("/export?id=7", "report 2024.csv", TABLE),
                                   ("/files/data.bin", "data.bin", DATA)):
        # A navigation of the page's own, as a script of a web application starts one.
        page.evaluate(f"location.assign({address!r}), true")
        notices = sorted([server.wait_report("notice"), server.wait_report("notice")])
        expect_equal(notices, sorted([STARTED, SAVED]), f"the notices of {address}")
        expect_equal(session.account.downloaded(name), content, f"{name} in the Downloads folder")

    expect_equal(session.account.wait_downloads(2), ["data.bin", "report 2024.csv"], "the Downloads folder")
    expect_equal(page.evaluate("token"), token, "the page's token (the same document)")
    pages = [request for request in server.requests() if request.path == "/unshown-types.html"]
    expect(len(pages) == 1, f"the page was loaded {len(pages)} times")
