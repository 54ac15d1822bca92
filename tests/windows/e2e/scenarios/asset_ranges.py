"""The asset store answers a range of bytes, as a media element's seek asks for it: one
range with 206 and its Content-Range, a range past the end with 416, and the whole file
with Accept-Ranges for a request without one."""
from harness import expect_equal

FETCH = """(async (range) => {
  const answer = await fetch("/index.html", range ? {headers: {Range: range}} : {});
  return {status: answer.status, range: answer.headers.get("Content-Range"),
          accept: answer.headers.get("Accept-Ranges"), body: await answer.text()};
})"""


def run(session):
    session.start("corvana-e2e-local")
    page = session.page(lambda url: url.startswith("https://app.quarn.invalid/"))
    page.wait_for("document.readyState === 'complete'")

    whole = page.call(FETCH, None)
    expect_equal((whole["status"], whole["range"], whole["accept"]), (200, None, "bytes"),
                 "the answer without a range")
    size = len(whole["body"].encode())
    part = page.call(FETCH, "bytes=0-14")
    expect_equal((part["status"], part["range"], part["body"]), (206, f"bytes 0-14/{size}", "<!doctype html>"),
                 "the answer to the first 15 bytes")
    tail = page.call(FETCH, "bytes=-8")
    expect_equal((tail["status"], tail["range"], tail["body"]),
                 (206, f"bytes {size - 8}-{size - 1}/{size}", whole["body"][-8:]), "the answer to the last 8 bytes")
    past = page.call(FETCH, f"bytes={size}-")
    expect_equal((past["status"], past["range"]), (416, f"bytes */{size}"), "the answer to a range past the end")
