"""The program's icon in the notification area, clicked for real: a system tray of the
X display (Debian's trayer, the XEMBED tray that wine docks its icons into) holds the
icon, and its menu (Show, Hide, Quit) is a window of the program's own."""
import subprocess
import time

from . import x11
from .failure import HarnessFailure

ITEMS = ("Show", "Hide", "Quit")


class Tray:
    def __init__(self):
        self._process = subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
             "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.panel = x11.wait_window(name="^panel$", timeout=20)

    def close(self):
        self._process.kill()
        self._process.wait(10)

    def icon(self, timeout=30):
        """The icon docked in this tray: a window of wine's explorer inside the panel. (The
        icons of an earlier tray that ended stay on the screen, undocked.)"""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            left, top, width, height = self.panel.geometry()
            run = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "explorer.exe"],
                                 capture_output=True, text=True, timeout=30)
            for id in sorted(map(int, run.stdout.split()), reverse=True):
                x, y, icon_width, _ = x11.Window(id).geometry()
                if icon_width >= 16 and left <= x < left + width and top <= y < top + height:
                    return x11.Window(id)
            time.sleep(0.2)
        raise HarnessFailure("no icon came into the tray")

    def choose(self, run, item, timeout=20):
        """Opens the icon's menu with the right button and clicks `item` in it."""
        before = {window.id for window in x11.find_windows(pid=run.pid)}
        x, y, width, height = self.icon().geometry()
        x11.xdotool("mousemove", x + width // 2, y + height // 2)
        time.sleep(0.2)
        x11.xdotool("click", 3)
        deadline = time.monotonic() + timeout
        while True:
            menus = [window for window in x11.find_windows(pid=run.pid) if window.id not in before]
            if menus:
                break
            if time.monotonic() > deadline:
                raise HarnessFailure("the tray icon's menu did not open")
            time.sleep(0.1)
        x, y, width, height = menus[0].geometry()
        row = height / len(ITEMS)
        x11.xdotool("mousemove", x + width // 2, int(y + row * ITEMS.index(item) + row / 2))
        time.sleep(0.2)
        x11.xdotool("click", 1)
