"""The web application of a scenario: one HTTP server on 127.0.0.1 that speaks https
(a certificate made for the run, for the test host names) and plain http on the same
port, told apart by the connection's first byte, so that Chromium's host mapping can
send every test host name to it whatever the scheme.

It answers, in this order:
  POST /report   a page reports {"name": ..., "value": ...} (tests/e2e/pages/report.js);
                 see wait_report
  routes         handlers of `route`, by exact path (the query aside), for every host
  static files   the scenario pages of tests/windows/e2e/pages, then those of the Linux
                 end-to-end suite, tests/e2e/pages ("/" is index.html)
and records every request it gets (`requests`).
"""
import base64
import hashlib
import http.server
import json
import mimetypes
import os
import queue
import socket
import ssl
import subprocess
import threading
import time
import urllib.parse
from dataclasses import dataclass, field

from .failure import HarnessFailure

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FOLDERS = [os.path.normpath(os.path.join(HERE, "..", "pages")),
                os.path.normpath(os.path.join(HERE, "..", "..", "..", "e2e", "pages"))]
# The names a scenario's pages live under; Chromium maps each to the server.
HOST_NAMES = ["corvana.test", "www.corvana.test", "other.test"]


@dataclass
class Request:
    method: str
    scheme: str
    host: str  # the Host header as sent
    path: str  # decoded, without the query
    query: str
    headers: dict  # names in lower case
    body: bytes = b""

    def header(self, name):
        return self.headers.get(name.lower(), "")

    @property
    def user_agent(self):
        return self.header("user-agent")

    @property
    def params(self):
        return urllib.parse.parse_qs(self.query)


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    headers: list = field(default_factory=list)
    # How the body travels: all at once by default; in pieces of chunk_size; with
    # cut_after, the connection closes after that many bytes although Content-Length
    # announced the whole body; with stall_after, the body stops after that many bytes
    # until the server stops.
    chunk_size: int = 0
    cut_after: int | None = None
    stall_after: int | None = None

    @staticmethod
    def redirect(location, status=302):
        return Response(status=status, body=b"moved", headers=[("Location", location)])

    @staticmethod
    def file(body, content_type="application/octet-stream", disposition=None):
        headers = [("Content-Type", content_type)]
        if disposition:
            headers.append(("Content-Disposition", disposition))
        return Response(body=body, headers=headers)


class Server:
    def __init__(self, folder):
        self._routes = {}
        self._requests = []
        self._reports = {}
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self.certificate_spki = None
        # Tells why waiting for the pages is pointless (the program ended), or None.
        self.gone = lambda: None
        self._context = self._tls_context(folder)
        self._http = _HttpServer(("127.0.0.1", 0), _Handler, self)
        self.port = self._http.server_port
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    # The address of a path on a test host, through Chromium's mapping.
    def url(self, path="/", host="corvana.test", scheme="https"):
        return f"{scheme}://{host}{path}"

    # The address of a path as the program itself reaches it (WinHTTP resolves no test
    # host names): plain http on loopback.
    def loopback_url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def route(self, path, handler):
        """Answers `path` with handler(request) -> Response; a Response instead of a
        handler is the answer every time."""
        with self._lock:
            self._routes[path] = handler if callable(handler) else (lambda _request: handler)

    def requests(self):
        with self._lock:
            return list(self._requests)

    def wait_request(self, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for request in self.requests():
                if predicate(request):
                    return request
            time.sleep(0.05)
        raise HarnessFailure(f"no such request within {timeout} s; seen: "
                             + ", ".join(f"{r.method} {r.scheme}://{r.host}{r.path}" for r in self.requests()))

    def wait_report(self, name, timeout=60):
        """The next value that the pages reported under `name`, parsed from JSON. A page
        error reported meanwhile ends the wait with that error."""
        deadline = time.monotonic() + timeout
        wanted, errors = self._report_queue(name), self._report_queue("page-error")
        while True:
            try:
                return wanted.get(timeout=0.05)
            except queue.Empty:
                pass
            try:
                raise HarnessFailure(f"the page failed while the scenario waited for {name!r}: "
                                     f"{errors.get_nowait()}")
            except queue.Empty:
                pass
            gone = self.gone()
            if gone:
                raise HarnessFailure(f"no report {name!r}: {gone}")
            if time.monotonic() > deadline:
                raise HarnessFailure(f"no report {name!r} within {timeout} s; requests seen: "
                                     + ", ".join(f"{r.method} {r.host}{r.path}" for r in self.requests()))

    def forget_reports(self):
        """Drops every report not yet waited for (before a new run of the program)."""
        with self._lock:
            self._reports.clear()

    def stop(self):
        self._stopping.set()
        self._http.shutdown()
        self._http.server_close()

    def _report_queue(self, name):
        with self._lock:
            return self._reports.setdefault(name, queue.Queue())

    def _tls_context(self, folder):
        key, certificate = os.path.join(folder, "server.key"), os.path.join(folder, "server.crt")
        names = ",".join(f"DNS:{name}" for name in HOST_NAMES) + ",IP:127.0.0.1"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=corvana.test", "-addext", f"subjectAltName={names}",
                        "-keyout", key, "-out", certificate], check=True, capture_output=True)
        # Chromium trusts this key alone (--ignore-certificate-errors-spki-list).
        public_key = subprocess.run(["openssl", "x509", "-in", certificate, "-noout", "-pubkey"],
                                    check=True, capture_output=True).stdout
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_key,
                             check=True, capture_output=True).stdout
        self.certificate_spki = base64.b64encode(hashlib.sha256(der).digest()).decode()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        return context


class _HttpServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, owner):
        self.owner = owner
        super().__init__(address, handler)

    def finish_request(self, connection, address):
        # A TLS client's first byte opens a handshake record (22); anything else is
        # plain http. Reading it waits on this request's own thread.
        connection.settimeout(30)
        try:
            first = connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        scheme = "http"
        if first == b"\x16":
            try:
                connection = self.owner._context.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError):
                return
            scheme = "https"
        connection.settimeout(None)
        try:
            self.RequestHandlerClass(connection, address, self, scheme)
        finally:
            if scheme == "https":
                connection.close()

    def handle_error(self, request, client_address):
        # Clients close redirects, cut answers and failed downloads without reading on.
        pass


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, connection, address, server, scheme):
        self.scheme = scheme
        super().__init__(connection, address, server)

    def log_message(self, *args):
        pass

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def do_HEAD(self):
        self._serve()

    def _serve(self):
        owner = self.server.owner
        path, _, query = self.path.partition("?")
        # Routes and recorded requests name the path decoded.
        path = urllib.parse.unquote(path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(self.command, self.scheme, self.headers.get("Host", ""), path, query,
                          {name.lower(): value for name, value in self.headers.items()}, body)
        with owner._lock:
            owner._requests.append(request)
            handler = owner._routes.get(path)
        if self.command == "POST" and path == "/report":
            report = json.loads(body)
            owner._report_queue(report["name"]).put(report["value"])
            self._answer(Response(status=204), request)
        elif handler:
            self._answer(handler(request), request)
        else:
            self._answer(self._static(path), request)

    @staticmethod
    def _static(path):
        relative = path.lstrip("/") or "index.html"
        for folder in PAGE_FOLDERS:
            candidate = os.path.normpath(os.path.join(folder, relative))
            if candidate.startswith(folder + os.sep) and os.path.isfile(candidate):
                with open(candidate, "rb") as file:
                    content_type = mimetypes.guess_type(candidate)[0] or "application/octet-stream"
                    if content_type.startswith("text/") or content_type.endswith("javascript"):
                        content_type += "; charset=utf-8"
                    return Response(body=file.read(), headers=[("Content-Type", content_type)])
        return Response(status=404, body=b"no such page", headers=[("Content-Type", "text/plain")])

    def _answer(self, response, request):
        self.send_response(response.status)
        names = {name.lower() for name, _ in response.headers}
        for name, value in response.headers:
            self.send_header(name, value)
        if response.status != 204:
            self.send_header("Content-Length", str(len(response.body)))
        if "cache-control" not in names:
            self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if request.method == "HEAD":
            return
        body = response.body
        if response.cut_after is not None:
            body = body[:response.cut_after]
            self.close_connection = True
        if response.stall_after is not None:
            body = body[:response.stall_after]
            self.close_connection = True
        step = response.chunk_size or len(body) or 1
        for start in range(0, len(body), step):
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
        if response.stall_after is not None:
            self.server.owner._stopping.wait()
