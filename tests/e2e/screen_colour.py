#!/usr/bin/python3
"""Prints the mean colour of a rectangle of the X screen, as "RED GREEN BLUE" from 0
to 255, as the user sees it there:

    screen_colour.py X Y WIDTH HEIGHT
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: screen_colour.py X Y WIDTH HEIGHT")
    x, y, width, height = (int(value) for value in sys.argv[1:])
    image = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
    if image is None:
        sys.exit(f"no image of {width}x{height} at {x},{y}")
    pixels, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    sums = [0, 0, 0]
    for row in range(height):
        for column in range(width):
            start = row * stride + column * channels
            for channel in range(3):
                sums[channel] += pixels[start + channel]
    count = width * height
    print(" ".join(str(total // count) for total in sums))


main()
