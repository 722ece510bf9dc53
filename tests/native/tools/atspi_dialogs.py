"""What the drivers of GTK dialogs share: finding a process's windows and controls on the
accessibility bus, and pressing a button as a user would."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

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
