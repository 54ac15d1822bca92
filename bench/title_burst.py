#!/usr/bin/python3
"""A page that changes its unread count in the title without pause: 10,000 titles
"(1) Inbox" ... "(10000) Inbox" in 4 s, and how the program answers meanwhile.

  allowed  the page that may use the page bridge: it calls app.getName() every 10 ms
           during the burst and after it (2 s, and at least 20 calls), and gives the
           longest wait of a call made during the burst and of one made after it
  other    a page of another host in the main window, which may not use the bridge
           and whose title is no count of the program's

For both, a stand-in for the panel (a StatusNotifierWatcher on the session bus) reads
the tray item's Title every 10 ms, which the program answers on its main thread: the
longest wait of that read, how long after the burst the program still kept one
waiting (0 when it never did past the burst's end), and what the tray shows when all
is done: the count in its Title, and how many images lie in the program's folder of
tray images.

Run inside a display session, on a release build, for example:
  tests/e2e/run_isolated.sh bench/title_burst.py BUILD_DIR [ROUNDS]
"""

import http.server
import json
import os
import shutil
import sys
import threading
import time
from urllib.parse import unquote

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from bench_support import end, fresh_environment, launch, median  # noqa: E402

PORT = 47801
TITLES = 10000
BURST_MS = 4000
AFTER_MS = 2000
IDENTIFIER = "com.quarn.corvana"

PAGE = b"""<!doctype html><html><head><title>Inbox</title></head><body><h1>Titles</h1><script>
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const report = (path, value) => fetch(path + "?" + encodeURIComponent(JSON.stringify(value)));
async function burst() {
  const begin = performance.now();
  await report("/burst-begins", {});
  let set = 0;
  while (set < %(titles)d) {
    const due = Math.min(%(titles)d, Math.ceil((performance.now() - begin) / %(burst)d * %(titles)d));
    while (set < due) document.title = "(" + ++set + ") Inbox";
    await sleep(1);
  }
  await report("/burst-ends", {});
  return performance.now();
}
async function task() {
  const job = await (await fetch("/task")).json();
  if (job.mode === "other" && location.hostname !== "localhost") {
    location.href = "http://localhost:%(port)d/";
    return;
  }
  if (job.mode === "other") {
    await burst();
    await report("/done", {});
    return;
  }
  // The first call of a page sets up the bridge and takes longer than any later one.
  await pageBridge.app.getName();
  let pinging = true;
  const waits = [];
  const ping = (async () => {
    while (pinging) {
      const asked = performance.now();
      await pageBridge.app.getName();
      waits.push([asked, performance.now() - asked]);
      await sleep(10);
    }
  })();
  const begin = performance.now();
  const ended = await burst();
  // Calls go on for a while after the burst, and until some were made after it.
  await sleep(%(after)d);
  while (waits.filter(([asked]) => asked >= ended).length < 20) await sleep(10);
  pinging = false;
  await ping;
  const longest = (from, to) => Math.max(0, ...waits.filter(([asked]) => asked >= from && asked < to).map(([, wait]) => wait));
  await report("/done", {burst: ended - begin, calls: waits.length, during: longest(begin, ended),
                         after: longest(ended, Infinity)});
}
addEventListener("load", () => task().catch((error) => report("/done", {error: String(error)})));
</script></body></html>""" % {b"titles": TITLES, b"burst": BURST_MS, b"after": AFTER_MS, b"port": PORT}

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>"""


class Server:
    """The page, its task, and when the page said the burst began and ended."""

    def __init__(self):
        self.cond = threading.Condition()
        self.reset(None)
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                body = b""
                if path == "/":
                    body = PAGE
                elif path == "/task":
                    body = json.dumps({"mode": server.mode}).encode()
                elif path in ("/burst-begins", "/burst-ends", "/done"):
                    with server.cond:
                        server.marks[path] = (time.monotonic(), json.loads(unquote(query)))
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

    def reset(self, mode):
        with self.cond:
            self.mode = mode
            self.marks = {}

    def wait(self, path, timeout):
        with self.cond:
            if not self.cond.wait_for(lambda: path in self.marks, timeout):
                raise TimeoutError(f"the page did not reach {path} within {timeout} s")
            return self.marks[path]


class Panel:
    """Owns org.kde.StatusNotifierWatcher and, once the program's item registers,
    reads its Title every 10 ms on a connection of its own, recording each wait."""

    def __init__(self):
        self.cond = threading.Condition()
        self.item = None
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        ready = threading.Event()
        threading.Thread(target=self._serve, args=(ready,), daemon=True).start()
        ready.wait()

    def _serve(self, ready):
        self.context.push_thread_default()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

        def on_call(connection, sender, path, interface, method, parameters, invocation):
            if method == "RegisterStatusNotifierItem":
                service = parameters.unpack()[0]
                item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
                with self.cond:
                    self.item = item
                    self.cond.notify_all()
            invocation.return_value(None)

        def on_property(connection, sender, path, interface, name):
            if name == "IsStatusNotifierHostRegistered":
                return GLib.Variant("b", True)
            if name == "ProtocolVersion":
                return GLib.Variant("i", 0)
            with self.cond:
                return GLib.Variant("as", [self.item[0] + self.item[1]] if self.item else [])

        self.connection.register_object("/StatusNotifierWatcher", info, on_call, on_property, None)
        self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                                  None, Gio.DBusCallFlags.NONE, -1, None)
        ready.set()
        self.loop.run()

    def forget(self):
        with self.cond:
            self.item = None

    def start_reading(self, timeout=60):
        with self.cond:
            if not self.cond.wait_for(lambda: self.item is not None, timeout):
                raise TimeoutError("no tray item registered")
            item = self.item
        self.reads = []
        self.reading = True
        self.reader = threading.Thread(target=self._read, args=(item,), daemon=True)
        self.reader.start()

    def stop_reading(self):
        self.reading = False
        self.reader.join()
        return self.reads

    def _read(self, item):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        while self.reading:
            asked = time.monotonic()
            reply = connection.call_sync(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")),
                                         None, Gio.DBusCallFlags.NONE, GLib.MAXINT, None)
            answered = time.monotonic()
            self.reads.append((asked, answered, reply.unpack()[0]))
            time.sleep(0.01)
        connection.close_sync(None)


def shown_count(title):
    """The count in the tray's Title ("Corvana (42 unread)"), or None."""
    if "(" not in title:
        return None
    return int(title.rsplit("(", 1)[1].split()[0])


def run_once(build, mode, server, panel):
    root, env = fresh_environment()
    # A tray image folder of this run's own, to count what the run leaves in it.
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    env["XDG_RUNTIME_DIR"] = runtime
    server.reset(mode)
    panel.forget()
    process = launch([f"{build}/bench/corvana-bench"], env)
    try:
        panel.start_reading()
        begins, _ = server.wait("/burst-begins", 120)
        ends, _ = server.wait("/burst-ends", 120)
        _, result = server.wait("/done", 3600)
        if "error" in result:
            sys.exit(f"the page failed: {result['error']}")
        # The tray is read on until it has answered promptly for a second on end.
        while True:
            time.sleep(1)
            recent = [r for r in panel.reads if r[1] > time.monotonic() - 1]
            if recent and max(r[1] - r[0] for r in recent) < 0.1:
                break
        reads = panel.stop_reading()
    finally:
        end(process)
    folder = os.path.join(runtime, IDENTIFIER)
    images = len(os.listdir(folder)) if os.path.isdir(folder) else 0
    shutil.rmtree(root, ignore_errors=True)
    during = [r for r in reads if r[0] < ends and r[1] > begins]
    late = [r[1] for r in reads if r[1] - r[0] >= 0.1 and r[1] > ends]
    return {
        "calls_during": result.get("during"),
        "calls_after": result.get("after"),
        "tray_during": 1000 * max((r[1] - r[0] for r in during), default=0),
        "tray_after": 1000 * max((r[1] - r[0] for r in reads if r[0] >= ends), default=0),
        "frozen_after": max(late, default=ends) - ends,
        "shown": shown_count(reads[-1][2]),
        "images": images,
    }


def figure(values, unit):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"{median(values):8.1f} {unit} (worst {max(values):.1f})"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    server = Server()
    panel = Panel()
    print(f"{TITLES} title changes in {BURST_MS / 1000:g} s, {rounds} rounds (median)")
    for mode in ("allowed", "other"):
        results = [run_once(build, mode, server, panel) for _ in range(rounds)]
        print(f"  {mode} page")
        if mode == "allowed":
            print(f"    longest app.getName() wait, during  {figure([r['calls_during'] for r in results], 'ms')}")
            print(f"    longest app.getName() wait, after   {figure([r['calls_after'] for r in results], 'ms')}")
        print(f"    longest tray read wait, during      {figure([r['tray_during'] for r in results], 'ms')}")
        print(f"    longest tray read wait, after       {figure([r['tray_after'] for r in results], 'ms')}")
        print(f"    still frozen after the burst for    {figure([r['frozen_after'] for r in results], 's')}")
        print(f"    count shown at the end              {[r['shown'] for r in results]}")
        print(f"    files in the tray image folder      {[r['images'] for r in results]}")


if __name__ == "__main__":
    main()
