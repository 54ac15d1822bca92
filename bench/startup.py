#!/usr/bin/env python3
"""Start-up benchmark: time from exec to the first page's load, and memory (PSS of
the program and its WebKit processes) after the load, for the wrapper and for a
minimal GTK + WebKitGTK program loading the same loopback page, side by side. The
wrapper runs its web content in WebKit's sandbox, which costs start-up time of its own;
the minimal program runs a second time with the sandbox on, to tell that cost apart.

Run inside a display session, for example:
  tests/e2e/run_isolated.sh bench/startup.py BUILD_DIR [ROUNDS]
"""

import shutil
import sys
import time

from bench_support import PageServer, end, fresh_environment, launch, median, pss_kib

PORT = 47801
PAGE = b"""<!doctype html><html><head><title>bench</title></head>
<body><h1>Start-up</h1><p>A small page.</p>
<script>addEventListener("load", () => fetch("/loaded"));</script></body></html>"""


def measure(command, server, settle):
    root, env = fresh_environment()
    server.reset()
    start = time.perf_counter()
    process = launch(command, env)
    try:
        loaded = server.wait_for("/loaded")
        time.sleep(settle)
        return loaded - start, pss_kib(process.pid)
    finally:
        end(process)
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    server = PageServer(PORT, {"/": PAGE})
    programs = {
        "minimal": [f"{build}/bench/minimal_webview", f"http://127.0.0.1:{PORT}/"],
        "sandboxed": [f"{build}/bench/minimal_webview", "--sandbox", f"http://127.0.0.1:{PORT}/"],
        "corvana": [f"{build}/bench/corvana-bench"],
    }
    results = {name: ([], []) for name in programs}
    measure(programs["minimal"], server, 0.5)  # warm the page cache
    for round_index in range(rounds):
        order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
        for name in order:
            seconds, kib = measure(programs[name], server, 2.0)
            results[name][0].append(seconds)
            results[name][1].append(kib)

    print(f"start-up over {rounds} rounds (median)")
    for name, (times, memory) in results.items():
        print(f"  {name:9} load {median(times) * 1000:7.1f} ms   PSS {median(memory) / 1024:7.1f} MiB")
    for baseline in ("minimal", "sandboxed"):
        time_ratio = median(results["corvana"][0]) / median(results[baseline][0])
        memory_ratio = median(results["corvana"][1]) / median(results[baseline][1])
        print(f"  corvana / {baseline:9} load {time_ratio:6.3f}   PSS {memory_ratio:6.3f}")


if __name__ == "__main__":
    main()
