#!/usr/bin/env bash
# Builds the Debian source and binary packages (debian/) as a build daemon does: in a clean Debian 12
# root of their own, made afresh by mmdebstrap (its "buildd" variant: the essential packages and
# build-essential) with the source package's Build-Depends and nothing else, so that a package this
# machine happens to have cannot hide a gap in Build-Depends. Making the root takes about half a
# minute and 1 GB from the archive; it is removed afterwards.
#
#   bash scripts/debian-package.sh <output folder> [<mirror>]
#
# The source is the working tree's files that git tracks or would track (untracked files that are
# not ignored are included, so that a change can be packaged before it is committed). The packages
# (.dsc, .tar.xz, .deb, -dbgsym .deb, .buildinfo, .changes) land in <output folder>. Needs root:
# the root is made and entered with chroot.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:?usage: $0 <output folder> [<mirror>]}")
mirror=${2:-${QUORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}}
say() { printf '==> %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: making and entering the clean root needs root" >&2
    exit 2
fi

# The version from the changelog's first line: "quorvane (1.6.0) unstable; ...".
version=$(sed -n '1s/^quorvane (\([^)]*\)).*/\1/p' "$here/debian/changelog")
# Build-Depends, one name a line: versions and the list's commas dropped; debhelper-compat is a
# virtual package of debhelper's.
build_depends=$(awk '/^Build-Depends:/ { listing = 1; next } listing && /^[^ #]/ { listing = 0 }
                     listing && /^ / { print }' "$here/debian/control" |
    sed 's/^ *//; s/ *(.*//; s/[ ,]*$//; s/^debhelper-compat$/debhelper/' | paste -sd, -)

mkdir -p "$out"
root=$(mktemp -d "$out/root.XXXXXX")
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"
    done
    rm -rf "$root"
}
trap cleanup EXIT

say "Making a clean Debian 12 build root with the Build-Depends: $build_depends"
start=$(date +%s)
mmdebstrap --quiet --variant=buildd --include="$build_depends" bookworm "$root" "$mirror"
say "Made in $(($(date +%s) - start)) s"

source_dir=/build/quorvane-$version
mkdir -p "$root$source_dir"
if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$here" ls-files -z --cached --others --exclude-standard |
        (cd "$here" && tar --null --no-recursion -cf - -T -) | tar -C "$root$source_dir" -xf -
else
    tar -C "$here" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$root$source_dir" -xf -
fi
mount -t proc proc "$root/proc"
mounted+=("$root/proc")

say "dpkg-buildpackage in the clean root"
start=$(date +%s)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent LANG=C.UTF-8 \
    sh -c "cd $source_dir && dpkg-buildpackage --unsigned-source --unsigned-changes"
say "Built in $(($(date +%s) - start)) s"

rm -f "$out"/quorvane_* "$out"/quorvane-dbgsym_*
cp "$root"/build/quorvane_* "$root"/build/quorvane-dbgsym_* "$out"/
say "Built:"
ls -1 "$out"/quorvane_* "$out"/quorvane-dbgsym_*
