#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix of its own: a silent install per machine into
# Program Files with its Start menu entry and its entry among the installed programs, a start of the
# installed program, a silent uninstall that leaves nothing of the program in Program Files.
#
#   msi_test.sh <installer.msi> <wine-run.sh> <prefix folder>
set -euo pipefail

msi=$1
wine_run=$2
prefix=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cleanup() { "$wine_run" --remove "$prefix"; }
trap cleanup EXIT
cleanup

# Every Wine run is bounded: a program waiting for something that never comes must not hold the
# test until CTest's own limit.
wine() { timeout --kill-after=10 "${WINE_TIMEOUT:-120}" "$wine_run" "$prefix" "$@"; }

program_files=$prefix/drive_c/Program\ Files/Quorvane
msi_windows=Z:$(realpath "$msi" | tr / '\\')

echo "Installing $msi silently"
wine msiexec /i "$msi_windows" /qn || fail "msiexec /i ended with $?"
[ -f "$program_files/quorvane.exe" ] || fail "no quorvane.exe in Program Files"
for file in license.txt quorvane-web.dll Qt6Core.dll platforms/qwindows.dll styles/qmodernwindowsstyle.dll \
    tls/qschannelbackend.dll Languages/LanguageCodes.csv; do
    [ -f "$program_files/$file" ] || fail "$file is not installed"
done
for file in Qt6Test.dll platforms/qoffscreen.dll; do
    [ ! -e "$program_files/$file" ] || fail "$file (the tests') is installed"
done
shortcut=$(find "$prefix/drive_c" -path '*Start Menu/Programs/Quorvane.lnk' | head -n1)
[ -n "$shortcut" ] || fail "no Start menu entry"
echo "Start menu entry: ${shortcut#"$prefix/"}"
uninstall=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    tr -d '\r')
grep -q 'DisplayName.*REG_SZ.*Quorvane' <<<"$uninstall" || fail "no entry among the installed programs:
$uninstall"
echo "Installed programs: $(grep DisplayName <<<"$uninstall" | head -n1)"

echo "Starting the installed program on a private Xvfb (10 s)"
exec 8< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&8
read -r display <&8
stop_xvfb() { kill "$xvfb" 2>/dev/null || true; }
trap 'stop_xvfb; cleanup' EXIT
started=0
WINE_TIMEOUT=10 QUORVANE_WINE_DISPLAY=:$display QUORVANE_WEB_HOST=127.0.0.1:9 \
    wine 'C:\Program Files\Quorvane\quorvane.exe' || started=$?
stop_xvfb
# Still running when the bound ended it: it came up and waited for its user.
[ "$started" = 124 ] || fail "the installed program ended by itself with $started"

echo "Uninstalling silently"
wine msiexec /x "$msi_windows" /qn || fail "msiexec /x ended with $?"
if [ -e "$program_files" ]; then
    find "$program_files" >&2
    fail "the program's folder is left in Program Files"
fi
[ ! -e "$shortcut" ] || fail "the Start menu entry is left"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    grep -q 'DisplayName.*Quorvane'; then
    fail "the entry among the installed programs is left"
fi
echo "PASS: installed, started and removed without a trace in Program Files"
