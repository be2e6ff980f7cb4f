#!/usr/bin/env bash
# Builds the Debian package the way the README tells a packager to, in a fresh Debian 12: a minbase
# root made by debootstrap, nothing else installed, the commit at HEAD cloned into it and
# `bash scripts/setup.sh package` run inside it as root. Then lintian (pedantic, with its notes) and
# hardening-check look at the package from this machine. Takes a long while (the whole tool chain
# and Qt are installed, the program is built without ccache), so it is not part of the CTest run.
#
#   sudo bash tests/install/fresh_debian.sh [<folder>] [<mirror>]
#
# The root is made in <folder>/root (default: a new folder under /var/tmp) and kept afterwards for
# a look inside; a root already there is used as it is, so it must be fresh. Needs debootstrap, and
# lintian and devscripts (hardening-check) for the checks afterwards.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=${1:-$(mktemp -d /var/tmp/quorvane-fresh.XXXXXX)}
mirror=${2:-http://deb.debian.org/debian}
root=$folder/root
say() { printf '==> %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: debootstrap and chroot need root" >&2
    exit 2
fi
if [ ! -x "$root/bin/bash" ]; then
    say "Making a minbase Debian 12 root in $root"
    debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" || umount -l "${mounted[$i]}"
    done
}
trap cleanup EXIT
mount_in_root() { # mount_in_root <mount arguments...> <target inside the root>
    local target=$root${*: -1}
    mount "${@:1:$#-1}" "$target"
    mounted+=("$target")
}
mount_in_root -t proc proc /proc
mount_in_root -t sysfs sysfs /sys
mount_in_root --bind /dev /dev
mount_in_root --bind /dev/pts /dev/pts
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# The committed tree, as a packager clones it; the working tree's changes are not in it.
commit=$(git -C "$here" rev-parse HEAD)
rm -rf "$root/src/quorvane"
git clone --quiet --no-hardlinks "$here" "$root/src/quorvane"
git -C "$root/src/quorvane" checkout --quiet --detach "$commit"

say "Running the README's package command in the fresh root (commit ${commit:0:12})"
start=$(date +%s)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -c 'cd /src/quorvane && bash scripts/setup.sh package'
say "Built in $(($(date +%s) - start)) s"

# The README's test command, as a newcomer runs it: cloned into root's home, which only root may
# enter (mode 0700, as Debian makes it), so that whatever a test hands to an unprivileged user
# must lie outside the clone.
rm -rf "$root/root/quorvane"
git clone --quiet --no-hardlinks "$here" "$root/root/quorvane"
git -C "$root/root/quorvane" checkout --quiet --detach "$commit"
chmod 700 "$root/root"
say "Running the README's test command in /root/quorvane, inside the chroot"
start=$(date +%s)
test_status=0
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -c 'cd /root/quorvane && bash scripts/setup.sh test' || test_status=$?
say "Tested in $(($(date +%s) - start)) s (status $test_status)"

debs=("$root"/src/quorvane/build/quorvane_*.deb)
deb=${debs[0]}
say "Package: $deb"
say "lintian --pedantic -I"
lintian --pedantic -I --tag-display-limit 0 "$deb" || true
unpacked=$folder/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
# As the package test does it: without control flow protection where the root's C library start
# files lack it (Debian 12), and without the fortify check for quorvane, in which the compiler left
# no checked call for hardening-check to find.
say "hardening-check"
cf_options=()
readelf -n "$root$(chroot "$root" g++ -print-file-name=Scrt1.o)" 2>/dev/null |
    grep -q 'x86 feature: IBT, SHSTK' || cf_options=(--nocfprotection)
status=0
hardening-check "${cf_options[@]}" --nofortify "$unpacked/usr/lib/quorvane/quorvane" || status=1
hardening-check "${cf_options[@]}" "$unpacked/usr/lib/quorvane/memassess" || status=1
say "sha256sum"
sha256sum "$deb"
[ "$test_status" -eq 0 ] || status=1
exit "$status"
