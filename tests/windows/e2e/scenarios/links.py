"""Clicked links and the page's own anchors, with real clicks: the page scripts hand a
link to the native download by its address's extension (in any case, not behind a
query), by a download name or by Control, and save it under its last component (a name
taken in another case of its letters gets a number); an
ordinary link stays the web view's; a _blank link to a file is saved and opened in the
default browser too. Anchors that the page makes for its own data (object and data
addresses, with and without a name, revoked right after the click) are each saved as
exactly one file, never fetched; a data address the web view is sent to is its own
download. The pages stand on the server's loopback address,
which the program's WinHTTP reaches."""
from harness import Response, expect, expect_equal
from harness.pointer import Pointer
from harness.plans import SAVED, STARTED

SERVED = {
    "/files/report.PDF": b"an upper-case extension",
    "/files/report.pdf": b"a report behind a query",
    "/view": b"a viewer of a.pdf",
    "/files/my file.pdf": b"a name with an escape",
    "/files/blank.pdf": b"a file for a new window",
    "/files/marker.pdf": b"the last download",
}
# (link, modifiers, whether the page scripts took the click over)
CLICKS = [
    ("upper-pdf", (), True),
    ("pdf-query", (), False),
    ("pdf-query-named", (), True),
    ("pdf-query", ("ctrl",), True),
    ("view", (), True),
    ("ordinary", (), False),
    ("ordinary", ("ctrl",), True),
    ("escaped", (), True),
    ("empty-download", (), False),
    ("blank-pdf", (), True),
]
ANCHOR_FILES = {
    "hooked.txt": b"hooked, with a name",
    "data.bin": b"\x00\x01\x02\xfe\xff\n\r",
    "octet-stream;base64,aGk=": b"hi",
    "plain.txt": "plain text,\u2713".encode(),
    "markup.txt": b"from the markup",
    "revoked.txt": b"revoked right after the click",
}


def files(session):
    return {name: session.account.downloaded(name) for name in session.account.download_names()}


def run(session):
    server = session.server
    session.account.record_browser_opens(session.wine)
    for path, body in SERVED.items():
        server.route(path, Response(body=body))
    server.route("/", Response.redirect(server.loopback_url("/links.html")))
    run = session.start()
    places = server.wait_report("links")
    page = session.page(lambda url: url.startswith(server.loopback_url("/")))
    pointer = Pointer(page, run.window())
    for link, modifiers, diverted in CLICKS:
        pointer.click(places[link]["x"], places[link]["y"], modifiers)
        seen = server.wait_report("click")
        what = f"{link} clicked{' with ' + '+'.join(modifiers) if modifiers else ''}"
        expect_equal(seen["id"], link, f"the link the page saw for {what}")
        expect_equal(seen["diverted"], diverted, f"whether the page scripts took {what}")
        expect_equal(seen["target"], "_blank" if link == "blank-pdf" else "_self", f"the target the page scripts left on {what}")

    wanted = {
        "report.PDF": SERVED["/files/report.PDF"], "named.pdf": SERVED["/files/report.pdf"],
        # report.PDF is there: Windows takes names in any case of their letters.
        "report-1.pdf": SERVED["/files/report.pdf"], "view": SERVED["/view"],
        "my%20file.pdf": SERVED["/files/my file.pdf"], "blank.pdf": SERVED["/files/blank.pdf"],
    }
    session.account.wait_downloads(len(wanted) + 1)
    saved = files(session)
    expect(b"<title>Corvana test: second page</title>" in saved.pop("second.html", b""),
           f"Control+click on the ordinary link did not save the page: {sorted(saved)}")
    expect_equal(saved, wanted, "the files of the clicked links")
    expect_equal(session.account.opened_urls(1), [server.loopback_url("/files/blank.pdf")],
                 "what the default browser was asked to open")

    session.account.clear_downloads()
    page.evaluate("location.assign('/anchors.html'), true")
    marker = server.wait_report("marker")
    unnamed = server.wait_report("anchors-saved")["unnamed"]
    # The page's one anchor that the page scripts do not hook (made as "A") leads the
    # web view itself to a data address of a type it cannot show: Chromium, unlike the
    # Linux web view, downloads it, and the program places that download as its own.
    wanted = dict(ANCHOR_FILES, **{unnamed: b"hooked, without a name", "download": b"not hooked"})
    session.account.wait_downloads(len(wanted))
    expect_equal(files(session), wanted, "the files of the page's anchors")
    expect_equal(server.wait_report("revoked"), {"added": 1, "kept": True, "revoked": False,
                                                 "revokedStillServes": False}, "the revoked addresses")
    # A real click on a link after them: any second save of an anchor would have shown
    # its notices by the time this one's are in.
    pointer.click(marker["x"], marker["y"])
    wanted["marker.pdf"] = SERVED["/files/marker.pdf"]
    notices = [server.wait_report("notice") for _ in range(2 * len(wanted))]
    expect_equal((notices.count(STARTED), notices.count(SAVED)), (len(wanted), len(wanted)), f"the notices {notices}")
    session.account.wait_downloads(len(wanted))
    expect_equal(files(session), wanted, "the Downloads folder at the end")
    expect_equal(sorted(set(r.path for r in server.requests()) & {"/files/marker.pdf"}), ["/files/marker.pdf"],
                 "the marker's download")
