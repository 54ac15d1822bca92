"""Binary saves of the page's own bytes: typed arrays and Blobs by a direct call (the
carrier reads a Blob and sends its bytes as base64), a download anchor of a Blob's
object address that the page scripts take over, each exactly once, byte-exact and under
a free name; a name the command refuses saves nothing and the next save works."""
from harness import expect, expect_equal
from harness.plans import anchor, call, pattern, run_plan

MIB = 1 << 20


def run(session):
    session.account.put_download("anchor.bin", b"taken")
    _, outcomes = run_plan(session, [
        anchor("anchor", "anchor.bin", {"length": 3 * MIB, "seed": 1}),
        call("direct", "download_file_by_binary", {"filename": "direct.bin"},
             {"length": 3 * MIB + 3, "seed": 2, "blob": True, "type": "application/pdf"}),
        call("pair", "download_file_by_binary", ["../pair.bin", None], {"length": 5000, "seed": 3, "blob": True}),
        call("array", "download_file_by_binary", {"filename": "array.bin"}, {"length": 70000, "seed": 4}),
        call("empty", "download_file_by_binary", {"filename": "empty.bin"}, {"length": 0, "fill": 0, "blob": True}),
        call("numbers", "download_file_by_binary", {"filename": "numbers.bin", "binary": [104, 105]}),
        call("nul", "download_file_by_binary", {"filename": "a\u0000b.bin"}, {"length": 10, "seed": 5, "blob": True}),
        call("range", "download_file_by_binary", {"filename": "range.bin", "binary": [1, 256]}),
        call("after", "download_file_by_binary", {"filename": "after.bin"}, {"length": 1000, "seed": 6}),
    ])
    expect_equal(len(outcomes), 9, "the calls that settled")
    for name, outcome in outcomes.items():
        if name in ("nul", "range"):
            expect(not outcome["ok"], f"{name} saved")
        else:
            expect(outcome["ok"], f"{name}: {outcome.get('error')}")
    expect_equal(outcomes["nul"]["error"], "The file name holds a NUL character", "the NUL name's error")
    expect(outcomes["range"]["error"].startswith("invalid args `params` for command `download_file"),
           f"the error of a byte beyond 255: {outcomes['range']['error']!r}")

    wanted = {
        "anchor.bin": b"taken", "anchor-1.bin": pattern(3 * MIB, 1), "direct.bin": pattern(3 * MIB + 3, 2),
        "pair.bin": pattern(5000, 3), "array.bin": pattern(70000, 4), "empty.bin": b"", "numbers.bin": b"hi",
        "after.bin": pattern(1000, 6),
    }
    names = session.account.wait_downloads(len(wanted))
    got = {name: session.account.downloaded(name) for name in names}
    for name in sorted(set(wanted) | set(got)):
        expect(name in got, f"{name} is missing from the Downloads folder: {names}")
        expect(name in wanted, f"{name} should not be in the Downloads folder: {names}")
        expect(got[name] == wanted[name], f"{name} holds {len(got[name])} bytes other than the page's")
