"""download_file through the program's WinHTTP: files land in the wine account's
Downloads folder under free names (a taken name in any case of its letters) and their
last components, through redirects of every kind; a 404, a 500 and a connection cut
halfway reject with the reason, leave no file (no temporary one either) and show the
Failed notice."""
from harness import Response, expect, expect_equal
from harness.plans import FAILED, SAVED, STARTED, call, run_plan, toasts


def run(session):
    server = session.server
    body = b"the body"
    server.route("/files/body", Response(body=body))
    server.route("/files/empty", Response())
    server.route("/r1", Response.redirect("/r2"))
    server.route("/r2", Response.redirect(server.loopback_url("/r3"), 301))
    server.route("/r3", Response.redirect("/files/body", 307))
    server.route("/files/missing", Response(status=404, body=b"not here"))
    server.route("/files/broken", Response(status=500, body=b"oops"))
    server.route("/files/cut", Response(body=b"x" * (1 << 20), chunk_size=64 * 1024, cut_after=512 * 1024))
    for name in ("a.pdf", "hi.txt", "hi-1.txt", "REPORT.PDF"):
        session.account.put_download(name, b"taken")

    url = server.loopback_url("/files/body")
    _, outcomes = run_plan(session, [
        call("a", "download_file", [url, "a.pdf"]),
        call("case", "download_file", {"url": url, "filename": "report.pdf"}),
        call("parents", "download_file", {"url": url, "filename": "../../x.exe"}),
        call("drive", "download_file", {"url": url, "filename": "C:\\Users\\u\\x.exe"}),
        call("folders", "download_file", {"url": url, "filename": "deep/folder/y.txt"}),
        call("reserved", "download_file", {"url": url, "filename": "con.txt"}),
        call("empty", "download_file", {"url": server.loopback_url("/files/empty"), "filename": "empty.txt"}),
        call("redirects", "download_file", {"url": server.loopback_url("/r1"), "filename": "final.txt"}),
        call("binary", "download_file_by_binary", {"filename": "hi.txt", "binary": [104, 105]}),
        call("missing", "download_file", [server.loopback_url("/files/missing"), "m.txt"]),
        call("broken", "download_file", [server.loopback_url("/files/broken"), "b.txt"]),
        call("cut", "download_file", [server.loopback_url("/files/cut"), "c.bin"]),
    ])
    failing = {"missing": "404", "broken": "500", "cut": ""}
    for name, outcome in outcomes.items():
        if name in failing:
            expect(not outcome["ok"], f"{name} saved")
            expect(outcome["error"].startswith("Network Error: ") and failing[name] in outcome["error"],
                   f"the error of {name}: {outcome['error']!r}")
        else:
            expect(outcome["ok"], f"{name}: {outcome.get('error')}")
    expect_equal(len(outcomes), 12, "the calls that settled")

    names = session.account.wait_downloads(13)
    files = {name: session.account.downloaded(name) for name in names}
    expect_equal(files, {
        "a.pdf": b"taken", "a-1.pdf": body,
        "REPORT.PDF": b"taken", "report-1.pdf": body,
        "x.exe": body, "x-1.exe": body, "y.txt": body, "con_.txt": body,
        "empty.txt": b"", "final.txt": body,
        "hi.txt": b"taken", "hi-1.txt": b"taken", "hi-2.txt": b"hi",
    }, "the Downloads folder")
    shown = toasts(session, 24)
    for index in range(0, 24, 2):
        expect(shown[index] == STARTED and shown[index + 1] in (SAVED, FAILED),
               f"notices {index} and {index + 1}: {shown[index:index + 2]}")
    expect_equal(shown.count(FAILED), 3, "the Failed notices")
