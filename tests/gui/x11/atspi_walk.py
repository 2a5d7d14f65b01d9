#!/usr/bin/python3
"""Walks the program's windows as a screen reader does, over the AT-SPI bus:
every control that is shown and can be acted on (it takes the focus or
offers an action) must have a name. Run by atspi_walk_x11_test.sh inside a
private session bus with the program started.

    atspi_walk.py APPLICATION_NAME [TIMEOUT_SECONDS]

Prints each unnamed control and exits 1 when there is one, 2 when the
program's window never appears on the bus."""

import sys
import time

import pyatspi

INTERACTIVE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_SPIN_BUTTON,
}


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def shown_windows(app):
    windows = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
            windows.append(w)
    return windows


def walk(node, found, counts, depth=0):
    if node is None or depth > 40:
        return
    state = node.getState()
    if not state.contains(pyatspi.STATE_SHOWING):
        return
    role = node.getRole()
    acts = False
    try:
        acts = node.queryAction().nActions > 0
    except NotImplementedError:
        pass
    interactive = state.contains(pyatspi.STATE_FOCUSABLE) or acts or role in INTERACTIVE_ROLES
    if interactive and role not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_TABLE_CELL):
        counts[0] += 1
        if state.contains(pyatspi.STATE_ENABLED) and not (node.name or "").strip():
            found.append("%s (%s)" % (node.getRoleName(), node.description or "no description"))
    if role == pyatspi.ROLE_TABLE:
        return  # rows are data, named by their column headers
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), found, counts, depth + 1)


def main():
    name = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    deadline = time.monotonic() + timeout
    windows = []
    while time.monotonic() < deadline:
        app = application(name)
        windows = shown_windows(app) if app else []
        if windows:
            break
        time.sleep(0.5)
    if not windows:
        print("no shown window of %s on the accessibility bus" % name)
        return 2
    # The window's controls reach the bus shortly after it shows (later on a
    # loaded machine): walk again until the key grid is there.
    while True:
        unnamed = []
        counts = [0]
        for w in shown_windows(application(name)):
            walk(w, unnamed, counts)
        if counts[0] >= 100 or time.monotonic() >= deadline:
            break
        time.sleep(0.5)
    print("%d interactive controls, %d without a name" % (counts[0], len(unnamed)))
    for u in unnamed:
        print("unnamed: " + u)
    if counts[0] < 100:
        print("too few controls: the key grid is not on the bus")
        return 1
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
