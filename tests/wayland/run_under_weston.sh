#!/bin/bash
# Runs a test program as a Wayland client of a headless weston that this script starts and ends.
# Usage: run_under_weston.sh <test program> [arguments]. Exit 77 (skipped) only when weston or Qt's
# Wayland plugin is not installed.
set -u
plugin=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2> /dev/null | head -1)
if ! command -v weston > /dev/null || [ -z "$plugin" ]; then
    echo "skipped: weston or qt6-wayland is not installed"
    exit 77
fi
runtime=$(mktemp -d)
trap 'kill "$weston" 2> /dev/null; wait "$weston" 2> /dev/null; rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=wayland-test --width=1280 --height=1024 --idle-time=0 \
    > "$runtime/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do
    [ -S "$runtime/wayland-test" ] && break
    sleep 0.1
done
if [ ! -S "$runtime/wayland-test" ]; then
    echo "weston did not start:"
    cat "$runtime/weston.log"
    exit 1
fi
unset DISPLAY
export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
"$@"
