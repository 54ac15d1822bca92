"""Real clicks on the page's elements: the pointer moves over the program's window with
xdotool (XTEST), and the stand-in's view window turns what reaches it into the page's
mouse events. Where a page point lies on the screen is measured once, from a pointer
move that the page sees, so that the window's frame and the view's place in it need no
knowing."""
import json
import time

from . import x11
from .failure import HarnessFailure

# Records the page's last pointer position (in CSS pixels of the viewport) in a property
# of its own.
WATCH = """(() => {
  if (!window.__pointerWatch) {
    window.__pointerWatch = {x: null, y: null, count: 0};
    window.addEventListener("mousemove", (event) => {
      Object.assign(window.__pointerWatch, {x: event.clientX, y: event.clientY});
      window.__pointerWatch.count++;
    }, true);
  }
  return window.__pointerWatch.count;
})()"""


class Pointer:
    def __init__(self, page, window):
        self.page = page
        self.window = window
        self.offset = None

    def calibrate(self, timeout=30):
        """Moves the pointer over the window until the page sees it, and keeps where the
        page's origin lies from the window's corner."""
        left, top, width, height = self.window.geometry()
        deadline = time.monotonic() + timeout
        step = 0
        while time.monotonic() < deadline:
            before = self.page.evaluate(WATCH)
            x, y = left + width // 2 + step % 7, top + height // 2 + step % 5
            x11.xdotool("mousemove", x, y)
            step += 1
            time.sleep(0.2)
            seen = self.page.evaluate("window.__pointerWatch")
            if seen and seen["count"] > before and seen["x"] is not None:
                # Kept from the window's corner, which may move.
                self.offset = (x - left - seen["x"], y - top - seen["y"])
                return self.offset
        raise HarnessFailure(f"the page saw no pointer move over the window within {timeout} s")

    def screen_point(self, x, y):
        if self.offset is None:
            self.calibrate()
        left, top, _, _ = self.window.geometry()
        return round(left + x + self.offset[0]), round(top + y + self.offset[1])

    def click(self, x, y, modifiers=(), button=1):
        """A click at the page's point (x, y), with keys held ("ctrl", "shift")."""
        screen_x, screen_y = self.screen_point(x, y)
        x11.xdotool("mousemove", screen_x, screen_y)
        time.sleep(0.1)
        for key in modifiers:
            x11.xdotool("keydown", key)
        try:
            x11.xdotool("click", button)
        finally:
            for key in reversed(modifiers):
                x11.xdotool("keyup", key)

    def drag(self, x, y, dx, dy, steps=8):
        """Presses the first button at the page's point (x, y), moves the pointer by
        (dx, dy) in steps and lets the button go."""
        screen_x, screen_y = self.screen_point(x, y)
        x11.xdotool("mousemove", screen_x, screen_y)
        time.sleep(0.1)
        x11.xdotool("mousedown", 1)
        try:
            for step in range(1, steps + 1):
                time.sleep(0.05)
                x11.xdotool("mousemove", screen_x + dx * step // steps, screen_y + dy * step // steps)
        finally:
            time.sleep(0.1)
            x11.xdotool("mouseup", 1)

    def center_of(self, selector):
        """The middle of the element in the page's coordinates; under the page scripts'
        zoom of the root element the view gives rectangles unzoomed."""
        place = self.page.evaluate(f"""(() => {{
          const box = document.querySelector({json.dumps(selector)}).getBoundingClientRect();
          const zoom = parseFloat(document.documentElement.style.zoom || "100%") / 100 || 1;
          return {{x: (box.left + box.width / 2) * zoom, y: (box.top + box.height / 2) * zoom}};
        }})()""")
        return place["x"], place["y"]

    def click_element(self, selector, modifiers=()):
        self.click(*self.center_of(selector), modifiers=modifiers)
