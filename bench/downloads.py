#!/usr/bin/env python3
"""Download benchmarks, each side by side in one run:

  file    download_file of a 1 GiB file from a loopback server, beside `curl -o` of
          the same file: wall time ratio, and how much the program's peak memory grew.
  blob    saves of a 64 MiB Blob that the page makes, beside `curl -o` of as many bytes
          from loopback, from the page's first step to the file under its final name:
            anchor  a `download` anchor made with document.createElement, pointing at
                    the Blob's object address, clicked (the way most pages offer a file)
            direct  download_file_by_binary given the Blob itself
            typed   download_file_by_binary given the Blob read into a Uint8Array
                    (blob.arrayBuffer(), reported on its own as "read")
          with the peak memory growth of the program and of its web process.
  small   the latency of a 1 KiB Blob save, through an anchor and a direct call.
  large   a 512 MiB Blob through an anchor and a direct call: the growth of the peak
          resident memory (VmHWM) and of the PSS of the program and its web process.

Run inside a display session, for example:
  tests/e2e/run_isolated.sh bench/downloads.py BUILD_DIR [ROUNDS] [file|blob|small|large ...]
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
SIZE_SMALL = 1 << 10
SIZE_LARGE = 512 << 20
SMALL_REPEATS = 5

# Each job makes its Blob first, reports /ready and waits until the server lets it go
# on, so that the memory baseline and the clock start after the Blob exists. A job of
# several saves reports each one's milliseconds; an anchor save ends when the file is
# there, which the server watches for.
PAGE = b"""<!doctype html><html><body><h1>Downloads</h1><script>
function makeBlob(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < bytes.length; i += 65536) {
    crypto.getRandomValues(bytes.subarray(i, Math.min(bytes.length, i + 65536)));
  }
  return new Blob([bytes]);
}
function clickAnchor(blob, filename) {
  const anchor = document.createElement("a");
  anchor.download = filename;
  anchor.href = URL.createObjectURL(blob);
  anchor.click();
}
async function task() {
  const job = await (await fetch("/task")).json();
  if (job.kind === "file") {
    const started = performance.now();
    await pageBridge.invoke("download_file", {params: {url: job.url, filename: job.filename}});
    await fetch("/done?ms=" + (performance.now() - started));
    return;
  }
  const blob = makeBlob(job.size);
  for (let round = 0; round < job.repeats; round++) {
    const filename = job.filename.replace("#", String(round));
    await fetch("/ready?name=" + filename);
    const begin = performance.now();
    let read = 0;
    if (job.how === "anchor") {
      clickAnchor(blob, filename);
      await fetch("/saved?name=" + filename);
    } else if (job.how === "direct") {
      const saved = await pageBridge.invoke("download_file_by_binary", {params: {filename, binary: blob}})
          .then(() => true, () => false);
      if (!saved) {
        await fetch("/done?ms=-1");
        return;
      }
    } else {
      const data = new Uint8Array(await blob.arrayBuffer());
      read = performance.now() - begin;
      await pageBridge.invoke("download_file_by_binary", {params: {filename, binary: data}});
    }
    await fetch("/done?ms=" + (performance.now() - begin) + "&read=" + read);
  }
}
addEventListener("load", task);
</script></body></html>"""


class Server:
    def __init__(self, big_file):
        self.big_file = big_file
        self.job = None
        self.downloads = None
        self.events = {}
        self.cond = threading.Condition()
        self.go = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path, _, query = self.path.partition("?")
                fields = dict(field.split("=") for field in query.split("&")) if query else {}
                if path == "/big":
                    size = int(fields.get("size", os.path.getsize(server.big_file)))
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
                    server.note("ready", fields["name"])
                    server.go.wait(600)
                    server.go.clear()
                elif path == "/saved":
                    server.wait_for_file(fields["name"])
                elif path == "/done":
                    server.note("done", (float(fields["ms"]), float(fields.get("read", 0))))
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
            self.events.setdefault(name, []).append(value)
            self.cond.notify_all()

    def take(self, name, timeout=600):
        with self.cond:
            if not self.cond.wait_for(lambda: self.events.get(name), timeout):
                raise TimeoutError(name)
            return self.events[name].pop(0)

    def wait_for_file(self, name, timeout=600):
        """Until the Downloads folder holds `name` with all the job's bytes."""
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if os.path.getsize(path) == self.job["size"]:
                    return
            except OSError:
                pass
            time.sleep(0.002)
        raise TimeoutError(name)

    def reset(self, job, downloads):
        with self.cond:
            self.events.clear()
        self.go.clear()
        self.job = job
        self.downloads = downloads


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_process(pid):
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/comm") as comm:
                if comm.read().startswith("WebKitWebProces"):
                    return process
        except OSError:
            pass
    return 0


def memory(pid):
    """Peak resident memory and PSS of the program and of its web process, in KiB."""
    web = web_process(pid)
    return {"ui_peak": status_kib(pid, "VmHWM"), "web_peak": status_kib(web, "VmHWM"),
            "ui_pss": pss_kib(pid), "web_pss": pss_kib(web)}


def run_wrapper(build, server, job):
    """Runs one job in a fresh program: the seconds of each save, the read part of
    each, and the memory growth over the job."""
    root, env = fresh_environment()
    downloads = os.path.join(env["HOME"], "Downloads")
    server.reset(job, downloads)
    process = launch([f"{build}/bench/corvana-bench"], env)
    try:
        if job["kind"] == "file":
            time.sleep(3)  # let the page load before the baseline
            before = memory(process.pid)
            ms, read = server.take("done")
            after = memory(process.pid)
            return [ms / 1000], [0], {key: after[key] - before[key] for key in after}
        times, reads, before = [], [], None
        for round in range(job["repeats"]):
            name = server.take("ready")
            if before is None:
                before = memory(process.pid)
            server.go.set()
            ms, read = server.take("done")
            if ms < 0:
                raise RuntimeError(f"the {job['how']} save failed")
            size = os.path.getsize(os.path.join(downloads, name))
            assert size == job["size"], (name, size)
            times.append(ms / 1000)
            reads.append(read / 1000)
        after = memory(process.pid)
        return times, reads, {key: after[key] - before[key] for key in after}
    finally:
        end(process)
        shutil.rmtree(root, ignore_errors=True)


def run_curl(target, size):
    start = time.perf_counter()
    subprocess.run(["curl", "-s", "-o", target, f"http://127.0.0.1:{PORT}/big?size={size}"], check=True)
    seconds = time.perf_counter() - start
    os.unlink(target)
    return seconds


def mib(kib):
    return kib / 1024


def bench_file(build, server, work, rounds):
    curl_times, wrapper_times, wrapper_growth = [], [], []
    file_job = {"kind": "file", "url": f"http://127.0.0.1:{PORT}/big", "filename": "big.bin", "size": SIZE_FILE}
    for _ in range(rounds):
        curl_times.append(run_curl(os.path.join(work, "curl.bin"), SIZE_FILE))
        times, _, growth = run_wrapper(build, server, file_job)
        wrapper_times.append(times[0])
        wrapper_growth.append(growth["ui_peak"])
    print(f"download_file of 1 GiB over {rounds} rounds (median)")
    print(f"  curl -o   {median(curl_times):6.2f} s")
    print(f"  corvana   {median(wrapper_times):6.2f} s   peak memory growth {mib(median(wrapper_growth)):6.1f} MiB")
    print(f"  ratio     {median(wrapper_times) / median(curl_times):6.3f}")


def blob_job(how, size, repeats=1):
    return {"kind": "blob", "how": how, "size": size, "repeats": repeats, "filename": f"{how}-#.bin"}


def bench_blob(build, server, work, rounds):
    mb = SIZE_BLOB / 1e6
    curl_times = [run_curl(os.path.join(work, "curl.bin"), SIZE_BLOB) for _ in range(rounds)]
    print(f"Saves of a 64 MiB Blob over {rounds} rounds (median), beside curl -o of 64 MiB from loopback")
    print(f"  curl -o   {median(curl_times):6.3f} s = {mb / median(curl_times):7.1f} MB/s")
    for how in ("anchor", "direct", "typed"):
        times, reads, ui, web = [], [], [], []
        for _ in range(rounds):
            try:
                seconds, read, growth = run_wrapper(build, server, blob_job(how, SIZE_BLOB))
            except RuntimeError as error:
                print(f"  {how:8}  {error}")
                break
            times.append(seconds[0])
            reads.append(read[0])
            ui.append(growth["ui_peak"])
            web.append(growth["web_peak"])
        if not times:
            continue
        line = f"  {how:8}  {median(times):6.3f} s = {mb / median(times):7.1f} MB/s  ({median(times) / median(curl_times):5.2f} x curl)"
        if how == "typed":
            line += f", read {median(reads):6.3f} s"
        print(line + f"; peak memory growth: program {mib(median(ui)):6.1f} MiB, web process {mib(median(web)):6.1f} MiB")


def bench_small(build, server, rounds):
    print(f"Saves of a 1 KiB Blob, {SMALL_REPEATS} in each of {rounds} programs (median latency)")
    for how in ("anchor", "direct"):
        times = []
        try:
            for _ in range(rounds):
                seconds, _, _ = run_wrapper(build, server, blob_job(how, SIZE_SMALL, SMALL_REPEATS))
                times.extend(seconds)
        except RuntimeError as error:
            print(f"  {how:8}  {error}")
            continue
        print(f"  {how:8}  {median(times) * 1000:7.1f} ms   (first {min(times) * 1000:.1f} ms to last {max(times) * 1000:.1f} ms)")


def bench_large(build, server, rounds):
    mb = SIZE_LARGE / 1e6
    print(f"Saves of a 512 MiB Blob over {rounds} rounds (median): time, and growth of peak RSS and of PSS")
    for how in ("anchor", "direct"):
        times, growth = [], {}
        for _ in range(rounds):
            seconds, _, grown = run_wrapper(build, server, blob_job(how, SIZE_LARGE))
            times.append(seconds[0])
            for key, value in grown.items():
                growth.setdefault(key, []).append(value)
        g = {key: mib(median(values)) for key, values in growth.items()}
        print(f"  {how:8}  {median(times):6.2f} s = {mb / median(times):7.1f} MB/s; program peak {g['ui_peak']:+6.1f} MiB, "
              f"PSS {g['ui_pss']:+6.1f} MiB; web process peak {g['web_peak']:+6.1f} MiB, PSS {g['web_pss']:+6.1f} MiB")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    parts = sys.argv[3:] or ["file", "blob", "small", "large"]
    with open("/proc/loadavg") as load:
        print("load average before:", " ".join(load.read().split()[:3]))
    work = tempfile.mkdtemp(prefix="corvana-bench-big-")
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as file:
        chunk = os.urandom(1 << 20)
        for _ in range((SIZE_FILE if "file" in parts else SIZE_BLOB) >> 20):
            file.write(chunk)
    server = Server(big)
    try:
        if "file" in parts:
            bench_file(build, server, work, rounds)
        if "blob" in parts:
            bench_blob(build, server, work, rounds)
        if "small" in parts:
            bench_small(build, server, rounds)
        if "large" in parts:
            bench_large(build, server, rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open("/proc/loadavg") as load:
        print("load average after:", " ".join(load.read().split()[:3]))


if __name__ == "__main__":
    main()
