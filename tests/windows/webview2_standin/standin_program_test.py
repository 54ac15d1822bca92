#!/usr/bin/env python3
"""Starts a test copy of the real program under wine beside the WebView2 stand-in,
over a headless Chromium, and checks that it shows its page.

  standin_program_test.py WINE64 PROGRAM APP_CONFIG PAGES

The test's server serves PAGES as https://corvana.test (Chromium maps the name to it
and takes the server's certificate, made for the run) and takes the page's report
(pages/report.js) at /report. PROGRAM's first page is the server's (a "web" build) or
the same page from the program's own asset store (a "local" build). It must load with
the app config's Windows user agent, its page bridge must answer app.getName with the
product's name, and the page must see a viewport of the program's window.
"""
import glob
import json
import os
import queue
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from chromium import Chromium  # noqa: E402

PRODUCT = "Corvana"
# The window state's folder: the identifier of the repository's shell config, which these
# test builds keep.
IDENTIFIER = "com.quarn.corvana"
TIMEOUT = 120


class Site(ThreadingHTTPServer):
    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), Handler)
        self.folder = folder
        self.requests = []
        self.reports = queue.Queue()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *arguments):
        pass

    def do_GET(self):
        self.server.requests.append((self.path, self.headers.get("User-Agent", "")))
        name = "index.html" if self.path == "/" else self.path.lstrip("/")
        path = os.path.join(self.server.folder, name)
        if "/" in name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as page:
            body = page.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if name.endswith(".html") else "text/javascript")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(204)
        self.end_headers()
        if self.path == "/report":
            self.server.reports.put(json.loads(body))


def serving_certificate(folder):
    """A TLS context with a certificate for corvana.test made in `folder`."""
    key = os.path.join(folder, "key.pem")
    certificate = os.path.join(folder, "certificate.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=corvana.test", "-addext", "subjectAltName=DNS:corvana.test", "-keyout", key,
                    "-out", certificate], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def clear_program_data():
    """The program's folders of the wine account's roaming application data (its profile
    and its window state), which other tests of the prefix leave behind in any state (a
    window left minimized, for one), removed so that this start makes them."""
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        return
    for roaming in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming")):
        for folder in (PRODUCT, IDENTIFIER):
            shutil.rmtree(os.path.join(roaming, folder), ignore_errors=True)


def fail(message, error_output):
    sys.exit(f"{message}\n--- the program's standard error:\n{error_output}")


def main():
    wine, program, app_config, pages = sys.argv[1:]
    with open(app_config, encoding="utf-8") as document:
        config = json.load(document)
    user_agent = config["user_agent"]["windows"]
    web = config["windows"][0]["url_type"] == "web"

    clear_program_data()
    site = Site(pages)
    certificates = tempfile.mkdtemp(prefix="standin-certificate-")
    try:
        site.socket = serving_certificate(certificates).wrap_socket(site.socket, server_side=True)
    finally:
        shutil.rmtree(certificates, ignore_errors=True)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    arguments = [f"--host-resolver-rules=MAP corvana.test:443 127.0.0.1:{site.server_address[1]}",
                 "--ignore-certificate-errors"]
    with Chromium(extra_arguments=arguments) as browser:
        environment = dict(os.environ, WEBVIEW2_STANDIN_DEVTOOLS=browser.endpoint)
        started = subprocess.Popen([wine, program], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env=environment, text=True)
        error_lines = []
        threading.Thread(target=lambda: error_lines.extend(started.stderr), daemon=True).start()
        report = None
        try:
            # Until the report comes, or the program ends without one.
            for _ in range(TIMEOUT):
                try:
                    report = site.reports.get(timeout=1)
                    break
                except queue.Empty:
                    if started.poll() is not None:
                        break
        finally:
            started.kill()
            started.wait()
            site.shutdown()
    error_output = "".join(error_lines)
    if report is None:
        fail(f"no report from the page (the program's status: {started.returncode}); "
             f"the server saw {site.requests}", error_output)
    if web:
        if not site.requests or site.requests[0][0] != "/":
            fail(f"the first request was not the page's: {site.requests}", error_output)
        if site.requests[0][1] != user_agent:
            fail(f"the first request came with the user agent {site.requests[0][1]!r}", error_output)
    problems = []
    # The asset store's pages are under the web view's own origin for it, which the
    # program maps to quarn://app; the page itself sees the web view's.
    if web and report["href"] != "https://corvana.test/":
        problems.append(f"the page is {report['href']}")
    if not web and not report["href"].startswith("https://app.quarn.invalid/"):
        problems.append(f"the asset store's page is {report['href']}")
    if report["userAgent"] != user_agent:
        problems.append(f"navigator.userAgent is {report['userAgent']!r}")
    if report["name"] != {"ok": True, "value": PRODUCT}:
        problems.append(f"app.getName answered {report['name']}")
    if report["visibility"] != "visible" or report["width"] < 100 or report["height"] < 100:
        problems.append(f"the page is {report['visibility']} at {report['width']}x{report['height']}")
    unimplemented = [line for line in error_output.splitlines() if "is not implemented" in line]
    if unimplemented:
        problems.append("the program called what the stand-in does not model: " + "; ".join(unimplemented))
    if problems:
        fail("\n".join(problems), error_output)


if __name__ == "__main__":
    main()
