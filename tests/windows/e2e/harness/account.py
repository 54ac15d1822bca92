"""The wine account's folders that the program uses: the Downloads folder, where files
land, and the roaming application data, where its profile and window state live."""
import glob
import os
import shutil
import subprocess
import time

from .failure import HarnessFailure


class WineAccount:
    def __init__(self, prefix):
        self.prefix = prefix
        found = [path for path in glob.glob(os.path.join(prefix, "drive_c", "users", "*"))
                 if os.path.basename(path) != "Public"]
        if len(found) != 1:
            raise HarnessFailure(f"no single account folder in {prefix}: {found}")
        self.home = found[0]
        self.downloads = os.path.join(self.home, "Downloads")
        self.roaming = os.path.join(self.home, "AppData", "Roaming")
        # wineboot links the account's Downloads to the Unix home: the scenarios get a
        # folder of their own inside the prefix, which they empty.
        if os.path.islink(self.downloads):
            os.unlink(self.downloads)
        os.makedirs(self.downloads, exist_ok=True)

    def record_browser_opens(self, wine):
        """Makes wine's browser launcher (winebrowser, which the system's default handler
        of web and mail addresses runs) record each address it is given in a file of the
        prefix instead of starting a browser, and empties that record. `opened_urls`
        reads it."""
        prefix = self.prefix
        self._opened = os.path.join(prefix, "opened-urls.txt")
        recorder = os.path.join(prefix, "record-opened-url.sh")
        with open(recorder, "w") as file:
            file.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self._opened}"\n')
        os.chmod(recorder, 0o755)
        with open(self._opened, "w"):
            pass
        # Web addresses go to its browsers, mail addresses to its mailers.
        settings = os.path.join(prefix, "record-opened-urls.reg")
        with open(settings, "w") as file:
            file.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]\n"
                       f'"Browsers"="{recorder}"\n"Mailers"="{recorder}"\n')
        subprocess.run([wine, "reg", "import", settings], check=True, capture_output=True, timeout=60)

    def opened_urls(self, count=None, timeout=20):
        """The addresses the default browser was asked to open, once there are `count`."""
        deadline = time.monotonic() + timeout
        while True:
            with open(self._opened) as file:
                urls = file.read().splitlines()
            if count is None or len(urls) >= count:
                return urls
            if time.monotonic() > deadline:
                raise HarnessFailure(f"the default browser was asked to open {urls}, not {count} addresses")
            time.sleep(0.1)

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            path = os.path.join(self.downloads, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)

    def forget_program(self, *folders):
        """Removes the named folders of the roaming application data (a product's
        profile, an identifier's window state), so that a start finds none."""
        for name in folders:
            shutil.rmtree(os.path.join(self.roaming, name), ignore_errors=True)

    def put_download(self, name, content):
        with open(os.path.join(self.downloads, name), "wb") as file:
            file.write(content)

    def download_names(self):
        return sorted(os.listdir(self.downloads))

    def downloaded(self, name):
        with open(os.path.join(self.downloads, name), "rb") as file:
            return file.read()

    def wait_downloads(self, count, timeout=30, settle=0.5):
        """The names in the Downloads folder once it holds `count` entries and they have
        stayed the same for `settle` seconds (a file being written grows or is renamed)."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            names = self.download_names()
            state = [(name, os.path.getsize(os.path.join(self.downloads, name))) for name in names]
            if state != last:
                last, since = state, time.monotonic()
            elif len(names) == count and time.monotonic() - since >= settle:
                return names
            time.sleep(0.1)
        raise HarnessFailure(f"the Downloads folder did not come to {count} entries within {timeout} s: {last}")
