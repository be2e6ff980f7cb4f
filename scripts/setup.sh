#!/usr/bin/env bash
# Sets up what Quorvane needs on Debian 12, builds it, then runs it or its tests.
#
#   bash scripts/setup.sh run     install what building and running need, build the program alone,
#                                 start it
#   bash scripts/setup.sh build   the same, without starting it
#   bash scripts/setup.sh test    install everything, build everything, run every test (the Windows
#                                 program too: Qt for Windows built once into a cache, the program
#                                 cross-built, its tests run under Wine), then fuzz each parser
#                                 for 20 s
#   bash scripts/setup.sh package make the Debian source and binary packages (debian/) in a clean
#                                 Debian 12 root of their own, into build-deb/ (needs root)
#   bash scripts/setup.sh packages <mode>
#                                 print the packages that mode installs, one a line, and install
#                                 nothing (the package test checks its tools against them)
#
# Works as root on a fresh machine (or as a user with sudo). Packages are checked by their real
# names, so a second run calls no apt-get and only rebuilds what changed.
set -euo pipefail

mode=${1:-build}
list_only=false
if [ "$mode" = packages ]; then
    list_only=true
    mode=${2:-build}
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

say() { printf '==> %s\n' "$*"; }

# Building the program, and running it.
build_packages=(
    # tool chain
    g++ cmake ninja-build pkg-config binutils
    # libraries (qt6-svg-dev is the real package behind the name libqt6svg6-dev)
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    # libsystemd for the machine's identifier, libelf for the program's version record
    libsystemd-dev libelf-dev
    # dpkg-buildflags: Debian's hardening flags for the build
    dpkg-dev
)
run_packages=(
    # Qt's platform plugins, the Tahoma face the windows are laid out for, the desktop's opener
    # for links; Qt's own translations, so that its file dialogs speak the chosen language
    qt6-qpa-plugins fonts-wine xdg-utils qt6-translations-l10n
)
# A virtual display, for starting the program where there is no display.
display_packages=(xvfb xauth)
# Building the Debian package: mmdebstrap makes the clean root it is built in (the root gets the
# source package's Build-Depends, and nothing of this machine's), git lists the files of the source.
package_packages=(mmdebstrap git)
# Everything the tests need on top of the above.
test_packages=(
    # GoogleTest, openssl for the HTTPS service's test certificates (made at build time),
    # clang-format for the style test
    libgtest-dev openssl ca-certificates clang-format
    # the package test: build-essential and debhelper to build the package here (dpkg-buildpackage
    # refuses to build without build-essential, which Build-Depends never names), the desktop
    # entry, the AppStream metadata, lintian, hardening-check (in devscripts), Debian's test of
    # reproducible builds with the tools of its variations (faketime, every locale), diffoscope to
    # explain two builds that differ
    build-essential debhelper desktop-file-utils appstream lintian devscripts reprotest faketime locales-all diffoscope-minimal
    # the assessment's references: mbw in its test; likwid-bench, mbw and sysbench in perf/
    mbw likwid sysbench
    # the Windows program: cross-built with mingw-w64 (posix threads) against Qt for Windows, which
    # scripts/qt-windows.sh builds from Debian 13's sources (fetched with apt-get, unpacked with
    # xz), tested under Wine; its installer made with wixl
    g++-mingw-w64-x86-64-posix wine wine64 xz-utils wixl
    # the Windows program driven under Wine on Xvfb, and pictures of its windows (xdotool; xwd,
    # xwdtopnm and pnmtopng)
    xdotool x11-apps netpbm
    # the fuzz targets: libFuzzer and the sanitizers come with clang
    clang-14 libclang-rt-14-dev
    # the screen reader's path: the AT-SPI bus and its Python client, a D-Bus session, a window
    # manager on the virtual display
    at-spi2-core python3-pyatspi dbus-daemon openbox
    # perf/startup watches the X display for the program's window
    libxcb1-dev
    # the update notice under a headless Wayland compositor, with Qt's Wayland plugin
    weston qt6-wayland
    # a disk slow to sync, for programs started at the same moment: strace delays their fsyncs
    strace
    # reprotest's user variation hands the second build to another user with sudo
    sudo
)

has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

case "$mode" in
run)
    packages=("${build_packages[@]}" "${run_packages[@]}")
    has_display || packages+=("${display_packages[@]}")
    ;;
build) packages=("${build_packages[@]}" "${run_packages[@]}") ;;
package) packages=("${package_packages[@]}") ;;
test)
    packages=("${build_packages[@]}" "${run_packages[@]}" "${display_packages[@]}"
        "${package_packages[@]}" "${test_packages[@]}")
    ;;
*)
    echo "usage: $0 [run|build|test|package] | $0 packages <mode>" >&2
    exit 2
    ;;
esac

if $list_only; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    say "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
else
    say "All needed packages are installed"
fi

# Configures build/ when it is missing: for the program alone (OFF: no tests, no perf programs) or
# for everything (ON). A build/ made for the program alone is configured again for everything when
# the tests need it; one made for everything serves the program as it is.
configure() { # configure ON|OFF
    local everything=$1
    if [ ! -f build/build.ninja ] ||
        { [ "$everything" = ON ] && ! grep -qx 'BUILD_TESTING:BOOL=ON' build/CMakeCache.txt; }; then
        say "Configuring (build/)"
        cmake --preset default -DBUILD_TESTING="$everything" -DQUORVANE_BUILD_PERF="$everything"
    fi
}

case "$mode" in
build | run)
    configure OFF
    say "Building the program"
    cmake --build --preset default --target quorvane_program
    say "Built: build/bin/quorvane"
    [ "$mode" = run ] || exit 0
    if has_display; then
        say "Starting build/bin/quorvane"
        exec build/bin/quorvane
    fi
    say "No display found: starting on a virtual X display (Xvfb)."
    say "Nothing shows that display: to see the window, run this from a desktop session (or over"
    say "ssh -X). Stop the program and its virtual display with Ctrl+C."
    exec xvfb-run -a build/bin/quorvane
    ;;
package)
    bash scripts/debian-package.sh build-deb
    ;;
test)
    configure ON
    say "Building"
    cmake --build --preset default
    say "Qt for Windows (built once, then taken from its cache)"
    qt_windows=$(bash scripts/qt-windows.sh)
    if [ ! -f build-windows/build.ninja ] ||
        ! grep -qx "QUORVANE_QT_WINDOWS:PATH=$qt_windows" build-windows/CMakeCache.txt; then
        say "Configuring the Windows program (build-windows/)"
        rm -f build-windows/CMakeCache.txt
        cmake --preset windows -DQUORVANE_QT_WINDOWS="$qt_windows"
    fi
    say "Building the Windows program, its tests and its installer"
    cmake --build --preset windows
    say "Running the tests"
    status=0
    ctest --preset default | tee build/ctest.log || status=$?
    say "Running the Windows tests under Wine"
    ctest --preset windows | tee build-windows/ctest.log || status=$?
    # How many ran on each system; CTest's summary line ends "... out of <n>".
    ran() { sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -n1; }
    say "Tests run: $(ran build/ctest.log) on Linux, $(ran build-windows/ctest.log) on Windows (under Wine)"
    if command -v clang++-14 >/dev/null; then
        say "Fuzzing each parser for 20 s (build-fuzz/)"
        bash fuzz/run.sh -max_total_time=20 || status=$?
    fi
    exit "$status"
    ;;
esac
