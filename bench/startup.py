#!/usr/bin/env python3
"""Start-up benchmark: time from exec to the first page's load, and memory (PSS of
the program and its WebKit processes) after the load, for the wrapper and for a
minimal GTK + WebKitGTK program loading the same loopback site (a 560 KB page: its
HTML, a style sheet and a script), side by side. The wrapper runs its web content in
WebKit's sandbox, which costs start-up time of its own; the minimal program runs a
second time with the sandbox on, to tell that cost apart.

Each program starts twice in the same folders: a first start with an empty profile,
then a second start that finds the site's style sheet and script in the web view's
disk cache (the minimal program gets a persistent profile of its own for that).

Both programs mark their start-up steps when G_MESSAGES_DEBUG=quarn-startup is set
(main, the display, the web context, the window, the main loop, the load's commit and
its end); the page reports its first contentful paint, which may come after its load. The breakdown gives the median
time of each step from the moment the program was started, and the memory of each
process: its PSS and its anonymous memory, which other programs on the machine do not
change.

Run inside a display session, for example:
  tests/e2e/run_isolated.sh bench/startup.py BUILD_DIR [ROUNDS]
"""

import os
import re
import shutil
import subprocess
import sys
import time

from bench_support import PageServer, Resource, descendants, end, fresh_environment, median

PORT = 47801
CACHED = {"Cache-Control": "public, max-age=86400"}


def site():
    """A page of 560 KB in three files: text in the HTML, a style sheet with rules
    for it, a script that builds a little of the page and listens to it."""
    articles = "\n".join(
        f'<article class="entry e{i % 40}"><h2 id="h{i}">Entry {i}</h2>'
        f'<p class="lead">{"Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 6}</p>'
        f'<ul><li><a href="/items/{i}">open</a></li><li><a href="/items/{i}/edit">edit</a></li></ul></article>'
        for i in range(500))
    page = f"""<!doctype html><html><head><meta charset="utf-8"><title>bench</title>
<link rel="stylesheet" href="/app.css"><script src="/app.js" defer></script></head>
<body><header><h1>Start-up</h1></header><main>
{articles}
</main>
<script>
new PerformanceObserver((entries) => {{
  const paint = entries.getEntriesByName("first-contentful-paint")[0];
  if (paint) fetch(`/painted?at=${{performance.timeOrigin + paint.startTime}}`);
}}).observe({{ type: "paint", buffered: true }});
addEventListener("load", () => setTimeout(() => fetch("/loaded"), 0));
</script></body></html>""".encode()
    style = "\n".join(
        f".e{i % 40} h2:nth-child({i % 7 + 1}) {{ color: #{i * 2654435761 % 0xffffff:06x}; margin: {i % 9}px; }}\n"
        f".entry.e{i % 40} .lead > a[href$='{i}'] {{ padding: {i % 5}px {i % 3}px; border-left: 1px solid #ccc; }}"
        for i in range(1200)).encode()
    script = "\n".join(
        f"function widget{i}(root) {{ const box = document.createElement('div'); box.className = 'w{i}';"
        f" box.textContent = 'widget {i}: ' + [{', '.join(str(i * k % 97) for k in range(12))}].join(' ');"
        f" root.addEventListener('click', (event) => {{ if (event.target === box) box.dataset.count = {i}; }});"
        f" return box; }}"
        for i in range(900)).encode()
    script += b"\naddEventListener('DOMContentLoaded', () => { const main = document.querySelector('main');"
    script += b" for (let i = 0; i < 900; i += 30) main.appendChild(globalThis['widget' + i](main)); });\n"
    return {
        "/": page,
        "/app.css": Resource(style, "text/css", CACHED),
        "/app.js": Resource(script, "text/javascript", CACHED),
    }


TRACE = re.compile(r"quarn-startup-DEBUG: [0-9:.]+: (\S+) (\d+)$")


def read_trace(path, started):
    """{step: seconds from `started`} of a program's start-up marks."""
    steps = {}
    with open(path, errors="replace") as output:
        for line in output:
            found = TRACE.search(line.strip())
            if found:
                steps.setdefault(found[1], int(found[2]) / 1e6 - started)
    return steps


def memory_by_process(pid):
    """{process name: PSS in KiB} over the process tree, and the same for anonymous
    memory alone. The PSS of the shared libraries depends on how many other processes
    map them at that moment (other web views on a shared machine lower it); the
    anonymous memory is each process's own."""
    pss, anonymous = {}, {}
    for process in descendants(pid):
        try:
            with open(f"/proc/{process}/comm") as comm:
                name = comm.read().strip()
            with open(f"/proc/{process}/smaps_rollup") as rollup:
                fields = {line.split()[0]: int(line.split()[1]) for line in rollup if line.split()[-1] == "kB"}
        except OSError:
            continue
        pss[name] = pss.get(name, 0) + fields.get("Pss:", 0)
        anonymous[name] = anonymous.get(name, 0) + fields.get("Anonymous:", 0)
    return pss, anonymous


def start(command, env, server, settle, log):
    """One start: seconds to the page's load, its steps, its PSS by process, and the
    requests of the site's cacheable files."""
    server.reset()
    env = dict(env, G_MESSAGES_DEBUG="quarn-startup")
    with open(log, "w") as output:
        started_wall = time.time()
        started = time.perf_counter()
        process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            loaded = server.wait_for("/loaded")
            time.sleep(settle)
            memory, anonymous = memory_by_process(process.pid)
        finally:
            end(process)
    steps = read_trace(log, started)
    steps["first-request"] = server.hits["/"] - started
    # The first contentful paint often comes after the load event: the page reports it
    # on its own, and by the end of the settling time it has.
    paint = server.requested("/painted?at=")
    if paint:
        steps["first-paint"] = float(paint.split("=", 1)[1]) / 1000 - started_wall
    steps["loaded"] = loaded - started
    fetched = server.counts.get("/app.css", 0) + server.counts.get("/app.js", 0)
    return loaded - started, steps, memory, fetched, anonymous


def report(title, runs):
    print(title)
    for name, samples in runs.items():
        times = [sample[0] for sample in samples]
        totals = [sum(sample[2].values()) for sample in samples]
        fetched = sorted({sample[3] for sample in samples})
        print(f"  {name:9} load {median(times) * 1000:7.1f} ms   PSS {median(totals) / 1024:7.1f} MiB"
              f"   cacheable files fetched: {'/'.join(map(str, fetched))}")
    for baseline in ("minimal", "sandboxed"):
        time_ratio = median([s[0] for s in runs["corvana"]]) / median([s[0] for s in runs[baseline]])
        memory_ratio = (median([sum(s[2].values()) for s in runs["corvana"]])
                        / median([sum(s[2].values()) for s in runs[baseline]]))
        anonymous_ratio = (median([sum(s[4].values()) for s in runs["corvana"]])
                           / median([sum(s[4].values()) for s in runs[baseline]]))
        print(f"  corvana / {baseline:9} load {time_ratio:6.3f}   PSS {memory_ratio:6.3f}"
              f"   anonymous {anonymous_ratio:6.3f}")
    print("  steps (median ms from exec):")
    print("    " + "".join(f"{step:>15}" for step in ["step"] + list(runs)))
    found = {}
    for samples in runs.values():
        for sample in samples:
            for step, seconds in sample[1].items():
                found.setdefault(step, []).append(seconds)
    for step in sorted(found, key=lambda step: median(found[step])):
        row = []
        for samples in runs.values():
            values = [sample[1][step] for sample in samples if step in sample[1]]
            row.append(f"{median(values) * 1000:15.1f}" if values else f"{'-':>15}")
        print(f"    {step:>15}" + "".join(row))
    for title, index in (("PSS", 2), ("anonymous memory", 4)):
        print(f"  {title} by process (median MiB):")
        names = sorted({name for samples in runs.values() for sample in samples for name in sample[index]})
        for name in names + ["all"]:
            def kib(sample):
                return sum(sample[index].values()) if name == "all" else sample[index].get(name, 0)
            row = "".join(f"{median([kib(s) for s in samples]) / 1024:15.1f}" for samples in runs.values())
            print(f"    {name[:15]:>15}" + row)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    server = PageServer(PORT, site())
    url = f"http://127.0.0.1:{PORT}/"
    minimal = f"{build}/bench/minimal_webview"
    programs = {
        "minimal": lambda root: [minimal, "--profile", os.path.join(root, "minimal"), url],
        "sandboxed": lambda root: [minimal, "--sandbox", "--profile", os.path.join(root, "minimal"), url],
        "corvana": lambda root: [f"{build}/bench/corvana-bench"],
    }
    first = {name: [] for name in programs}
    second = {name: [] for name in programs}
    root, env = fresh_environment()  # warm the page cache of the system
    try:
        start(programs["minimal"](root), env, server, 0.5, os.path.join(root, "log"))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    loads = []
    for round_index in range(rounds):
        order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
        for name in order:
            root, env = fresh_environment()
            try:
                log = os.path.join(root, "log")
                first[name].append(start(programs[name](root), env, server, 2.0, log))
                second[name].append(start(programs[name](root), env, server, 2.0, log))
            finally:
                shutil.rmtree(root, ignore_errors=True)
        loads.append(os.getloadavg()[0])

    report(f"first start over {rounds} rounds (median)", first)
    report(f"second start, warm profile, over {rounds} rounds (median)", second)
    print(f"load average (1 min) during the rounds: median {median(loads):.2f}, "
          f"from {min(loads):.2f} to {max(loads):.2f}")


if __name__ == "__main__":
    main()
