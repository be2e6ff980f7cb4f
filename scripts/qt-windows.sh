#!/usr/bin/env bash
# Builds Qt for Windows (mingw-w64, posix threads) from Debian 13's source packages, once, into a
# cache folder outside the checkout, for the program's cross build (cmake --preset windows).
#
#   bash scripts/qt-windows.sh          build it unless the cache has it; print its folder
#   bash scripts/qt-windows.sh --where  print the folder it is (or would be) kept in, build nothing
#
# The folder holds host/ (moc, rcc, uic for this machine, from the same qtbase: Core alone) and
# mingw/ (the Windows libraries and plugins). Its name carries a key made of the sources' checksums,
# the tool chain's version and the options below, so that a change of any of them builds anew beside
# the old one, and a second run with nothing changed builds nothing. Remove the whole cache with
#   rm -rf "${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/qt-windows"
#
# The sources come through an apt configuration of this script's own (its own sources list, lists
# and archive folders under the cache): the system's apt sources stay as they are. The archive keeps
# only each package's newest Debian revision, but the upstream tarballs keep their names and
# checksums, which are pinned here; apt checks them against the archive's signed index as well.
set -euo pipefail

qt_version=6.8.2
# The upstream tarballs of Debian 13's qt6-base and qt6-svg.
qtbase_orig=qt6-base_${qt_version}+dfsg.orig.tar.xz
qtbase_sha256=e0dddfea4dabb8ae4ad9224d674bef21cd101a6a5126fe988e3af69b251260b8
qtsvg_orig=qt6-svg_${qt_version}.orig.tar.xz
qtsvg_sha256=aa2579f21ca66d19cbcf31d87e9067e07932635d36869c8239d4decd0a9dc1fa
# Debian 12's mingw-w64 10 lacks parts of UI Automation that the windows platform's accessibility
# (screen readers) needs; mingw-w64 12's four headers (from Debian 13's mingw-w64-common) go first
# on Qt's include path.
uia_headers=(
    d4eff3af6251c734eceae765f00e8e5ae0a1ffd54386335e35b5e89c9bc69a38:uiautomation.h
    a6bb47e4caf6f28eea17368467bb3567295872d8dc7806c206bc7a420594bc57:uiautomationclient.h
    ef8c9cb9fbbaea2587bc5e62a7960667e61215f8b3902d411fb36e6b811077d9:uiautomationcore.h
    204f1d07a2dd623221003673e610035f2f18d35316f93ffa7ee4bb6117a6d36c:uiautomationcoreapi.h
)
mingw=x86_64-w64-mingw32

# Only what the program and its tests link, the windows and offscreen platforms, the styles, SVG and
# TLS through Windows' own schannel. Every third-party library is Qt's bundled one: the cross tool
# chain's zlib would otherwise be picked up, and its DLL would have to ship.
common_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_GENERATE_SBOM=OFF
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF -DFEATURE_qmake=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
host_options=(
    # moc, rcc and uic need Core alone.
    -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF
)
mingw_options=(
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    # gcc 12 for mingw crashes on -fstack-clash-protection, and -fstack-protector-strong does not
    # link there.
    -DFEATURE_stack_clash_protection=OFF -DFEATURE_stack_protector=OFF
    # Direct2D stays on while DirectWrite (the fonts) is on.
    -DFEATURE_directwrite=ON -DFEATURE_direct2d=ON
    # The offscreen platform (the tests) draws its text with FreeType.
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    # Debian strips the wintab sources from its tarball: no tablet events.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF
)

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/qt-windows
compiler=$mingw-g++-posix
say() { printf '==> %s\n' "$*" >&2; }

tool_chain_version() {
    if command -v "$compiler" >/dev/null; then
        "$compiler" --version | head -n1
    else
        echo "no $compiler"
    fi
}

# The key: whatever changes what gets built. The script's recipe version goes in too, for changes
# made below the options.
recipe=1
key=$(
    {
        echo "recipe $recipe qt $qt_version"
        echo "$qtbase_sha256 $qtsvg_sha256 ${uia_headers[*]}"
        echo "${common_options[*]}"
        echo "${host_options[*]}"
        echo "${mingw_options[*]}"
        tool_chain_version
        cmake --version | head -n1
    } | sha256sum | cut -c1-16
)
prefix=$cache_root/$qt_version-$key

if [ "${1:-}" = --where ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
if ! flock -n 9; then
    say "Waiting for another build of Qt for Windows to finish"
    flock 9
fi

if [ -f "$prefix/.complete" ]; then
    say "Qt $qt_version for Windows is in the cache: $prefix"
    echo "$prefix"
    exit 0
fi

jobs=$(nproc)
sources=$cache_root/sources
apt_dir=$cache_root/apt
build=$cache_root/build-$key
rm -rf "$build"
mkdir -p "$sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" \
    "$apt_dir/preferences.d" "$build"

# apt, with nothing of the system's sources: Debian 13's source and binary indexes alone.
cat >"$apt_dir/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main
EOF
apt_options=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/parts"
    -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Debug::NoLocking=1
    -o Acquire::Languages=none
    # As root, apt would download as its _apt user, who cannot write into root's home.
    -o APT::Sandbox::User="$(id -un)"
)

check_sha256() { # check_sha256 <file> <sha256>
    local actual
    actual=$(sha256sum "$1" | cut -d' ' -f1)
    if [ "$actual" != "$2" ]; then
        echo "$1: checksum $actual, expected $2" >&2
        return 1
    fi
}

if [ -f "$sources/$qtbase_orig" ] && [ -f "$sources/$qtsvg_orig" ] && [ -f "$sources/uia/.complete" ] &&
    check_sha256 "$sources/$qtbase_orig" "$qtbase_sha256" &&
    check_sha256 "$sources/$qtsvg_orig" "$qtsvg_sha256"; then
    say "Qt's sources are downloaded already"
else
    say "Downloading Qt $qt_version's sources from Debian 13 (into $sources)"
    apt-get "${apt_options[@]}" update >&2
    (cd "$sources" && apt-get "${apt_options[@]}" source --download-only qt6-base qt6-svg >&2)
    (cd "$sources" && apt-get "${apt_options[@]}" download mingw-w64-common >&2)
    rm -rf "$sources/uia"
    mkdir -p "$sources/uia"
    dpkg-deb --fsys-tarfile "$sources"/mingw-w64-common_*_all.deb |
        tar -x -C "$sources/uia" --strip-components=5 --wildcards './usr/share/mingw-w64/include/uiautomation*.h'
    for entry in "${uia_headers[@]}"; do
        check_sha256 "$sources/uia/${entry#*:}" "${entry%%:*}"
    done
    touch "$sources/uia/.complete"
    check_sha256 "$sources/$qtbase_orig" "$qtbase_sha256"
    check_sha256 "$sources/$qtsvg_orig" "$qtsvg_sha256"
fi
for entry in "${uia_headers[@]}"; do
    check_sha256 "$sources/uia/${entry#*:}" "${entry%%:*}"
done

say "Unpacking the sources (into $build)"
tar -xf "$sources/$qtbase_orig" -C "$build"
tar -xf "$sources/$qtsvg_orig" -C "$build"
qtbase=$build/qtbase-everywhere-src-$qt_version
qtsvg=$build/qtsvg-everywhere-src-$qt_version

rm -rf "$prefix"
mkdir -p "$prefix"
# Kept beside the libraries: Qt's own qt.toolchain.cmake loads it.
cat >"$prefix/mingw-toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $mingw-gcc-posix)
set(CMAKE_CXX_COMPILER $mingw-g++-posix)
set(CMAKE_RC_COMPILER $mingw-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$mingw $prefix/mingw)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT "-I$sources/uia")
set(CMAKE_CXX_FLAGS_INIT "-I$sources/uia")
EOF

started=$(date +%s)
say "Building Qt's host tools ($jobs jobs)"
cmake -S "$qtbase" -B "$build/host" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix/host" \
    "${common_options[@]}" "${host_options[@]}" >&2
cmake --build "$build/host" --parallel "$jobs" >&2
cmake --install "$build/host" >&2

say "Building Qt's Windows libraries ($jobs jobs)"
cmake -S "$qtbase" -B "$build/mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" \
    -DQT_HOST_PATH="$prefix/host" -DCMAKE_INSTALL_PREFIX="$prefix/mingw" \
    "${common_options[@]}" "${mingw_options[@]}" >&2
cmake --build "$build/mingw" --parallel "$jobs" >&2
cmake --install "$build/mingw" >&2

say "Building Qt SVG for Windows"
cmake -S "$qtsvg" -B "$build/svg" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_GENERATE_SBOM=OFF >&2
cmake --build "$build/svg" --parallel "$jobs" >&2
cmake --install "$build/svg" >&2

rm -rf "$build"
touch "$prefix/.complete"
say "Built Qt $qt_version for Windows in $(($(date +%s) - started)) s: $prefix"
echo "$prefix"
