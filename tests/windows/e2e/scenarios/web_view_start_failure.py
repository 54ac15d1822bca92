"""A web view that cannot start stops the program with "Failed to build window" and the
cause after it, as every fatal stop says why. The profile folder here takes no files:
a folder stands where the stand-in checks that it may write (the tests run as root,
whom permissions would not stop)."""
import os
import re

from harness import expect, expect_equal
from harness.session import PROGRAM_FOLDERS


def run(session):
    profile = os.path.join(session.account.roaming, PROGRAM_FOLDERS[0])
    os.makedirs(os.path.join(profile, ".webview2-standin-write-check"))
    run = session.start()
    expect_equal(run.wait_exit(timeout=60), 1, "the exit status of the fatal stop")
    stderr = run.stderr_text()
    found = re.search(r"^Failed to build window: (.+)$", stderr, re.MULTILINE)
    expect(found, f"no fatal stop about the window:\n{stderr}")
    cause = found.group(1).strip()
    expect(re.fullmatch(r"cannot start the web view with its profile in .*\\" + PROGRAM_FOLDERS[0]
                        + r" \(error 0x[0-9A-F]{8}: .+\)", cause),
           f"the cause after the message: {cause!r}")
