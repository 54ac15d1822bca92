"""The tray's Quit while downloads run: a download_file transfer and one of the web
view's own downloads, both under way with their temporary files in the Downloads folder,
end with the program at once (status 0), and no file is left behind, temporary or
final. The web view is closed before the end, so that the runtime may write the
profile's last changes: its page is gone from the browser."""
import json
import time

from harness import HarnessFailure, Response, expect, expect_equal
from harness.page import page_targets
from harness.plans import call
from harness.server import HOST_NAMES

HALF = 256 * 1024


def wait_entries(session, count, timeout=30):
    deadline = time.monotonic() + timeout
    while len(session.account.download_names()) < count:
        if time.monotonic() > deadline:
            raise HarnessFailure(f"the Downloads folder holds {session.account.download_names()}, "
                                 f"not the temporary files of {count} downloads")
        time.sleep(0.1)
    return session.account.download_names()


def run(session):
    server = session.server
    tray = session.tray()
    # Bodies that send their first half and then nothing more while the program runs.
    body = b"x" * (2 * HALF)
    server.route("/files/slow.bin", Response(body=body, stall_after=HALF))
    server.route("/export", Response(body=body, stall_after=HALF, headers=[
        ("Content-Type", "application/octet-stream"), ("Content-Disposition", 'attachment; filename="export.bin"')]))
    server.route("/", Response.redirect("/downloads.html"))
    plan = {"parallel": False,
            "calls": [call("slow", "download_file", [server.loopback_url("/files/slow.bin"), "slow.bin"])]}
    server.route("/plan", Response(body=json.dumps(plan).encode(), headers=[("Content-Type", "application/json")]))
    run = session.start()
    tray.icon()
    server.wait_request(lambda request: request.path == "/files/slow.bin")
    page = session.page()
    page.evaluate("location.assign('/export'), true")
    server.wait_request(lambda request: request.path == "/export")
    pending = wait_entries(session, 2)
    expect("slow.bin" not in pending and "export.bin" not in pending,
           f"a download under way has its final name already: {pending}")

    started = time.monotonic()
    tray.choose(run, "Quit")
    expect_equal(run.wait_exit(15), 0, "the exit status after Quit")
    expect(time.monotonic() - started < 10, f"Quit took {time.monotonic() - started:.1f} s")
    time.sleep(1)
    expect_equal(session.account.download_names(), [], f"the Downloads folder after Quit (there were {pending})")
    # A web view left open would keep its page in the browser, which outlives the program.
    pages = [target.get("url", "") for target in page_targets(session.browser().endpoint)]
    expect_equal([url for url in pages if any(f"://{name}/" in url for name in HOST_NAMES)], [],
                 "the program's pages in the browser after Quit")
