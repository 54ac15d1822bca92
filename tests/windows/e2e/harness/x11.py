"""Windows of the wine program on the X display, and real input into them through
xdotool (XTEST): the stand-in's view window turns what it receives into the page's
input events, and the program's own windows (message boxes) take it as any Windows
program does."""
import subprocess
import time

from .failure import HarnessFailure


def xdotool(*arguments):
    run = subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise HarnessFailure(f"xdotool {' '.join(map(str, arguments))}: {run.stderr.strip()}")
    return run.stdout


def find_windows(name=None, pid=None):
    """The visible windows of a process, or whose title matches the regular expression
    `name`, or both."""
    arguments = ["search", "--onlyvisible"]
    if pid is not None:
        arguments += ["--pid", pid]
    if name is not None:
        arguments += ["--name", name]
    elif pid is None:
        raise ValueError("a window is found by name or process")
    run = subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True, timeout=30)
    return [Window(int(line)) for line in run.stdout.split()]


def wait_window(name=None, pid=None, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find_windows(name, pid)
        if found:
            return found[0]
        time.sleep(0.2)
    raise HarnessFailure(f"no visible window named {name!r} of process {pid} within {timeout} s")


def screen_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


class Window:
    def __init__(self, id):
        self.id = id

    def title(self):
        return xdotool("getwindowname", self.id).strip()

    def geometry(self):
        """(x, y, width, height) on the screen."""
        values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", self.id).split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def wait_geometry(self, predicate, what, timeout=15):
        """The window's geometry once predicate(x, y, width, height) holds."""
        deadline = time.monotonic() + timeout
        while True:
            geometry = self.geometry()
            if predicate(*geometry):
                return geometry
            if time.monotonic() > deadline:
                raise HarnessFailure(f"the window did not {what} within {timeout} s: {geometry}")
            time.sleep(0.1)

    def focus(self):
        xdotool("windowfocus", "--sync", self.id)

    def press_keys(self, *chords):
        """Key presses as xdotool names them ("ctrl+equal", "Return"), one chord after
        another, into the window, focused first. Each chord's keys go down in order and
        up in the reverse order, as a person's fingers do (xdotool's own "key" lets the
        modifiers go first)."""
        self.focus()
        for chord in chords:
            names = chord.split("+")
            steps = [step for name in names for step in ("keydown", name)]
            steps += [step for name in reversed(names) for step in ("keyup", name)]
            xdotool(*steps)
            time.sleep(0.08)
