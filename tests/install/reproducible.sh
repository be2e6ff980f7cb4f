#!/usr/bin/env bash
# Builds the Debian package of one commit twice, in two folders of different depth, one build after
# the other (so at two different times), and compares the two packages byte for byte. Each build is
# configured afresh and builds only what the package holds (no tests, no perf programs), without
# ccache, so that every file is really compiled twice. On a difference, diffoscope (when installed)
# says where it lies.
#
#   bash tests/install/reproducible.sh [<repository> [<commit>]]
#
# The repository defaults to this one and the commit to its HEAD (the working tree's changes are
# not built). Ends with 0 when the packages are identical, 1 when not, 2 when a build failed.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
repository=${1:-$here}
commit=$(git -C "$repository" rev-parse "${2:-HEAD}") || exit 2
work=$(mktemp -d /tmp/quorvane-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
say() { printf '==> %s\n' "$*"; }

# Without the caller's compiler launcher and time stamp: the commit's time is the package's.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER SOURCE_DATE_EPOCH
export CCACHE_DISABLE=1

build() { # build <source folder>: clones, configures, builds and packages into <source>/build
    local source=$1
    mkdir -p "$(dirname "$source")"
    git clone --quiet --no-hardlinks "$repository" "$source" &&
        git -C "$source" checkout --quiet --detach "$commit" &&
        cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_PERF=OFF >"$source.log" 2>&1 &&
        cmake --build "$source/build" >>"$source.log" 2>&1 &&
        (cd "$source/build" && cpack) >>"$source.log" 2>&1 || {
        cat "$source.log"
        return 1
    }
}

first=$work/one/quorvane
second=$work/two/a/longer/path/quorvane
for source in "$first" "$second"; do
    say "Building ${commit:0:12} in $source ($(date -u +%T))"
    build "$source" || {
        echo "FAIL: the build in $source failed"
        exit 2
    }
done

debs=("$first"/build/quorvane_*.deb "$second"/build/quorvane_*.deb)
if [ "${#debs[@]}" -ne 2 ] || [ ! -f "${debs[0]}" ] || [ ! -f "${debs[1]}" ]; then
    echo "FAIL: expected one package from each build: ${debs[*]}"
    exit 2
fi
if cmp -s "${debs[0]}" "${debs[1]}"; then
    say "Identical: $(sha256sum "${debs[0]}" | cut -d' ' -f1)  $(basename "${debs[0]}")"
    exit 0
fi
echo "FAIL: the two packages of ${commit:0:12} differ"
if command -v diffoscope >/dev/null; then
    diffoscope --no-progress --max-report-size 200000 "${debs[0]}" "${debs[1]}"
else
    cmp -l "${debs[0]}" "${debs[1]}" | head -20
fi
exit 1
