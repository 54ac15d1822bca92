#!/usr/bin/env python3
"""Runs a Windows test program under wine beside a headless Chromium.

usage: with_chromium.py <wine64> <program> [arguments...]

The browser's DevTools endpoint is in WEBVIEW2_STANDIN_DEVTOOLS, as the stand-in reads
it; the browser ends with the program, whose exit status this script returns.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from chromium import Chromium  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with Chromium() as browser:
        environment = dict(os.environ, WEBVIEW2_STANDIN_DEVTOOLS=browser.endpoint)
        return subprocess.run(sys.argv[1:], env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
