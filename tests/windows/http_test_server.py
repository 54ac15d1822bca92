#!/usr/bin/env python3
"""Runs a Windows test program under wine against an HTTP server on loopback.

usage: http_test_server.py <wine64> <program> [arguments...]

The server listens on 127.0.0.1 at a free port, which the program finds in
CORVANA_TEST_SERVER ("http://127.0.0.1:<port>"), and serves the same over TLS with a
self-signed certificate, made for the run, at CORVANA_TEST_TLS_SERVER; it stops when
the program ends, whose exit status this script returns. Its paths:
  /body           300,000 bytes of a fixed pattern, with a Content-Length
  /chunked        the same bytes, chunked
  /empty          an empty body
  /hop/<n>        a relative redirect to /hop/<n-1>; /hop/0 redirects to /body by its
                  absolute address
  /loop           redirects to itself
  /to/<scheme>    redirects to <scheme>://127.0.0.1/file
  /missing        404 with a text body
  /cut            announces 100,000 bytes, sends 1,000 and closes the connection
  /stall          announces 100,000 bytes, sends 1,000 and then nothing until the
                  server stops
"""

import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

BODY = bytes(i % 251 for i in range(300_000))
stopping = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, status=302):
        self.answer(status, b"moved", [("Location", location)])

    def do_GET(self):
        path = self.path
        host = f"http://127.0.0.1:{self.server.server_port}"
        if path == "/body":
            self.answer(200, BODY)
        elif path == "/empty":
            self.answer(200)
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(BODY), 40_000):
                piece = BODY[start:start + 40_000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif path.startswith("/hop/"):
            left = int(path[len("/hop/"):])
            self.redirect(f"/hop/{left - 1}" if left > 0 else f"{host}/body", 301 if left % 2 else 307)
        elif path == "/loop":
            self.redirect("/loop")
        elif path.startswith("/to/"):
            self.redirect(f"{path[len('/to/'):]}://127.0.0.1/file")
        elif path == "/missing":
            self.answer(404, b"not here")
        elif path in ("/cut", "/stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(BODY[:1000])
            self.wfile.flush()
            if path == "/stall":
                stopping.wait()
            self.close_connection = True
        else:
            self.answer(400, b"unknown path")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # The client closes redirects and failed answers without reading them.
        pass


def self_signed(folder):
    """A TLS context with a certificate for 127.0.0.1 that nobody vouches for."""
    key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "certificate.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def main():
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    with tempfile.TemporaryDirectory() as folder:
        secure.socket = self_signed(folder).wrap_socket(secure.socket, server_side=True)
    environment = dict(os.environ)
    environment["CORVANA_TEST_SERVER"] = f"http://127.0.0.1:{plain.server_port}"
    environment["CORVANA_TEST_TLS_SERVER"] = f"https://127.0.0.1:{secure.server_port}"
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        status = subprocess.run(sys.argv[1:], env=environment, check=False).returncode
    finally:
        stopping.set()
        plain.shutdown()
        secure.shutdown()
    return status


if __name__ == "__main__":
    sys.exit(main())
