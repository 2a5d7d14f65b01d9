#!/bin/sh
# The main window on a real X server, read through the AT-SPI bus as a screen
# reader reads it: atspi_walk.py finds no interactive control without a name.
# Run under xvfb-run; starts a private session bus, the accessibility bus
# and the program (on the X server, whatever QT_QPA_PLATFORM says) against
# the emulated keyboard.
#   atspi_walk_x11_test.sh PROGRAM WALKER
set -eu
program=$1
walker=$2
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/lib/at-spi2-core/at-spi-bus-launcher
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
# A runtime folder of its own: the program runs once per folder, and another
# test's program may run meanwhile.
mkdir -m 700 "$state/runtime"
export XDG_RUNTIME_DIR="$state/runtime"
dbus-run-session -- sh -c '
    "$1" --launch-immediately &
    launcher_pid=$!
    QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$2" --emulate="$4/keyboard.json" &
    program_pid=$!
    status=0
    /usr/bin/python3 "$3" tesmarin 60 || status=$?
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    kill "$launcher_pid" 2>/dev/null || true
    exit $status
' sh "$launcher" "$program" "$walker" "$state"
