#!/usr/bin/env bash
# The Debian package as Debian builds it and a user gets it: first that every program that
# `setup.sh package` runs on this machine comes from setup.sh's lists; then the package from
# debian/, built twice by reprotest, Debian's own test of reproducible builds, with its variations
# (build path, time, umask, locale, time zone, user, home, kernel, CPU count, environment): the two
# builds must give the same bytes. On the first build's packages, source and binary: lintian,
# hardening, fields, layout and desktop metadata; then it is unpacked into a temporary root and the
# installed program started from its bin/ link: without a display for --version, and on Qt's
# offscreen platform, once with a program folder it may write and once with one it may not.
#
#   package_test.sh <application id> <source folder> <program folder under the prefix> <home page>
#
# The clean root that `setup.sh package` builds in is tested by tests/install/fresh_debian.sh.
set -uo pipefail

app_id=$1
source=$2
program_subdir=$3
homepage=$4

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
say() { printf '==> %s\n' "$*"; }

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
# Each program that `setup.sh package` runs here (it makes a clean root and builds in it) must come
# from a package that setup.sh's package mode installs, or from one those depend on, or from a
# package every Debian system has (essential, or of priority "required", as mount and mawk are): a
# tool that is only here because another package pulled it in would be missing on a fresh machine.
tools=(mmdebstrap git tar chroot mount umount awk sed paste mktemp)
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
        [ "$(dpkg-query -W -f='${Essential}' "$owner" 2>/dev/null)" != yes ] &&
        [ "$(dpkg-query -W -f='${Priority}' "$owner" 2>/dev/null)" != required ]; then
        fail "$tool comes from $owner, which setup.sh's package lists do not bring"
    fi
done

# --- Two builds, reproducible -----------------------------------------------------------------
# The source as the package builds it: the files git tracks or would track in the working tree.
version=$(sed -n '1s/^quorvane (\([^)]*\)).*/\1/p' "$source/debian/changelog")
# reprotest copies the folder around the package's folder: dpkg-buildpackage writes its packages
# into the folder above the source, which must be the build user's too.
tree=$work/source/quorvane-$version
mkdir -p "$tree"
git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && tar --null --no-recursion -cf - -T -) | tar -C "$tree" -xf -
# Each build on all the CPUs (reprotest's CPU-count variation takes some away from the second; the
# build's parallel jobs stay the same).
# Left out: the file-order variation, which needs a FUSE file system (disorderfs), and the host and
# domain names, which need a namespace of their own; the second build runs as another user only
# where the test runs as root, who can hand it to "nobody".
variations=(--vary=-fileordering,-domain_host)
if [ "$(id -u)" -eq 0 ]; then
    variations+=(--vary=user_group.available+=nobody:nogroup)
    # reprotest hands the build to that user with "sudo -h localhost ...", which Debian 12's sudo
    # refuses for a command ("a remote host may only be specified when listing privileges"); the
    # host is this one all the same, so the option is dropped on the way.
    mkdir -p "$work/bin"
    printf '%s\n' '#!/bin/sh' 'if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi' \
        'exec /usr/bin/sudo "$@"' >"$work/bin/sudo"
    chmod 755 "$work/bin/sudo"
    export PATH=$work/bin:$PATH
else
    variations+=(--vary=-user_group)
fi
# The time variation runs the build under faketime, which needs POSIX semaphores (a writable
# /dev/shm) for the build's user: a chroot with a bare /dev has none, and there the time stays as
# it is, which the test says.
as_build_user=()
[ "$(id -u)" -eq 0 ] && as_build_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if ! "${as_build_user[@]}" faketime +1days true >"$work/faketime.log" 2>&1; then
    say "The build time is not varied: faketime cannot run here ($(head -n1 "$work/faketime.log"))"
    variations+=(--vary=-time)
fi
say "reprotest: building the package twice, varied ($(date -u +%T))"
start=$(date +%s)
reprotest --store-dir "$work/reprotest" --min-cpus="$(nproc)" "${variations[@]}" \
    -c "cd $(basename "$tree") && DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage --no-sign -b" \
    "$work/source" '*.deb' -- null >"$work/reprotest.log" 2>&1
reprotest_status=$?
say "reprotest took $(($(date +%s) - start)) s: $(grep -E '^Reproduction (successful|failed)' "$work/reprotest.log" | tail -n1)"
if [ "$reprotest_status" -ne 0 ]; then
    fail "reprotest finds the two builds differ, or a build failed (status $reprotest_status):"
    grep -v '^\(cd \|/usr/bin/c++\|\[ *[0-9]*%\]\)' "$work/reprotest.log" | tail -150
fi
debs=("$work"/reprotest/control/*/quorvane_*.deb)
if [ ! -f "${debs[0]}" ]; then
    fail "reprotest kept no package of its first build"
    ls -R "$work/reprotest" 2>/dev/null | head -20
    exit 1
fi
deb=${debs[0]}
dbgsym=$(compgen -G "$work/reprotest/control/*/quorvane-dbgsym_*.deb")
expect "a -dbgsym package beside the package" test -n "$dbgsym"
# The source package, from the same tree.
(cd "$work/source" && dpkg-source --build "$(basename "$tree")") >"$work/source.log" 2>&1 ||
    fail "dpkg-source cannot build the source package: $(cat "$work/source.log")"
dsc=$work/source/quorvane_$version.dsc

expect "package name" test "$(dpkg-deb -f "$deb" Package)" = quorvane
expect "the package's version is the program's: $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
# The licence forbids selling the program and changing its files: not free in Debian's sense.
expect "section non-free/utils" test "$(dpkg-deb -f "$deb" Section)" = non-free/utils
expect "the package names the home page the metadata names" test "$(dpkg-deb -f "$deb" Homepage)" = "$homepage"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6widgets6 libqt6svg6 libqt6network6 libsystemd0 libelf1 qt6-qpa-plugins fonts-wine; do
    expect "dependency on $package in: $depends" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xdg-utils pkexec ca-certificates qt6-translations-l10n; do
    expect "recommendation of $package in: $recommends" grep -qE "(^|, )$package( |,|$)" <<<"$recommends"
done

# lintian, pedantic and with its notes, on the source package and both binary packages: nothing
# but what debian/'s override files name, each with its reason there.
lintian --pedantic -I --tag-display-limit 0 "$dsc" "$deb" $dbgsym >"$work/lintian.log" 2>&1
if grep -qE '^[EWIPX]: ' "$work/lintian.log"; then
    fail "lintian reports tags that no override in debian/ gives a reason for:"
    cat "$work/lintian.log"
fi

root=$work/root
if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x could not unpack $deb"
    exit 1
fi

# --- Layout -----------------------------------------------------------------------------------
# The programs in their program folder, the data every architecture shares under share/quorvane.
program_dir=$root/usr/$program_subdir
data_dir=$root/usr/share/quorvane
for file in quorvane memassess; do
    expect "usr/$program_subdir/$file is an executable" test -x "$program_dir/$file"
done
expect "license.txt in share/quorvane" test -s "$data_dir/license.txt"
expect "Languages/ in share/quorvane" test -s "$data_dir/Languages/LanguageCodes.csv"
expect "language files in Languages/" compgen -G "$data_dir/Languages/*.lang.txt" >/dev/null
expect "the web module beside the program, where it looks for it" test -f "$program_dir/quorvane-web.so"
expect "nothing but the programs and the web module in the program folder: $(ls "$program_dir" | tr '\n' ' ')" \
    test "$(ls "$program_dir" | tr '\n' ' ')" = "memassess quorvane quorvane-web.so "
expect "usr/bin/quorvane is a link" test -L "$root/usr/bin/quorvane"
expect "usr/bin/quorvane is a relative link to the program" \
    test "$(readlink "$root/usr/bin/quorvane")" = "../$program_subdir/quorvane"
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
for page in quorvane quorvane-memassess; do
    expect "$page(1) has an EXIT STATUS" zgrep -q '^\.SH "*EXIT STATUS' "$root/usr/share/man/man1/$page.1.gz"
done
for file in MemoryReports.jsonl .lock; do
    expect "quorvane(1) names the file it writes: $file" zgrep -qF "$file" "$root/usr/share/man/man1/quorvane.1.gz"
done
# Debian's hardening on both programs: PIE, stack protector, fortified functions, relro, bindnow,
# stack clash and control flow protection. hardening-check sees _FORTIFY_SOURCE only by the checked
# calls (__memcpy_chk and the like) a binary keeps, and a program whose fortifiable calls the
# compiler all proved safe keeps none: quorvane's fortification is checked on its compile commands,
# which the package build prints, instead.
# Control flow protection shows in a binary only when every object linked into it has it, the C
# library's start files included; Debian 12's do not (Debian 13's do), so there the check can only
# fail, however the program's own files are compiled.
start_file=$(g++ -print-file-name=Scrt1.o)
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
compiles=$(grep -E '^cd .* && /usr/bin/c\+\+ .* -c [^ ]*/src/' "$work/reprotest.log")
unfortified=$(grep -cv -- '-D_FORTIFY_SOURCE=[23]' <<<"$compiles")
expect "the build log shows the program's compiles" test -n "$compiles"
expect "every compile of the program fortified ($unfortified are not)" test "$unfortified" -eq 0
for file in copyright changelog.gz; do
    expect "usr/share/doc/quorvane/$file" test -s "$root/usr/share/doc/quorvane/$file"
done
# The polkit action that lets the installed program reach the display when elevated.
policy=$root/usr/share/polkit-1/actions/$app_id.policy
expect "polkit action names the installed program" \
    grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/$program_subdir/quorvane</annotate>" "$policy"
expect "polkit action allows a graphical program" \
    grep -q '<annotate key="org.freedesktop.policykit.exec.allow_gui">true</annotate>' "$policy"
expect "polkit action asks for administrator authentication" grep -q '<allow_active>auth_admin</allow_active>' "$policy"
if command -v xmllint >/dev/null; then
    expect "polkit action is well-formed XML" xmllint --noout "$policy"
fi

# The command line needs no display: the version from the stripped program's own version record.
version_out=$(env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/quorvane" --version 2>"$work/version.err")
expect "quorvane --version without a display ends with 0" test $? -eq 0
expect "quorvane --version prints the package's version: $version_out" \
    test "$(head -n1 <<<"$version_out")" = "Quorvane $version"
memassess_version=$(env -i PATH=/usr/bin:/bin "$root/usr/bin/quorvane-memassess" --version 2>&1)
expect "quorvane-memassess --version prints the package's version: $memassess_version" \
    test "$memassess_version" = "quorvane-memassess (Quorvane) $version"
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
expect "the metadata names the home page $homepage" grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo"
# The addresses in the metadata (home page, screenshot) are only looked up where they are real.
case "$homepage" in
*.example.com/* | *.example.com)
    say "The metadata's addresses are not checked over the net: the home page $homepage is a placeholder" \
        "(the build setting QUORVANE_HOMEPAGE, from debian/control's Homepage)"
    ;;
*) expect "appstreamcli reaches the metadata's addresses" appstreamcli validate "$metainfo" ;;
esac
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
    chmod -R a-w "$readonly_root/usr/$program_subdir"
    start_program "$work/readonly" "$readonly_root" -
fi

# Both stay up for at least 3 s and past the update check's first tick, which writes the
# settings file: by then the program is fully started, however loaded the machine is...
# The check's request loads the web module from beside the installed program: it shows in the
# process's mappings from then on.
cases=(writable readonly)
started() { compgen -G "$work/$1/home/config/QK/ServiceModules/*.ini" >/dev/null; }
module_loaded=()
for tick in $(seq 240); do
    sleep 0.25
    for i in "${!cases[@]}"; do
        if ! kill -0 "${pids[$i]}" 2>/dev/null; then
            fail "the ${cases[$i]} case ended on its own"
        fi
        grep -q "/usr/$program_subdir/quorvane-web.so\$" "/proc/${pids[$i]}/maps" 2>/dev/null && module_loaded[$i]=1
    done
    [ "$failures" -eq 0 ] || break
    if ((tick >= 12)) && started writable && started readonly && [ "${#module_loaded[@]}" -eq 2 ]; then
        break
    fi
done
# (Only when the cases ran their course: an earlier failure cuts them short.)
if [ "$failures" -eq 0 ]; then
    for i in "${!cases[@]}"; do
        expect "the ${cases[$i]} case loaded the web module from its program folder for the update check" \
            test -n "${module_loaded[$i]:-}"
    done
fi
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
expect "no probe file left in the writable program folder" test ! -e "$program_dir/chk.tmp"
expect "a writable program folder keeps the files beside the program" \
    test ! -e "$work/writable/home/data/DRELLIN"
expect "a read-only program folder sends the files to the XDG data folder" \
    test -d "$work/readonly/home/data/DRELLIN/Quorvane"
expect "no probe file in the read-only program folder" test ! -e "$readonly_root/usr/$program_subdir/chk.tmp"

if [ "$failures" -ne 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
fi
echo "The package builds twice to the same bytes, validates, installs and runs."
