"""Saves as a page starts them, through the Linux suite's pages/downloads.html: the page
fetches /plan, makes the calls of the plan through the page bridge (or clicks download
anchors of Blobs), reports each call's outcome and the page's notices ("toast")."""
import json

from .server import Response

STARTED = "Start downloading~"
SAVED = "Download successful, saved to download directory~"
FAILED = "Download failed, please check your network connection~"


def call(name, command, params, bytes=None):
    """A bridge call; `bytes` ({"length", "fill" or "seed", "blob"?, "type"?}) goes into
    params.binary, or params[1] when params is a list."""
    made = {"name": name, "command": command, "args": {"params": params}}
    if bytes is not None:
        made["bytes"] = bytes
    return made


def anchor(name, file, bytes):
    """A click on an anchor with the download name `file`, at the object address of a
    Blob of `bytes`."""
    return {"name": name, "anchor": {"file": file, "bytes": bytes}}


def pattern(length, seed):
    """The bytes of downloads.html's pattern(length, seed)."""
    return bytes(((i * 7 + seed + (i >> 11)) & 255) for i in range(length))


def run_plan(session, calls, parallel=False, program="corvana-e2e", environment=None, timeout=60):
    """Starts the program on downloads.html with the plan and returns (run, outcomes by
    call name: {"ok", "value" or "error"}) once every call has settled."""
    session.server.route("/", Response.redirect("/downloads.html"))
    plan = json.dumps({"parallel": parallel, "calls": calls}).encode()
    session.server.route("/plan", Response(body=plan, headers=[("Content-Type", "application/json")]))
    run = session.start(program, environment=environment)
    count = session.server.wait_report("done", timeout)
    outcomes = {}
    for _ in range(count):
        result = session.server.wait_report("result")
        outcomes[result["name"]] = result
    return run, outcomes


def toasts(session, count, timeout=30):
    """The texts of the page's first `count` notices, in the order it showed them."""
    by_index = {}
    while len(by_index) < count:
        toast = session.server.wait_report("toast", timeout)
        by_index[toast["index"]] = toast["text"]
    return [by_index[index] for index in sorted(by_index)][:count]
