#!/bin/sh
# Runs a Windows test program under 64-bit Wine, headless, in a Wine prefix of the tests' own.
#
#   wine-run.sh <prefix folder> <program.exe> [arguments...]   run, making the prefix on first use
#   wine-run.sh --remove <prefix folder>                        stop its Wine server and delete it
#
# The prefix is made by the first program run (under a lock, so that programs started in parallel
# wait for it) and removed after the tests; it never touches the user's own ~/.wine.
set -eu

wine64=${QUORVANE_WINE64:-/usr/lib/wine/wine64}
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)

if [ "$1" = "--remove" ]; then
    prefix=$2
    if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
        rm -rf "$prefix"
    fi
    rm -f "$prefix.lock" "$prefix.boot.log"
    exit 0
fi

prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER="$wine64"
# Headless: no window system, whatever the caller has, unless the caller names a display of its
# own for Wine (a private Xvfb) in QUORVANE_WINE_DISPLAY.
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${QUORVANE_WINE_DISPLAY:-}" ]; then
    export DISPLAY="$QUORVANE_WINE_DISPLAY"
fi

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/.quorvane-ready" ]; then
        # Once in a parallel run, a new prefix's wineboot ended at once with status 53, and the
        # next attempt went through: it is tried twice, and what it said is shown when both fail.
        for attempt in 1 2; do
            rm -rf "$prefix"
            mkdir -p "$prefix"
            # The Wine server this starts gets none of our descriptors: CTest would wait for it to
            # close the output pipe, and the lock would stay held while it runs.
            status=0
            "$wine64" wineboot -i </dev/null >"$prefix.boot.log" 2>&1 9>&- || status=$?
            [ "$status" = 0 ] && break
            if [ "$attempt" = 2 ]; then
                echo "wine-run.sh: wineboot of $prefix ended with $status:" >&2
                tail -n 20 "$prefix.boot.log" >&2
                exit "$status"
            fi
            WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
            sleep 1
        done
        rm -f "$prefix.boot.log"
        # New prefixes say Windows 7; Qt 6.8 wants 10 or later.
        "$wine64" winecfg -v win10 </dev/null >/dev/null 2>&1 9>&-
        touch "$prefix/.quorvane-ready"
    fi
) 9>"$prefix.lock"

exec "$wine64" "$@"
