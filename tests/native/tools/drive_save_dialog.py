#!/usr/bin/python3
"""Drives the GTK save dialog of a process through the accessibility bus, as a user would.

usage: drive_save_dialog.py PID ACTION
  save          print the suggested name, then press Save
  cancel        press Cancel
  replace       press Save, then Replace in the "already exists" question
  keep          press Save, then Cancel in the question, then Cancel the dialog
Prints "name=<suggested name>" and one line per step; exits non-zero when a step fails.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_dialogs import application, press, showing, wait_for, walk  # noqa: E402


def dialog_with_button(pid, label):
    app = application(pid)
    if app is None:
        return None
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is None or not showing(window):
            continue
        for node in walk(window):
            if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == label and showing(node):
                return window
    return None


def editable_text(window):
    for node in walk(window):
        if node.get_role() == Atspi.Role.TEXT and node.get_state_set().contains(Atspi.StateType.EDITABLE):
            return node
    return None


def main():
    pid, action = int(sys.argv[1]), sys.argv[2]
    chooser = wait_for(lambda: dialog_with_button(pid, "Save"), "save dialog")
    field = wait_for(lambda: editable_text(chooser), "name field")
    text = field.get_text_iface()
    print("name=" + text.get_text(0, text.get_character_count()), flush=True)
    if action == "cancel":
        press(chooser, "Cancel")
        return
    press(chooser, "Save")
    if action == "save":
        return
    question = wait_for(lambda: dialog_with_button(pid, "Replace"), "replace question")
    print("asked before replacing", flush=True)
    if action == "replace":
        press(question, "Replace")
    else:
        press(question, "Cancel")
        wait_for(lambda: None if dialog_with_button(pid, "Replace") else True, "end of the replace question")
        press(chooser, "Cancel")


if __name__ == "__main__":
    main()
