#!/usr/bin/env python3
"""Download benchmarks, each side by side in one run:

  file    download_file of a 1 GiB file from a loopback server, beside `curl -o` of
          the same file: wall time ratio, and how much the program's peak memory grew.
  blob    download_file_by_binary of a 64 MiB Blob that the page makes, from reading
          the Blob to the file under its final name: MB/s and peak memory growth of the
          program and of its web process. The page reads the Blob into a Uint8Array
          (blob.arrayBuffer(), reported on its own as "read") and hands that to the
          bridge, which uploads it to the program in parts and then makes its call
          ("save").

Run inside a display session, for example:
  tests/e2e/run_isolated.sh bench/downloads.py BUILD_DIR [ROUNDS]
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from bench_support import descendants, end, fresh_environment, launch, median

PORT = 47801
SIZE_FILE = 1 << 30
SIZE_BLOB = 64 << 20

PAGE = b"""<!doctype html><html><body><h1>Downloads</h1><script>
async function task() {
  const job = await (await fetch("/task")).json();
  const started = performance.now();
  if (job.kind === "file") {
    await pageBridge.invoke("download_file", {params: {url: job.url, filename: job.filename}});
  } else {
    const bytes = new Uint8Array(job.size);
    for (let i = 0; i < bytes.length; i += 65536) {
      crypto.getRandomValues(bytes.subarray(i, i + 65536));
    }
    const blob = new Blob([bytes]);
    await fetch("/ready");
    const begin = performance.now();
    const data = new Uint8Array(await blob.arrayBuffer());
    const read = performance.now();
    await pageBridge.invoke("download_file_by_binary", {params: {filename: job.filename, binary: data}});
    await fetch("/done?ms=" + (performance.now() - begin) + "&read=" + (read - begin));
    return;
  }
  await fetch("/done?ms=" + (performance.now() - started));
}
addEventListener("load", task);
</script></body></html>"""


class Server:
    def __init__(self, big_file):
        self.big_file = big_file
        self.job = None
        self.events = {}
        self.cond = threading.Condition()
        self.go = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/big":
                    size = os.path.getsize(server.big_file)
                    self.send_response(200)
                    self.send_header("Content-Length", str(size))
                    self.send_header("Content-Type", "application/octet-stream")
                    self.end_headers()
                    with open(server.big_file, "rb") as source:
                        self.wfile.flush()
                        os.sendfile(self.connection.fileno(), source.fileno(), 0, size)
                    return
                if path == "/task":
                    self.reply(json.dumps(server.job).encode(), "application/json")
                    return
                if path == "/ready":
                    server.note("ready", None)
                    server.go.wait(60)
                elif path == "/done":
                    fields = dict(field.split("=") for field in query.split("&"))
                    server.note("read", float(fields.get("read", 0)))
                    server.note("done", float(fields["ms"]))
                self.reply(PAGE if path == "/" else b"", "text/html")

            def reply(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def note(self, name, value):
        with self.cond:
            self.events[name] = value
            self.cond.notify_all()

    def wait(self, name, timeout=300):
        with self.cond:
            if not self.cond.wait_for(lambda: name in self.events, timeout):
                raise TimeoutError(name)
            return self.events[name]

    def reset(self, job):
        with self.cond:
            self.events.clear()
        self.go.clear()
        self.job = job


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def web_process(pid):
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/comm") as comm:
                if comm.read().startswith("WebKitWebProces"):
                    return process
        except OSError:
            pass
    return None


def run_wrapper(build, server, job, downloads_name):
    root, env = fresh_environment()
    server.reset(job)
    process = launch([f"{build}/bench/corvana-bench"], env)
    try:
        if job["kind"] == "blob":
            server.wait("ready")
            web = web_process(process.pid)
            before = (peak_kib(process.pid), peak_kib(web) if web else 0)
            server.go.set()
        else:
            time.sleep(3)  # let the page load before the baseline
            before = (peak_kib(process.pid), 0)
        ms = server.wait("done")
        read_ms = server.wait("read")
        web = web_process(process.pid)
        after = (peak_kib(process.pid), peak_kib(web) if web else 0)
        saved = os.path.join(env["HOME"], "Downloads", downloads_name)
        size = os.path.getsize(saved)
        return ms / 1000, after[0] - before[0], after[1] - before[1], size, read_ms / 1000
    finally:
        end(process)
        shutil.rmtree(root, ignore_errors=True)


def run_curl(target):
    start = time.perf_counter()
    subprocess.run(["curl", "-s", "-o", target, f"http://127.0.0.1:{PORT}/big"], check=True)
    seconds = time.perf_counter() - start
    os.unlink(target)
    return seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="corvana-bench-big-")
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as file:
        chunk = os.urandom(1 << 20)
        for _ in range(SIZE_FILE >> 20):
            file.write(chunk)
    server = Server(big)

    curl_times, wrapper_times, wrapper_growth = [], [], []
    file_job = {"kind": "file", "url": f"http://127.0.0.1:{PORT}/big", "filename": "big.bin"}
    for _ in range(rounds):
        curl_times.append(run_curl(os.path.join(work, "curl.bin")))
        seconds, growth, _, size, _ = run_wrapper(build, server, file_job, "big.bin")
        assert size == SIZE_FILE, size
        wrapper_times.append(seconds)
        wrapper_growth.append(growth)
    print(f"download_file of 1 GiB over {rounds} rounds (median)")
    print(f"  curl -o   {median(curl_times):6.2f} s")
    print(f"  corvana   {median(wrapper_times):6.2f} s   peak memory growth {median(wrapper_growth) / 1024:6.1f} MiB")
    print(f"  ratio     {median(wrapper_times) / median(curl_times):6.3f}")

    blob_times, read_times, save_times, ui_growth, web_growth = [], [], [], [], []
    blob_job = {"kind": "blob", "size": SIZE_BLOB, "filename": "blob.bin"}
    for _ in range(rounds):
        seconds, ui, web, size, read = run_wrapper(build, server, blob_job, "blob.bin")
        assert size == SIZE_BLOB, size
        blob_times.append(seconds)
        read_times.append(read)
        save_times.append(seconds - read)
        ui_growth.append(ui)
        web_growth.append(web)
    mb = SIZE_BLOB / 1e6
    print(f"download_file_by_binary of a 64 MiB Blob over {rounds} rounds (median)")
    print(f"  {median(blob_times):6.2f} s = {mb / median(blob_times):6.1f} MB/s")
    print(f"  read  {median(read_times):6.2f} s = {mb / median(read_times):6.1f} MB/s   (blob.arrayBuffer() in the page)")
    print(f"  save  {median(save_times):6.2f} s = {mb / median(save_times):6.1f} MB/s   (the bridge's call, to the file)")
    print(f"  peak memory growth: program {median(ui_growth) / 1024:6.1f} MiB, "
          f"web process {median(web_growth) / 1024:6.1f} MiB "
          f"({(median(ui_growth) + median(web_growth)) / (SIZE_BLOB / 1024):4.2f} x the blob)")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
