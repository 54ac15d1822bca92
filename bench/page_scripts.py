#!/usr/bin/env python3
"""Page-scripts benchmark: what the event and style scripts add to the load of a large
page (10,000 links), as the time from navigation start to the end of DOMContentLoaded
(the page's own navigation timing, which takes in every DOMContentLoaded listener, the
scripts' own among them).

One program, page_scripts_webview, loads the page over and over with the program's
initialization scripts, switching the event and style scripts on and off from one load
to the next, so that both kinds of load meet the same state of a busy machine; the page
tells which kind it was by the scripts' globals. The web view rounds its timings to
whole milliseconds, so the figures are means of many loads (the middle 60 %, which keeps
out what the rest of the machine does), not single loads.

Run inside a display session, for example:
  tests/e2e/run_isolated.sh bench/page_scripts.py BUILD_DIR [ROUNDS]
"""

import shutil
import sys
import time

from bench_support import PageServer, end, fresh_environment, launch, median

PORT = 47802
LINKS = 10000
LOADS = 60  # per round, half of each kind
WARM_UP = 4  # first loads of a round left out: cold caches say little about the scripts


def large_page():
    links = "\n".join(
        f'<li><a href="/items/{i}{".pdf" if i % 10 == 0 else ".html"}">item {i}</a></li>' for i in range(LINKS))
    return f"""<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head>
<body><h1>10,000 links</h1><ul>
{links}
</ul>
<script>
addEventListener("load", () => {{
  const timing = performance.getEntriesByType("navigation")[0];
  const kind = typeof window.isDownloadLink === "function" ? "with" : "without";
  const load = Number(sessionStorage.getItem("load") || 0) + 1;
  sessionStorage.setItem("load", String(load));
  const listeners = timing.domContentLoadedEventEnd - timing.domContentLoadedEventStart;
  fetch(`/timing/${{load}}/${{kind}}/${{timing.domContentLoadedEventEnd}}/${{listeners}}`).then(() => {{
    if (load < {LOADS}) {{
      location.reload();
    }}
  }});
}});
</script></body></html>""".encode()


def trimmed_mean(values, cut=0.2):
    ordered = sorted(values)
    drop = int(len(ordered) * cut)
    kept = ordered[drop:len(ordered) - drop]
    return sum(kept) / len(kept)


def measure(program, url, server):
    """{kind: [(DOMContentLoaded end, listener time)]} of one round, and the differences
    (with less without) of the DOMContentLoaded ends of neighbouring loads."""
    root, env = fresh_environment()
    server.reset()
    process = launch([program, url], env)
    try:
        deadline = time.monotonic() + 300
        with server.cond:
            while not any(path.startswith(f"/timing/{LOADS}/") for path in server.hits):
                if not server.cond.wait(max(0.0, deadline - time.monotonic())):
                    raise TimeoutError(f"the page did not load {LOADS} times within 300 s")
            paths = [path for path in server.hits if path.startswith("/timing/")]
        samples = {"with": [], "without": []}
        loads = {}
        for path in paths:
            load, kind, end_ms, listeners_ms = path[len("/timing/"):].split("/")
            if int(load) > WARM_UP:
                samples[kind].append((float(end_ms), float(listeners_ms)))
                loads[int(load)] = (kind, float(end_ms))
        differences = []
        for load in range(WARM_UP + 1, LOADS, 2):
            pair = dict([loads[load], loads[load + 1]])
            differences.append(pair["with"] - pair["without"])
        return samples, differences
    finally:
        end(process)
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    server = PageServer(PORT, {"/": large_page()})
    program = f"{build}/bench/page_scripts_webview"
    results = {"without": [], "with": []}
    differences = []
    for _ in range(rounds):
        samples, round_differences = measure(program, f"http://127.0.0.1:{PORT}/", server)
        for kind, kind_samples in samples.items():
            results[kind].extend(kind_samples)
        differences.extend(round_differences)

    print(f"navigation start to the end of DOMContentLoaded, {LINKS} links,"
          f" {len(results['with'])} + {len(results['without'])} loads")
    print("                  mean of middle 60 %   median   DOMContentLoaded listeners")
    for kind, samples in results.items():
        ends = [end_ms for end_ms, _ in samples]
        listeners = [listeners_ms for _, listeners_ms in samples]
        print(f"  {kind:7} scripts {trimmed_mean(ends):12.2f} ms {median(ends):8.2f} ms"
              f" {trimmed_mean(listeners):12.2f} ms")
    print(f"  added, neighbouring loads: {trimmed_mean(differences):.2f} ms (mean of middle 60 %),"
          f" {median(differences):.2f} ms (median) over {len(differences)} pairs")


if __name__ == "__main__":
    main()
