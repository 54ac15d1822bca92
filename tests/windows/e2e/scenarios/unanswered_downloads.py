"""A download of in-page bytes waits, deferred, for the page's word on whether its
scripts saved the click themselves. A page that never answers holds it up for a few
seconds only, and a page that navigates away not at all: the download then goes ahead
into the Downloads folder as one the page did not save."""
import time

from harness import Response, expect, expect_equal

# The program's limit (page_answer_limit in src/platform/win32/web_downloads.h).
ANSWER_LIMIT = 5


def run(session):
    server = session.server
    server.route("/", Response.redirect("/silent-claim.html"))
    session.start()
    server.wait_report("page")
    page = session.page()

    page.call("offer", "silent.txt", "blob")
    expect_equal(session.account.wait_downloads(1, timeout=ANSWER_LIMIT + 20), ["silent.txt"],
                 "the Downloads folder after a question the page never answered")
    expect_equal(session.account.downloaded("silent.txt"), b"never answered: silent.txt", "the file's bytes")

    # Asked again, and the page goes: the download need not wait for the limit. (A data
    # address, whose bytes outlive the page, unlike an object's.)
    started = time.monotonic()
    page.evaluate("offer('left.txt', 'data') && (setTimeout(() => location.assign('/second.html'), 200), true)")
    names = session.account.wait_downloads(2, timeout=ANSWER_LIMIT + 20)
    waited = time.monotonic() - started
    expect_equal(sorted(names), ["left.txt", "silent.txt"], "the Downloads folder after the page went")
    expect(waited < ANSWER_LIMIT, f"the download waited {waited:.1f} s for a page that had gone")
    expect_equal(session.account.downloaded("left.txt"), b"never answered: left.txt", "the second file's bytes")
