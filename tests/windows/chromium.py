"""A headless Chromium for the WebView2 stand-in: started with a profile folder of its
own and its DevTools endpoint on loopback, ended with everything it started.

    with Chromium() as browser:
        environment["WEBVIEW2_STANDIN_DEVTOOLS"] = browser.endpoint
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

LISTENING = re.compile(r"DevTools listening on (ws://\S+)")


class Chromium:
    def __init__(self, profile=None, extra_arguments=(), timeout=30):
        self.profile = profile
        self.extra_arguments = list(extra_arguments)
        self.timeout = timeout
        self.endpoint = None
        self.output = []
        self._process = None
        self._made_profile = None

    def __enter__(self):
        if self.profile is None:
            self._made_profile = tempfile.mkdtemp(prefix="standin-chromium-")
            self.profile = self._made_profile
        arguments = [shutil.which("chromium") or "/usr/bin/chromium", "--headless",
                     "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                     f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--password-store=basic", "--use-mock-keychain", "--mute-audio",
                     # The window that the stand-in paints into decides the page's size.
                     "--window-size=800,600",
                     # Every frame of a page in the page's own target, where the stand-in's
                     # session sees it (its resource filters and web messages); and the
                     # tests' servers, on loopback under public names, reachable from every
                     # page as those names would be.
                     "--disable-site-isolation-trials",
                     "--disable-features=IsolateOrigins,site-per-process,LocalNetworkAccessChecks,"
                     "BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights",
                     # The runtime has no pop-up blocker: a page's window.open without a
                     # user's gesture opens a window too.
                     "--disable-popup-blocking"]
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root.
            arguments.append("--no-sandbox")
        arguments += self.extra_arguments
        arguments.append("about:blank")
        self._process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True, start_new_session=True)
        found = threading.Event()

        def read():
            for line in self._process.stderr:
                self.output.append(line)
                match = LISTENING.search(line)
                if match and not found.is_set():
                    self.endpoint = match.group(1)
                    found.set()
            found.set()

        threading.Thread(target=read, daemon=True).start()
        if not found.wait(self.timeout) or self.endpoint is None:
            self.__exit__(None, None, None)
            raise RuntimeError("chromium did not open its DevTools endpoint:\n" + "".join(self.output))
        return self

    def __exit__(self, *exception):
        if self._process and self._process.poll() is None:
            try:
                os.killpg(self._process.pid, signal.SIGTERM)
                self._process.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(self._process.pid, signal.SIGKILL)
                self._process.wait()
        if self._made_profile:
            shutil.rmtree(self._made_profile, ignore_errors=True)
        return False


def serve():
    """Starts a Chromium with the arguments given, prints its browser endpoint on a line
    of its own and keeps it until this process is told to end (SIGTERM, SIGINT, SIGHUP):
    scripts/run-windows.sh runs the program over it."""
    ended = threading.Event()
    for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop, lambda *_: ended.set())
    with Chromium(extra_arguments=sys.argv[1:]) as browser:
        print(browser.endpoint, flush=True)
        while not ended.wait(1):
            if browser._process.poll() is not None:
                sys.exit("chromium ended:\n" + "".join(browser.output[-20:]))


if __name__ == "__main__":
    serve()
