#!/usr/bin/python3
"""Prints the texts of one program's widgets of one role, one a line, as a screen
reader reads them over the accessibility bus:

    accessible_texts.py PID ROLE [--places]

PID is the program's process id, ROLE an accessible role name ("label", "menu item").
Only widgets that are showing count; the page inside a web view is not searched.
With --places each line starts with where the widget is in its window, as
"X Y WIDTH HEIGHT " in pixels of the window's client area.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def texts(node, role, found, places):
    if node.get_role_name() == role and node.get_state_set().contains(Atspi.StateType.SHOWING):
        text = node.get_name()
        if places:
            box = node.get_extents(Atspi.CoordType.WINDOW)
            text = f"{box.x} {box.y} {box.width} {box.height} {text}"
        found.append(text)
    # A web view's document is the page's, which the tests read from the page itself.
    if node.get_role() == Atspi.Role.DOCUMENT_WEB:
        return
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            texts(child, role, found, places)


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--places"]):
        sys.exit("usage: accessible_texts.py PID ROLE [--places]")
    pid, role, places = int(sys.argv[1]), sys.argv[2], len(sys.argv) == 4
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        program = desktop.get_child_at_index(index)
        if program is not None and program.get_process_id() == pid:
            texts(program, role, found, places)
    for text in found:
        print(text)


main()
