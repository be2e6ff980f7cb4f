"""Drives the program as a screen reader user does, through the AT-SPI bus only: reads the names,
roles, states and values the program publishes and types keys on the virtual display.

Run by atspi_test.sh inside a D-Bus session and a virtual X display; the argument is the program.
"""
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# X key codes of the virtual display's default keyboard map.
KEYS = {"Alt": 64, "Shift": 50, "Down": 116, "F4": 70, "F10": 76, "Return": 36, "Escape": 9, "Tab": 23,
        "space": 65}

warnings.filterwarnings("ignore", category=DeprecationWarning)
failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what, flush=True)
    if not condition:
        failures.append(what)


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(find, seconds=20.0):
    """Polls `find` until it returns something true, or returns None after `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        found = find()
        if found:
            return found
        time.sleep(0.1)
    return None


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def states(node):
    try:
        return node.get_state_set()
    except GLib.Error:
        return Atspi.StateSet.new([])


def showing(node):
    return states(node).contains(Atspi.StateType.SHOWING)


def focused(node):
    return states(node).contains(Atspi.StateType.FOCUSED)


def name(node):
    try:
        return node.get_name()
    except GLib.Error:
        return ""


def role(node):
    try:
        return node.get_role()
    except GLib.Error:
        return None


def find(root, wanted_name=None, wanted_role=None, only_showing=True):
    for node in walk(root):
        if wanted_name is not None and name(node) != wanted_name:
            continue
        if wanted_role is not None and role(node) != wanted_role:
            continue
        if only_showing and not showing(node):
            continue
        return node
    return None


def focus_in(root):
    for node in walk(root):
        if focused(node):
            return node
    return None


def press(*keys):
    """Presses the keys in order and releases them in reverse: press("Alt", "Down") is Alt+Down."""
    for key in keys:
        Atspi.generate_keyboard_event(KEYS[key], None, Atspi.KeySynthType.PRESS)
        time.sleep(0.03)
    for key in reversed(keys):
        Atspi.generate_keyboard_event(KEYS[key], None, Atspi.KeySynthType.RELEASE)
        time.sleep(0.03)
    time.sleep(0.3)
    pump()


def program_app():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and "quorvane" in name(app).lower():
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def focused_name(app):
    node = wait_for(lambda: focus_in(app), 5)
    return name(node) if node else None


def main():
    program = sys.argv[1]
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    Atspi.init()
    proc = subprocess.Popen([program])
    try:
        app = wait_for(lambda: program_app() and find(program_app(), "Run Benchmark"), 30) and program_app()
        check(app is not None, "the program shows on the accessibility bus with its \"Run Benchmark\" button")
        if app is None:
            return
        main_window(app)
        feedback_window(app)
        report_window(app)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        wm.terminate()


def main_window(app):
    field = find(app, "Block Size (GB):", Atspi.Role.SPIN_BUTTON)
    check(field is not None, "the block-size field is a spin button named \"Block Size (GB):\"")
    if field is not None:
        value = field.get_value_iface()
        check(value is not None and value.get_current_value() == 1, "the block-size field's value is 1")

    check(focused_name(app) == "Run Benchmark", "\"Run Benchmark\" has the keyboard focus at start")
    for keys in (("Alt", "Down"), ("F4",), ("Shift", "F10")):
        press(*keys)
        item = wait_for(lambda: find(app, "Check Memory Bandwidth", Atspi.Role.MENU_ITEM), 5)
        check(item is not None, "+".join(keys) + " on \"Run Benchmark\" opens its drop-down")
        press("Down")
        item = find(app, "Check Memory Bandwidth", Atspi.Role.MENU_ITEM)
        check(item is not None and (focused(item) or states(item).contains(Atspi.StateType.SELECTED)),
              "Down reaches \"Check Memory Bandwidth\" in the drop-down")
        press("Escape")
        wait_for(lambda: find(app, "Check Memory Bandwidth", Atspi.Role.MENU_ITEM) is None, 5)
    check(focused_name(app) == "Run Benchmark", "Escape gives the focus back to \"Run Benchmark\"")

    # Enter presses the focused button: a benchmark of 1 GB runs and reveals the export buttons.
    press("Return")
    export = wait_for(lambda: find(app, "Export"), 120)
    check(export is not None, "Enter on \"Run Benchmark\" runs it and the \"Export\" button appears")
    for caption in ("Export", "Share on X", "Share on Facebook"):
        button = find(app, caption)
        check(button is not None and role(button) == Atspi.Role.PUSH_BUTTON, f"a button is named \"{caption}\"")
    if export is None:
        return
    wait_for(lambda: focused_name(app) == "Run Benchmark", 10)
    press("Tab")
    check(focused_name(app) == "Export", "Tab moves from \"Run Benchmark\" to \"Export\"")
    press("Return")
    text = wait_for(lambda: find(app, "Exported results"), 10)
    check(text is not None, "Enter on \"Export\" opens the export window with its text named \"Exported results\"")
    if text is None:
        return
    wait_for(lambda: focused_name(app) == "Exported results", 5)
    press("Tab")
    check(focused_name(app) == "Save as File...", "Tab moves from the export text to \"Save as File...\"")
    press("Escape")
    gone = wait_for(lambda: find(app, "Exported results") is None, 5)
    check(bool(gone), "Escape closes the export window")


def feedback_window(app):
    item = find(app, "Send Feedback...", Atspi.Role.MENU_ITEM, only_showing=False)
    check(item is not None, "the Help menu has \"Send Feedback...\"")
    if item is None:
        return
    # The window opens modally: the program answers the press only once it has closed, so the
    # test does not wait for that answer.
    Atspi.set_timeout(500, -1)
    try:
        item.get_action_iface().do_action(0)
    except GLib.Error:
        pass
    Atspi.set_timeout(-1, -1)
    text = wait_for(lambda: find(app, "What did you like or dislike?", Atspi.Role.TEXT), 10)
    check(text is not None, "the feedback text is named \"What did you like or dislike?\"")
    address = find(app, "Include my e-mail:", Atspi.Role.TEXT)
    check(address is not None, "the e-mail field is named \"Include my e-mail:\"")
    like = find(app, "I like it!", Atspi.Role.CHECK_BOX)
    check(like is not None, "\"I like it!\" is a check box")
    if text is None or like is None:
        return
    # Round the Tab order: both choices are reached, and Space makes the choice.
    reached = set()
    for _ in range(6):
        press("Tab")
        reached.add(focused_name(app))
    check({"I like it!", "I dislike it!"} <= reached, "Tab reaches \"I like it!\" and \"I dislike it!\"")
    for _ in range(6):
        if focused_name(app) == "I like it!":
            break
        press("Tab")
    press("space")
    like = find(app, "I like it!", Atspi.Role.CHECK_BOX)
    check(like is not None and states(like).contains(Atspi.StateType.CHECKED), "Space on \"I like it!\" chooses it")
    press("Escape")
    gone = wait_for(lambda: find(app, "What did you like or dislike?") is None, 5)
    check(bool(gone), "Escape closes the feedback window")


def report_window(app):
    file_menu = find(app, "File", only_showing=False)
    binding = ""
    if file_menu is not None:
        try:
            actions = file_menu.get_action_iface()
            binding = actions.get_key_binding(0) if actions is not None and actions.get_n_actions() else ""
        except GLib.Error:
            pass
    check(file_menu is not None and "F" in binding, "the menu bar has \"File\", with its access key Alt+F")
    item = find(app, "Memory Report...", Atspi.Role.MENU_ITEM, only_showing=False)
    check(item is not None, "the File menu has \"Memory Report...\"")
    if item is None:
        return
    try:
        item.get_action_iface().do_action(0)
    except GLib.Error:
        pass
    window = wait_for(lambda: find(app, "Memory Report", Atspi.Role.FRAME), 10)
    check(window is not None, "the Memory Report window is a window named \"Memory Report\" on the bus")
    if window is None:
        return
    wait_for(lambda: focused_name(app) == "Run", 5)
    check(focused_name(app) == "Run", "the Memory Report window opens with the keyboard on \"Run\"")
    press("Escape")
    gone = wait_for(lambda: find(app, "Memory Report", Atspi.Role.FRAME) is None, 5)
    check(bool(gone), "Escape closes the Memory Report window")


if __name__ == "__main__":
    main()
    print(f"{len(failures)} failed" if failures else "all passed", flush=True)
    sys.exit(1 if failures else 0)
