#!/usr/bin/env python3
"""Runs the stand-in's page test program under wine with a headless Chromium and a
loopback server of pages.

usage: pages_test.py <wine64> <program> [arguments...]

The program finds the browser's endpoint in WEBVIEW2_STANDIN_DEVTOOLS and the server
("http://127.0.0.1:<port>") in STANDIN_TEST_SERVER. The server's paths:
  /page         links to the others, a plain link and an iframe
  /frame        an empty page, for the iframe
  /attachment   100,000 bytes of a fixed pattern as an attachment named report.bin
  /stall        announces the same as stalled.bin, sends 1,000 bytes and then nothing
                until the server stops
  /popup        a page, for new windows (any query)
"""

import http.server
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from chromium import Chromium  # noqa: E402

BODY = bytes(i % 251 for i in range(100_000))
PAGE = b"""<!doctype html>
<title>pages</title>
<a id="attachment" href="/attachment">attachment</a>
<a id="stall" href="/stall">stall</a>
<a id="blank" href="/popup?blank" target="_blank" style="display: block; height: 40px">blank</a>
<a id="shift" href="/popup?shift" style="display: block; height: 40px">shift</a>
<iframe src="/frame"></iframe>
"""
stopping = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body, headers):
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        html = [("Content-Type", "text/html")]
        if path == "/page":
            self.answer(PAGE, html)
        elif path in ("/frame", "/popup"):
            self.answer(b"<!doctype html><title>a page</title>", html)
        elif path == "/attachment":
            self.answer(BODY, [("Content-Type", "application/octet-stream"),
                               ("Content-Disposition", 'attachment; filename="report.bin"')])
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="stalled.bin"')
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            self.wfile.write(BODY[:1000])
            self.wfile.flush()
            stopping.wait()
            self.close_connection = True
        else:
            self.send_error(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # The browser closes the connection of a cancelled download.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with Chromium() as browser:
            environment = dict(os.environ)
            environment["WEBVIEW2_STANDIN_DEVTOOLS"] = browser.endpoint
            environment["STANDIN_TEST_SERVER"] = f"http://127.0.0.1:{server.server_port}"
            return subprocess.run(sys.argv[1:], env=environment, check=False).returncode
    finally:
        stopping.set()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
