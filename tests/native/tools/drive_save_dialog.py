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
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402,F401


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def wait_for(find, what, seconds=15):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            found = find()
        except GLib.Error:
            found = None  # a node that went away while we looked: look again
        if found is not None:
            return found
        time.sleep(0.1)
    print(f"no {what} appeared", flush=True)
    sys.exit(2)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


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


def find_button(window, label):
    for node in walk(window):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == label and showing(node):
            return node
    return None


def press(window, label):
    # A loaded machine may still be building or tearing down a dialog: wait for the button.
    node = wait_for(lambda: find_button(window, label), f"{label} button")
    node.get_action_iface().do_action(0)
    print(f"pressed {label}", flush=True)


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
