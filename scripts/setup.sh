#!/usr/bin/env bash
# Sets up everything Quorvane needs on Debian 12, builds it, then runs it or its tests.
#
#   bash scripts/setup.sh run     install what is missing, build, start the program
#   bash scripts/setup.sh test    install what is missing, build, run every test (the Windows
#                                 platform layer too: cross-built, run under Wine), then fuzz
#                                 each parser for 20 s
#   bash scripts/setup.sh build   install what is missing, build
#   bash scripts/setup.sh package install what is missing, build, make the Debian package in build/
#
# Works as root on a fresh machine (or as a user with sudo). A second run installs nothing and only
# rebuilds what changed.
set -euo pipefail

mode=${1:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

say() { printf '==> %s\n' "$*"; }

packages=(
    # tool chain
    g++ cmake ninja-build pkg-config binutils
    # libraries
    qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev libcurl4-openssl-dev libpcre2-dev
    # the Tahoma face the windows are laid out for
    fonts-wine
    # tests: GoogleTest, a test CA for the HTTPS service, a display for screenshots
    libgtest-dev openssl ca-certificates xvfb xauth
    # the package test: validating the desktop entry and the AppStream metadata
    desktop-file-utils appstream
    # the Windows platform layer: cross-built with mingw-w64 (posix threads), tested under Wine
    g++-mingw-w64-x86-64-posix wine wine64
    # the fuzz targets: libFuzzer and the sanitizers come with clang
    clang-14 libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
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

if [ ! -f build/build.ninja ]; then
    say "Configuring (build/)"
    cmake --preset default
fi
say "Building"
cmake --build --preset default

# The Windows side of the platform layer and its tests, cross-built into build-windows/.
build_windows() {
    if [ ! -f build-windows/build.ninja ]; then
        say "Configuring the Windows platform layer (build-windows/)"
        cmake --preset windows
    fi
    say "Building the Windows platform layer"
    cmake --build --preset windows
}

case "$mode" in
build)
    say "Built: build/bin/quorvane"
    ;;
run)
    say "Starting build/bin/quorvane"
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        say "No display found: starting on a virtual X display (Xvfb)"
        exec xvfb-run -a build/bin/quorvane
    fi
    exec build/bin/quorvane
    ;;
package)
    say "Making the Debian package"
    (cd build && cpack)
    say "Built: $(ls build/quorvane_*.deb)"
    ;;
test)
    build_windows
    say "Running the tests"
    status=0
    ctest --preset default || status=$?
    say "Running the Windows platform tests under Wine"
    ctest --preset windows || status=$?
    if command -v clang++-14 >/dev/null; then
        say "Fuzzing each parser for 20 s (build-fuzz/)"
        bash fuzz/run.sh -max_total_time=20 || status=$?
    fi
    exit "$status"
    ;;
*)
    echo "usage: $0 [run|test|build|package]" >&2
    exit 2
    ;;
esac
