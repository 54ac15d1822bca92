"""Shared pieces of the benchmarks: a loopback page server, fresh user folders, the
memory of a process tree, and launching and ending programs."""

import http.server
import os
import signal
import subprocess
import tempfile
import threading
import time


class Resource:
    """A served file other than an HTML page: its type and further headers (such as
    Cache-Control, so that a web view keeps it in its disk cache)."""

    def __init__(self, body, content_type, headers=None):
        self.body = body
        self.content_type = content_type
        self.headers = headers or {}


class PageServer:
    """Serves `pages` (path -> bytes of HTML, or a Resource) on 127.0.0.1:port and
    records when each path is first requested and how often, so a page can report its
    own load with fetch() and a benchmark can tell what came from a cache."""

    def __init__(self, port, pages):
        self.pages = pages
        self.hits = {}
        self.counts = {}
        self.cond = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                now = time.perf_counter()
                path = self.path.split("?")[0]
                with server.cond:
                    server.hits.setdefault(self.path, now)
                    server.hits.setdefault(path, now)
                    server.counts[path] = server.counts.get(path, 0) + 1
                    server.cond.notify_all()
                page = server.pages.get(path, b"")
                if not isinstance(page, Resource):
                    page = Resource(page, "text/html; charset=utf-8")
                body = page.body
                self.send_response(200 if path in server.pages else 204)
                self.send_header("Content-Type", page.content_type)
                for name, value in page.headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def reset(self):
        with self.cond:
            self.hits.clear()
            self.counts.clear()

    def wait_for(self, path, timeout=60):
        with self.cond:
            if not self.cond.wait_for(lambda: path in self.hits, timeout):
                raise TimeoutError(f"{path} was not requested within {timeout} s")
            return self.hits[path]

    def requested(self, prefix):
        """The first full request path (with its query) that starts with `prefix`."""
        with self.cond:
            return next((path for path in self.hits if path.startswith(prefix)), None)


def fresh_environment():
    """A private HOME and XDG folders, so every start is a first start."""
    root = tempfile.mkdtemp(prefix="corvana-bench-")
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_CACHE_HOME", "cache")):
        path = os.path.join(root, sub)
        os.makedirs(path)
        env[name] = path
    return root, env


def descendants(pid):
    """The pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def pss_kib(pid):
    """Proportional set size summed over the process tree, in KiB."""
    total = 0
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def launch(command, env):
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def end(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
