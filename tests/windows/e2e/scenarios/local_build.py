"""A window entry of the "local" kind shows the program's own asset store, from memory,
under the program's origin (https://app.quarn.invalid/ in the web view, a host that
never resolves), whose pages may use the page bridge; nothing of it reaches the network."""
from harness import expect, expect_equal


def run(session):
    run = session.start("corvana-e2e-local")
    asset = session.server.wait_report("asset")
    expect_equal(asset["href"], "https://app.quarn.invalid/", "the start page's address")
    expect_equal(asset["outcome"], {"ok": False, "error": "command no_such_command not found"},
                 "the bridge's answer to the store's page")
    expect_equal(asset["config"]["url_type"], "local", "window.quarnConfig of the store's page")

    page = session.page(lambda url: url.startswith("https://app.quarn.invalid/"))
    page.evaluate("location.assign('sub/page.html'), true")
    asset = session.server.wait_report("asset")
    expect_equal(asset["href"], "https://app.quarn.invalid/sub/page.html", "a page further in")
    missing = page.evaluate("fetch('/no-such-file').then((answer) => answer.status)")
    expect_equal(missing, 404, "the status of a file the store does not hold")
    paths = [request.path for request in session.server.requests()]
    expect(all(path == "/report" for path in paths), f"the store's pages reached the server: {paths}")
    expect(run.running(), "the program ended")
