#!/usr/bin/env bash
# The Debian package as a user gets it: first that every program the packaging needs comes from
# scripts/setup.sh's lists; then build it with CPack, check its fields, layout and desktop metadata,
# run lintian on it, check the hardening of its binaries, unpack it into a temporary root and start
# the installed program from its bin/ link: without a display for --version, and on Qt's offscreen
# platform, once with a program folder it may write and once with one it may not. Last, two more
# builds of the commit in two other folders must give byte-identical packages.
#
#   package_test.sh <build folder> <cpack> <application id> <source folder>
set -uo pipefail

build=$1
cpack=$2
app_id=$3
source=$4

failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}
expect() { # expect <description> <command...>
    local what=$1
    shift
    "$@" || fail "$what"
}

work=$(mktemp -d /tmp/quorvane-package.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The read-only case may run as another user, who must reach the unpacked tree.
chmod 755 "$work"

# --- The tools ----------------------------------------------------------------------------------
# Each program that building the package runs must come from a package that `setup.sh package`
# installs, or from one those depend on, or from an essential package: a tool that is only here
# because another package (lintian, say) pulled it in would be missing on a fresh machine.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
tools=(cmake cpack ninja pkg-config dpkg-buildflags dpkg-shlibdeps file gzip git
    "$(cache_value CMAKE_CXX_COMPILER)" "$(cache_value CMAKE_STRIP)")
mapfile -t listed < <(bash "$source/scripts/setup.sh" packages package)
provided=" $(apt-cache depends --recurse --important "${listed[@]}" 2>/dev/null | grep -v '^ ' | sort -u | tr '\n' ' ') "
for tool in "${tools[@]}"; do
    path=$(command -v "$tool") || {
        fail "the packaging needs $tool, which is not installed"
        continue
    }
    # dpkg knows a file under the path its package gives, /bin rather than /usr/bin for some.
    real=$(readlink -f "$path")
    owner=$({ dpkg -S "$real" || dpkg -S "${real#/usr}"; } 2>/dev/null | head -n1 | cut -d: -f1)
    if [ -z "$owner" ]; then
        fail "$tool ($path) belongs to no package"
    elif [[ "$provided" != *" $owner "* ]] &&
        [ "$(dpkg-query -W -f='${Essential}' "$owner" 2>/dev/null)" != yes ]; then
        fail "$tool comes from $owner, which setup.sh's package lists do not bring"
    fi
done

# --- The package ------------------------------------------------------------------------------
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
    exit 1
fi
debs=("$work"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made ${#debs[@]} .deb files: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}

expect "package name" test "$(dpkg-deb -f "$deb" Package)" = quorvane
# The licence forbids selling the program and changing its files: not free in Debian's sense.
expect "section non-free/utils" test "$(dpkg-deb -f "$deb" Section)" = non-free/utils
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6widgets6 libqt6svg6 libqt6network6 libsystemd0 libelf1 qt6-qpa-plugins fonts-wine; do
    expect "dependency on $package in: $depends" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xdg-utils pkexec ca-certificates; do
    expect "recommendation of $package in: $recommends" grep -qE "(^|, )$package( |,|$)" <<<"$recommends"
done

# lintian, pedantic and with its notes: nothing but the tags below, each for its reason.
justified=(
    # CPack strips with a plain `strip`, which keeps the .comment section (the compilers' version
    # lines, a few hundred bytes); nothing else in the binaries is unneeded.
    binary-has-unneeded-section
    # The About window opens the licence from beside the program's own file, as on Windows; the
    # copy in /usr/share/doc/quorvane/copyright is Debian's.
    extra-license-file
    # The language files (*.lang.txt) and the licence are data the program reads from its own
    # folder, not documentation; lintian goes by the .txt ending.
    package-contains-documentation-outside-usr-share-doc
    # The same false alarm as hardening-check's for quorvane (below): fortified, no checked call left.
    hardening-no-fortify-functions
)
lintian --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
unexpected=$(grep -E '^[EWIPX]: ' "$work/lintian.log" | awk '{ print $3 }' | sort -u |
    grep -vxF -f <(printf '%s\n' "${justified[@]}"))
if [ -n "$unexpected" ]; then
    fail "lintian reports tags without a reason given here: $(tr '\n' ' ' <<<"$unexpected")"
    cat "$work/lintian.log"
fi

root=$work/root
if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x could not unpack $deb"
    exit 1
fi

# --- Layout -----------------------------------------------------------------------------------
program_dir=$root/usr/lib/quorvane
for file in quorvane memassess; do
    expect "usr/lib/quorvane/$file is an executable" test -x "$program_dir/$file"
done
expect "license.txt beside the program" test -s "$program_dir/license.txt"
expect "Languages/ beside the program" test -s "$program_dir/Languages/LanguageCodes.csv"
expect "language files in Languages/" compgen -G "$program_dir/Languages/*.lang.txt" >/dev/null
expect "usr/bin/quorvane is a link" test -L "$root/usr/bin/quorvane"
expect "usr/bin/quorvane is a relative link to the program" \
    test "$(readlink "$root/usr/bin/quorvane")" = ../lib/quorvane/quorvane
expect "usr/bin/quorvane leads to the program" test "$root/usr/bin/quorvane" -ef "$program_dir/quorvane"
expect "usr/bin/quorvane-memassess leads to the assessment beside the program" \
    test "$root/usr/bin/quorvane-memassess" -ef "$program_dir/memassess"
expect "the assessment's manual page" gzip -t "$root/usr/share/man/man1/quorvane-memassess.1.gz"
expect "no placeholder files" test -z "$(find "$root" -name .gitkeep)"
expect "man page quorvane(1)" test -s "$root/usr/share/man/man1/quorvane.1.gz"
expect "quorvane(1) sees also quorvane-memassess(1)" \
    zgrep -q '^\.BR quorvane\\-memassess (1)' "$root/usr/share/man/man1/quorvane.1.gz"
expect "quorvane-memassess(1) sees also quorvane(1)" \
    zgrep -q '^\.BR quorvane (1)' "$root/usr/share/man/man1/quorvane-memassess.1.gz"
# Debian's hardening on both programs: PIE, stack protector, fortified functions, relro, bindnow,
# stack clash and control flow protection. hardening-check sees _FORTIFY_SOURCE only by the checked
# calls (__memcpy_chk and the like) it leaves in a binary. In quorvane the compiler proves every
# fortifiable call safe, or cannot know the buffer's size, so none is left and the check can only
# say "no, only unprotected functions found"; that one binary's fortification is checked on its
# compile commands instead.
# Control flow protection shows in a binary only when every object linked into it has it, the C
# library's start files included; Debian 12's do not (Debian 13's do), so there the check can only
# fail, however the program's own files are compiled.
start_file=$("$(cache_value CMAKE_CXX_COMPILER)" -print-file-name=Scrt1.o)
cf_options=()
readelf -n "$start_file" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' || cf_options=(--nocfprotection)
for file in quorvane memassess; do
    options=("${cf_options[@]}")
    [ "$file" = quorvane ] && options+=(--nofortify)
    if ! hardening-check "${options[@]}" "$program_dir/$file" >"$work/hardening.log" 2>&1; then
        fail "hardening-check finds $file unhardened:"
        cat "$work/hardening.log"
    fi
done
unfortified=$(grep -o '"command": "[^"]*"' "$build/compile_commands.json" | grep -F -- "-c $source/src/" |
    grep -cv -- '-D_FORTIFY_SOURCE=[23]')
expect "every compile of the program fortified ($unfortified are not)" test "$unfortified" -eq 0
for file in copyright changelog.gz; do
    expect "usr/share/doc/quorvane/$file" test -s "$root/usr/share/doc/quorvane/$file"
done
# The polkit action that lets the installed program reach the display when elevated.
policy=$root/usr/share/polkit-1/actions/$app_id.policy
expect "polkit action names the installed program" \
    grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/lib/quorvane/quorvane</annotate>' "$policy"
expect "polkit action allows a graphical program" \
    grep -q '<annotate key="org.freedesktop.policykit.exec.allow_gui">true</annotate>' "$policy"
expect "polkit action asks for administrator authentication" grep -q '<allow_active>auth_admin</allow_active>' "$policy"
if command -v xmllint >/dev/null; then
    expect "polkit action is well-formed XML" xmllint --noout "$policy"
fi

# The command line needs no display: the version from the stripped program's own version record.
version_out=$(env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/quorvane" --version 2>"$work/version.err")
expect "quorvane --version without a display ends with 0" test $? -eq 0
expect "quorvane --version prints the version: $version_out" grep -qx "Quorvane [0-9]*\.[0-9]*" <<<"$version_out"
nodisplay_err=$(env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/quorvane" 2>&1 >/dev/null)
nodisplay_code=$?
expect "without a display the program ends non-zero" test "$nodisplay_code" -ne 0
expect "without a display the program says so in one line: $nodisplay_err" \
    test "$(wc -l <<<"$nodisplay_err")" -eq 1 -a -n "$nodisplay_err"

share=$root/usr/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
expect "scalable icon" test -s "$share/icons/hicolor/scalable/apps/$app_id.svg"
# A PNG's width and height are the big-endian 32-bit words at bytes 16 and 20.
png_size() {
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 16 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [ -s "$png" ]; then
        expect "$png is ${size}x${size}" test "$(png_size "$png")" = "${size}x${size}"
    else
        fail "missing icon $png"
    fi
done

# --- Desktop metadata -------------------------------------------------------------------------
expect "desktop-file-validate accepts $desktop" desktop-file-validate "$desktop"
expect "the entry's icon is the installed icon" grep -qx "Icon=$app_id" "$desktop"
expect "categories System and Monitor" grep -qx "Categories=System;Monitor;" "$desktop"
# The window's X11 class is the application's name; on Wayland the desktop file name ties them.
expect "the entry names the window class" grep -qx "StartupWMClass=Quorvane" "$desktop"
for lang in de es fr it pt_BR ru tr zh_CN; do
    expect "the entry's name and comment in $lang" grep -q "^Comment\[$lang\]=" "$desktop"
    expect "the entry's name in $lang" grep -q "^Name\[$lang\]=" "$desktop"
done
expect "appstreamcli accepts $metainfo" appstreamcli validate --no-net "$metainfo"
expect "the metadata launches the entry" \
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
expect "the metadata describes a screenshot" grep -q "<caption>" "$metainfo"
for binary in quorvane quorvane-memassess; do
    expect "the metadata provides $binary" grep -q "<binary>$binary</binary>" "$metainfo"
done

# --- The installed program --------------------------------------------------------------------
# Each case gets per-user folders of its own and the refusing loopback web host, so the update
# check stays on this machine. The cases run side by side to keep the test short.
# start_program <case folder> <unpacked root> <owner of the user's folders, or -> [<prefix command>...]
start_program() {
    local case=$1 tree=$2 owner=$3 home=$1/home
    shift 3
    mkdir -p "$home"/{config,data,cache,runtime}
    chmod 700 "$home/runtime"
    if [ "$owner" != - ]; then
        chown -R "$owner" "$home"
    fi
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen QUORVANE_WEB_HOST=127.0.0.1:9 \
        HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
        "$@" "$tree/usr/bin/quorvane" >"$case/stdout" 2>"$case/stderr" &
    pids+=($!)
}

# A program folder the user may write: its files stay there.
mkdir -p "$work/writable"
start_program "$work/writable" "$root" -

# A program folder the user may not write, as under /usr: root installed it, another user starts
# it. When the test itself runs as an ordinary user, a read-only copy stands in.
readonly_root=$work/readonly-root
cp -a "$root" "$readonly_root"
mkdir -p "$work/readonly"
if [ "$(id -u)" -eq 0 ]; then
    start_program "$work/readonly" "$readonly_root" nobody:nogroup \
        setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all
else
    chmod -R a-w "$readonly_root/usr/lib/quorvane"
    start_program "$work/readonly" "$readonly_root" -
fi

# Both stay up for at least 3 s and past the update check's first tick, which writes the
# settings file: by then the program is fully started, however loaded the machine is...
cases=(writable readonly)
started() { compgen -G "$work/$1/home/config/QK/ServiceModules/*.ini" >/dev/null; }
for tick in $(seq 240); do
    sleep 0.25
    for i in "${!cases[@]}"; do
        if ! kill -0 "${pids[$i]}" 2>/dev/null; then
            fail "the ${cases[$i]} case ended on its own"
        fi
    done
    [ "$failures" -eq 0 ] || break
    if ((tick >= 12)) && started writable && started readonly; then
        break
    fi
done
# ...and end cleanly when asked to.
for i in "${!cases[@]}"; do
    kill -TERM "${pids[$i]}" 2>/dev/null
done
for i in "${!cases[@]}"; do
    name=${cases[$i]}
    wait "${pids[$i]}"
    code=$?
    expect "the $name case must end with exit code 0 on SIGTERM; it ended with $code" test "$code" -eq 0
    # Qt's offscreen platform says once that it has no window manager to pass size hints to; on
    # a real display that line does not appear. Anything else is the program's.
    grep -vx 'This plugin does not support propagateSizeHints()' "$work/$name/stderr" >"$work/$name/errors"
    if [ -s "$work/$name/errors" ]; then
        fail "the $name case wrote errors:"
        cat "$work/$name/errors"
    fi
done
pids=()

# The instance lock file goes with the program at its normal end.
for name in "${cases[@]}"; do
    expect "no lock file left in the $name case's runtime folder" \
        test -z "$(find "$work/$name/home/runtime" -name '*.lock')"
done

# Where the write probe sent each case's files.
expect "no probe file left in the writable program folder" test ! -e "$root/usr/lib/quorvane/chk.tmp"
expect "a writable program folder keeps the files beside the program" \
    test ! -e "$work/writable/home/data/DRELLIN"
expect "a read-only program folder sends the files to the XDG data folder" \
    test -d "$work/readonly/home/data/DRELLIN/Quorvane"
expect "no probe file in the read-only program folder" test ! -e "$readonly_root/usr/lib/quorvane/chk.tmp"

# --- Reproducible -----------------------------------------------------------------------------
if [ "$failures" -eq 0 ]; then
    bash "$source/tests/install/reproducible.sh" "$source" || fail "two builds of one commit differ"
fi

if [ "$failures" -ne 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
fi
echo "The package builds, validates, installs, runs and builds again to the same bytes."
