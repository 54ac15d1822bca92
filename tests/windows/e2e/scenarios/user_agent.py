"""The Windows user agent of the app config on the very first request of the web view,
and on every later one: the page, its script, its fetch."""
from harness import expect, expect_equal


def run(session):
    wanted = session.app_config()["user_agent"]["windows"]
    session.start()
    session.server.wait_report("page")
    requests = session.server.requests()
    expect(len(requests) >= 3, f"the start page, its script and its report: {requests}")
    expect_equal((requests[0].method, requests[0].path), ("GET", "/"), "the first request")
    for request in requests:
        expect_equal(request.user_agent, wanted, f"the user agent of {request.method} {request.path}")
    page = session.page()
    expect_equal(page.evaluate("navigator.userAgent"), wanted, "navigator.userAgent")
