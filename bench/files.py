#!/usr/bin/env python3
"""The page's file access with a large file, side by side with cp in one run:

  read    pageBridge.fs.readFile of a 100 MiB file in the Downloads folder, to a
          Uint8Array in the page
  write   pageBridge.fs.writeFile of those bytes to another file there, until it is
          in place under its name
  cp      cp of the same file in the same folder, as the yardstick: each of read and
          write is given as a share of cp's speed (1.0 = as fast as cp)
  calls   meanwhile the page calls app.getName() every 10 ms and measures how long each
          answer takes: the longest wait of a call made during the read, and during the
          write

Run inside a display session, on a release build, for example:
  tests/e2e/run_isolated.sh bench/files.py BUILD_DIR [ROUNDS]
"""

import filecmp
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time
from urllib.parse import unquote

from bench_support import end, fresh_environment, launch, median

PORT = 47801
SIZE = 100 << 20

PAGE = b"""<!doctype html><html><body><h1>Files</h1><script>
async function task() {
  const job = await (await fetch("/task")).json();
  // The first call of a page sets up the bridge and takes longer than any later one,
  // with or without a file on the way: it is made before the measurement.
  await pageBridge.app.getName();
  let pinging = true;
  const waits = [];
  const ping = (async () => {
    while (pinging) {
      const asked = performance.now();
      await pageBridge.app.getName();
      waits.push([asked, performance.now() - asked]);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  const begin = performance.now();
  const bytes = await pageBridge.fs.readFile(job.source);
  const read = performance.now();
  await pageBridge.fs.writeFile(job.target, bytes);
  const written = performance.now();
  pinging = false;
  await ping;
  const longest = (from, to) => Math.max(0, ...waits.filter(([asked]) => asked >= from && asked < to).map(([, wait]) => wait));
  const result = {read: read - begin, write: written - read, length: bytes.length, calls: waits.length,
                  longestRead: longest(begin, read), longestWrite: longest(read, written)};
  await fetch("/done?" + encodeURIComponent(JSON.stringify(result)));
}
addEventListener("load", () => task().catch((error) =>
    fetch("/done?" + encodeURIComponent(JSON.stringify({error: String(error)})))));
</script></body></html>"""


class Server:
    def __init__(self):
        self.job = None
        self.result = None
        self.cond = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                body = b""
                if path == "/":
                    body = PAGE
                elif path == "/task":
                    body = json.dumps(server.job).encode()
                elif path == "/done":
                    with server.cond:
                        server.result = json.loads(unquote(query))
                        server.cond.notify_all()
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except ConnectionError:
                    pass  # the program was ended meanwhile

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def expect(self, job):
        with self.cond:
            self.job = job
            self.result = None

    def wait(self, timeout=120):
        with self.cond:
            if not self.cond.wait_for(lambda: self.result is not None, timeout):
                raise TimeoutError("no result")
            return self.result


def run_cp(downloads):
    source = os.path.join(downloads, "big.bin")
    target = os.path.join(downloads, "cp.bin")
    start = time.perf_counter()
    subprocess.run(["cp", source, target], check=True)
    seconds = time.perf_counter() - start
    os.unlink(target)
    return seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    server = Server()
    cp_times, read_times, write_times, longest_read, longest_write = [], [], [], [], []
    for _ in range(rounds):
        root, env = fresh_environment()
        downloads = os.path.join(env["HOME"], "Downloads")
        os.makedirs(downloads)
        source = os.path.join(downloads, "big.bin")
        with open(source, "wb") as file:
            for _ in range(SIZE >> 20):
                file.write(os.urandom(1 << 20))
        cp_times.append(run_cp(downloads))
        server.expect({"source": "big.bin", "target": "copy.bin"})
        process = launch([f"{build}/bench/corvana-bench"], env)
        try:
            result = server.wait()
        finally:
            end(process)
        if "error" in result:
            sys.exit(f"the page failed: {result['error']}")
        assert result["length"] == SIZE, result
        assert filecmp.cmp(source, os.path.join(downloads, "copy.bin"), shallow=False)
        read_times.append(result["read"] / 1000)
        write_times.append(result["write"] / 1000)
        longest_read.append(result["longestRead"])
        longest_write.append(result["longestWrite"])
        shutil.rmtree(root, ignore_errors=True)

    mb = SIZE / 1e6
    cp = median(cp_times)
    print(f"fs.readFile and fs.writeFile of 100 MiB over {rounds} rounds (median)")
    print(f"  cp        {cp:6.3f} s = {mb / cp:7.1f} MB/s")
    for name, times, longest in (("read", read_times, longest_read), ("write", write_times, longest_write)):
        seconds = median(times)
        print(f"  {name:8}  {seconds:6.3f} s = {mb / seconds:7.1f} MB/s   {cp / seconds:5.2f} x cp's speed   "
              f"longest app.getName() wait {median(longest):6.1f} ms (worst round {max(longest):6.1f} ms)")


if __name__ == "__main__":
    main()
