#!/bin/bash
# The screen reader's view of the program: the real program on a virtual X display under a window
# manager, its accessibility bridge on the AT-SPI bus of a D-Bus session that this test starts, and
# the client that screen readers use (pyatspi) reading the controls and typing keys.
# Usage: atspi_test.sh <program>. Exit 77 (skipped) only when a needed tool is not installed.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

missing=()
for tool in dbus-run-session xvfb-run openbox /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
"$python" -c 'import pyatspi' 2> /dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: not installed: ${missing[*]}"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/home "$work"/config "$work"/data "$work"/cache "$work"/runtime
chmod 700 "$work"/runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
# A real X display, not Qt's offscreen platform, which has no accessibility bridge; the bridge
# starts whether or not a screen reader said it runs.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export QUORVANE_WEB_HOST=127.0.0.1:9
# The session bus starts inside the display, so that the accessibility services it starts reach the
# display too (the registry types the test's keys there).
exec xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- "$python" "$here/atspi_test.py" "$program"
