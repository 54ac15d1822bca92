#!/usr/bin/env python3
"""Runs a Windows test program under wine beside a headless Chromium.

usage: with_chromium.py <wine64> <program> [arguments...]

The browser's DevTools endpoint is in WEBVIEW2_STANDIN_DEVTOOLS, as the stand-in reads
it, and the endpoint of a WebSocket server for the frames a browser seldom sends
(frame_server.py) in WEBVIEW2_STANDIN_FRAME_SERVER; both end with the program, whose
exit status this script returns.
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]
from chromium import Chromium  # noqa: E402
from frame_server import FrameServer  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with Chromium() as browser, FrameServer() as frames:
        environment = dict(os.environ, WEBVIEW2_STANDIN_DEVTOOLS=browser.endpoint,
                           WEBVIEW2_STANDIN_FRAME_SERVER=frames.endpoint)
        return subprocess.run(sys.argv[1:], env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
