"""The real corvana.exe (a test build) under wine64, beside the WebView2 stand-in: a
copy of the program and the stand-in under the loader's name in a folder of the run's
own, started with the scenario's Chromium in WEBVIEW2_STANDIN_DEVTOOLS."""
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from . import x11
from .failure import HarnessFailure


class ProgramRun:
    def __init__(self, wine, program, standin, folder, environment, arguments=()):
        os.makedirs(folder)
        self.name = os.path.basename(program)
        self.path = os.path.join(folder, self.name)
        shutil.copy2(program, self.path)
        shutil.copy2(standin, os.path.join(folder, "WebView2Loader.dll"))
        self._output = {"stdout": bytearray(), "stderr": bytearray()}
        self._lock = threading.Lock()
        self._process = subprocess.Popen([wine, self.path, *arguments], cwd=folder, env=environment,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
        self.pid = self._process.pid
        self._readers = [threading.Thread(target=self._read, args=(stream, pipe), daemon=True)
                         for stream, pipe in (("stdout", self._process.stdout),
                                              ("stderr", self._process.stderr))]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, pipe):
        for chunk in iter(lambda: pipe.read1(65536), b""):
            with self._lock:
                self._output[stream] += chunk

    def stderr_text(self):
        with self._lock:
            return self._output["stderr"].decode("utf-8", "replace")

    def running(self):
        return self._process.poll() is None

    def wait_exit(self, timeout=30):
        """The program's exit status once it ended by itself."""
        try:
            status = self._process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessFailure(f"{self.name} did not end within {timeout} s") from None
        for reader in self._readers:
            reader.join(5)
        return status

    def wait_stderr(self, pattern, timeout=30):
        """The first match of the regular expression on the program's standard error."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = re.search(pattern, self.stderr_text())
            if match:
                return match
            if not self.running():
                break
            time.sleep(0.1)
        raise HarnessFailure(f"{self.name} wrote nothing matching {pattern!r} on standard error")

    def window(self, name=None, timeout=60):
        """The program's visible top-level window (the main window unless `name`, a
        regular expression of the title, says otherwise)."""
        return x11.wait_window(name=name, pid=self.pid, timeout=timeout)

    def kill(self):
        if self.running():
            os.kill(self._process.pid, signal.SIGKILL)
            self._process.wait(10)
