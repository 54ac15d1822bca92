"""Who may use the page bridge: pages of the allowed host over https; not a subdomain,
not another site, not the allowed host over plain http from the network, and not a frame
of another site inside an allowed page. The native side judges each call by the sender
that the web view names, so a call forged in the carrier's format and posted to the web
view's channel by another site's page or frame saves nothing."""
import time

from harness import Response, expect, expect_equal

REFUSED = ["https://www.corvana.test/", "https://other.test/", "http://corvana.test/"]


def expect_refused(reply, href, what):
    # No reply at all is a refusal too: the web view hears a frame on the frame's own
    # channel, which the program does not listen to.
    if reply is not None:
        expect(not reply["ok"], f"{what} was answered as allowed: {reply}")
        expect(href in reply["error"], f"the refusal of {what} names no {href}: {reply['error']!r}")


def run(session):
    chain = "&".join(f"then={address}bridge.html" for address in REFUSED)
    chain += "&then=https://other.test/forged.html&then=https://corvana.test/framed-forged.html"
    session.server.route("/", Response.redirect(f"/bridge.html?{chain}"))
    session.start()

    allowed = session.server.wait_report("bridge")
    expect(allowed["href"].startswith("https://corvana.test/bridge.html?"), f"the allowed page: {allowed['href']}")
    expect_equal(allowed["invoke"], {"ok": False, "error": "command no_such_command not found"}, "an unknown command")
    expect_equal(allowed["name"], {"ok": True, "value": "Corvana"}, "the name")
    expect_equal(allowed["version"], {"ok": True, "value": "1.0.0"}, "the version")
    expect_equal(allowed["plugin"], {"ok": False, "error": "Not allowed by the scope"}, "a plugin: command")

    for host in REFUSED:
        refused = session.server.wait_report("bridge")
        href = refused["href"]
        expect(href.startswith(host + "bridge.html"), f"the page after the allowed one: {href}")
        for call in ("invoke", "name", "version", "plugin"):
            expect(not refused[call]["ok"], f"{call} on {href} was allowed")
            expect(href in refused[call]["error"], f"the refusal of {call} names no {href}: {refused[call]}")

    forged = session.server.wait_report("forged")
    expect(forged["webview"] and not forged["framed"], f"the forging page had no web view channel: {forged}")
    expect(forged["reply"] is not None, "the program did not answer the forged call of another site's page")
    expect_refused(forged["reply"], forged["href"], "the forged call of another site's page")

    # The frames of the last page: the Linux suite's (its own bridge, and window messages
    # to the top) and the one that posts to the web view's channel.
    reports = {}
    for name in ("frame", "forged"):
        reports[name] = session.server.wait_report(name)
    frame = reports["frame"]
    expect_equal(frame["href"], "https://other.test/frame.html", "the frame of another site")
    for call in ("outcome", "write"):
        expect(not frame[call]["ok"], f"the frame's {call} was allowed")
        expect(frame["href"] in frame[call]["error"], f"the refusal of the frame's {call}: {frame[call]}")
    expect(reports["forged"]["framed"], f"the second frame's report: {reports['forged']}")
    expect_refused(reports["forged"]["reply"], reports["forged"]["href"], "the forged call of a frame")

    # Any of the forged saves would have landed by now.
    time.sleep(2)
    expect_equal(session.account.download_names(), [], "the Downloads folder after the refused calls")
