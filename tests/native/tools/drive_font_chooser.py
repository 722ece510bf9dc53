#!/usr/bin/python3
"""Drives the GTK font chooser of a process through the accessibility bus, as a user would.

usage: drive_font_chooser.py PID ACTION [FAMILY]
  preset        print the family the chooser shows selected, then press Cancel
  pick FAMILY   search for FAMILY and activate its first row (a double click)
  families      print every family the list offers, then press Cancel
Prints one line per step; exits non-zero when a step fails.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_dialogs import application, find_button, press, showing, wait_for, walk  # noqa: E402


def chooser(pid):
    app = application(pid)
    if app is None:
        return None
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is not None and showing(window) and find_button(window, "Select") is not None:
            return window
    return None


def font_list(window):
    for node in walk(window):
        if node.get_role() in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE) and showing(node):
            return node
    return None


def rows(table):
    """(row index, family name) of each row; a row's first cell names its family and face."""
    table_iface = table.get_table_iface()
    for row in range(table_iface.get_n_rows()):
        cell = table_iface.get_accessible_at(row, 0)
        if cell is not None:
            yield row, cell.get_name()


def selected_family(table):
    table_iface = table.get_table_iface()
    for row, name in rows(table):
        if table_iface.is_row_selected(row):
            return name
    return None


def main():
    pid, action = int(sys.argv[1]), sys.argv[2]
    window = wait_for(lambda: chooser(pid), "font chooser")
    table = wait_for(lambda: font_list(window), "font list")
    if action == "preset":
        print("selected=" + str(wait_for(lambda: selected_family(table), "selected row")), flush=True)
        press(window, "Cancel")
    elif action == "families":
        for _, name in rows(table):
            print("family=" + name, flush=True)
        press(window, "Cancel")
    elif action == "pick":
        family = sys.argv[3]
        for node in walk(window):
            if node.get_role() == Atspi.Role.TEXT and node.get_state_set().contains(Atspi.StateType.EDITABLE):
                node.get_editable_text_iface().set_text_contents(family)
                print("searched " + family, flush=True)
                break

        def first_match():
            for row, name in rows(table):
                if name.startswith(family):
                    return row
            return None

        row = wait_for(first_match, f"row of {family}")
        # The row gets the list's cursor, as a click does, then is activated (a double click):
        # the chooser answers Select.
        cell = table.get_table_iface().get_accessible_at(row, 0)
        cell.get_component_iface().grab_focus()
        time.sleep(0.2)
        action = cell.get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        action.do_action(names.index("activate"))
        print("activated " + family, flush=True)


if __name__ == "__main__":
    main()
