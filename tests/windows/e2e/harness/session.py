"""One scenario's world: the loopback server, a headless Chromium that maps the test
host names to it, the wine account's folders emptied, and the program runs it starts;
everything it started ends with it."""
import os
import shutil
import sys
import tempfile

from .account import WineAccount
from .failure import HarnessFailure
from .page import find_page
from .program import ProgramRun
from .server import HOST_NAMES, Server
from .tray import Tray

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")))
from chromium import Chromium  # noqa: E402  (tests/windows/chromium.py)

# The folders of the roaming application data that a test build of the program
# makes: its profile (the product name) and its window state (the identifier).
PROGRAM_FOLDERS = ("Corvana", "com.quarn.corvana")


class Session:
    def __init__(self, wine, standin, programs):
        """`programs`: name -> {"program": .exe, "app_config": file, "shell_config": file}."""
        self.wine = wine
        self.standin = standin
        self.programs = programs
        self.runs = []
        self.chromium_arguments = []
        self._tray = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="windows-e2e-")
        self.server = Server(self.folder)
        self.server.gone = self._program_gone
        self.account = WineAccount(os.environ["WINEPREFIX"])
        self.account.clear_downloads()
        self.account.forget_program(*PROGRAM_FOLDERS)
        return self

    def __exit__(self, kind, value, trace):
        for run in self.runs:
            run.kill()
        if self._tray:
            self._tray.close()
        if getattr(self, "chromium", None):
            self.chromium.__exit__(None, None, None)
        self.server.stop()
        if kind is not None:
            for run in self.runs:
                print(f"--- standard error of {run.name}:\n{run.stderr_text()}", file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _program_gone(self):
        if self.runs and not any(run.running() for run in self.runs):
            return f"{self.runs[-1].name} ended with status {self.runs[-1].wait_exit()}"
        return None

    def browser(self):
        """The scenario's Chromium, started at the first call: every test host name leads to
        the server, whose certificate alone it trusts beyond its own store."""
        if getattr(self, "chromium", None) is None:
            rules = ",".join(f"MAP {name} 127.0.0.1:{self.server.port}" for name in HOST_NAMES)
            self.chromium = Chromium(extra_arguments=[
                f"--host-resolver-rules={rules}",
                f"--ignore-certificate-errors-spki-list={self.server.certificate_spki}",
                *self.chromium_arguments]).__enter__()
        return self.chromium

    def tray(self):
        """A system tray on the display, started at the first call (before the program,
        whose icon it then holds)."""
        if self._tray is None:
            self._tray = Tray()
        return self._tray

    def app_config(self, program="corvana-e2e"):
        import json
        with open(self.programs[program]["app_config"]) as file:
            return json.load(file)

    def start(self, program="corvana-e2e", arguments=(), environment=None):
        """Starts a test build under wine with the stand-in over the scenario's Chromium."""
        if program not in self.programs:
            raise HarnessFailure(f"no test program {program!r}: {sorted(self.programs)}")
        variables = dict(os.environ)
        variables["WEBVIEW2_STANDIN_DEVTOOLS"] = self.browser().endpoint
        # A program that crashes ends at once, with wine's word on standard error, instead
        # of waiting for wine's debugger.
        overrides = variables.get("WINEDLLOVERRIDES", "")
        variables["WINEDLLOVERRIDES"] = ";".join(filter(None, [overrides, "winedbg.exe=d"]))
        variables.update(environment or {})
        run = ProgramRun(self.wine, self.programs[program]["program"], self.standin,
                         os.path.join(self.folder, f"run-{len(self.runs)}"), variables, arguments)
        self.runs.append(run)
        return run

    def page(self, predicate=None, timeout=60):
        """A DevTools client of the page the program shows: the first page target whose
        address satisfies predicate(url), by default one of a test host."""
        if predicate is None:
            def predicate(url):
                return any(f"://{name}/" in url for name in HOST_NAMES)
        return find_page(self.browser().endpoint, predicate, timeout)
