#!/usr/bin/env bash
# The Windows program started for real under Wine on a private Xvfb, in a Wine prefix of its own, and
# driven as a user would: the main window comes up, its settings land in Wine's registry as REG_SZ
# values, a 1 GB "Run Benchmark" runs, "Check Memory Bandwidth" runs "winsat mem" (a stand-in that
# prints winsat's own output, as Wine has no winsat), and the About window opens. Pictures of the
# windows are kept in <picture folder> to be looked at.
#
#   wine_start_test.sh <quorvane.exe> <wine-run.sh> <prefix folder> <picture folder>
set -euo pipefail

program=$1
wine_run=$2
prefix=$3
pictures=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

xvfb=
cleanup() {
    "$wine_run" --remove "$prefix"
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
cleanup
mkdir -p "$pictures"

exec 8< <(Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&8
read -r display <&8
export DISPLAY=:$display QUORVANE_WINE_DISPLAY=:$display

wine() { timeout --kill-after=10 "${WINE_TIMEOUT:-120}" "$wine_run" "$prefix" "$@"; }
picture() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$pictures/$1.png"; }

# The prefix, with the stand-in winsat, which leaves a mark when it runs.
wine cmd /c ver >/dev/null
marker=$prefix/drive_c/winsat-ran.txt
cat >"$prefix/drive_c/windows/system32/winsat.bat" <<'EOF'
@echo off
echo %* > C:\winsat-ran.txt
echo Windows System Assessment Tool
echo ^> Running: Feature Enumeration ''
echo ^> Run Time 00:00:00.00
echo ^> Running: System memory performance assessment ''
echo ^> Run Time 00:00:05.34
echo ^> Memory Performance                           20474.59 MB/s
echo ^> Total Run Time 00:00:06.42
EOF

echo "Starting $program on :$display"
WINE_TIMEOUT=240 QUORVANE_WEB_HOST=127.0.0.1:9 wine "$program" >"$pictures/program.log" 2>&1 &
# xdotool's search gives up with BadWindow when a window it is looking at goes away meanwhile (Wine
# makes and drops windows of its own at start): search again until the minute is over.
window=
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^DRELLIN - Quorvane$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || fail "no main window within 60 s"
sleep 3
picture main
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

echo "Run Benchmark, 1 GB"
click 349 116
sleep 15
picture benchmark
xdotool getwindowname "$window" >/dev/null || fail "the program ended during the benchmark"

echo "Check Memory Bandwidth"
click 459 116
sleep 2
click 343 150
for _ in $(seq 30); do
    [ -f "$marker" ] && break
    sleep 1
done
[ -f "$marker" ] || fail "Check Memory Bandwidth did not run winsat"
sleep 3
grep -q mem "$marker" || fail "winsat ran without \"mem\": $(cat "$marker")"
picture bandwidth

echo "About"
click 104 7
sleep 2
xdotool key Up Return
sleep 4
picture about

settings=$(wine reg query 'HKCU\SOFTWARE\Microsoft\QK\ServiceModules' /s | tr -d '\r')
echo "$settings"
grep -q 'HowMany    REG_SZ    1' <<<"$settings" || fail "the start count is not in the registry as REG_SZ"
grep -q 'InstalledVersion    REG_SZ' <<<"$settings" || fail "the installed version is not in the registry"
echo "PASS: pictures in $pictures"
