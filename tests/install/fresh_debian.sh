#!/usr/bin/env bash
# The README's commands on a fresh Debian 12, as a newcomer and a packager run them: a minbase root
# made by mmdebstrap (as debootstrap makes one), nothing else installed, the commit at HEAD cloned
# into it, and as root inside it:
#   1. `bash scripts/setup.sh package` in /src/quorvane, which builds the source and binary packages
#      in a clean root of their own; lintian (pedantic, with its notes) and hardening-check then
#      look at them from this machine;
#   2. the package installed with apt, the program started as root (offscreen) until it has written
#      its settings, and the package purged: nothing of it may be left, and root's files are in
#      root's data folder;
#   3. the README's test command, `bash scripts/setup.sh test`, in a clone in /root (mode 0700, as
#      Debian makes it), so that whatever a test hands to an unprivileged user must lie outside it.
# Takes a long while (the whole tool chain, Qt and every test tool are installed, everything is
# built and tested), so it is not part of the CTest run.
#
#   bash tests/install/fresh_debian.sh [<folder>] [<mirror>]      (as root)
#
# The root is made in <folder>/root (default: a new folder under /var/tmp) and kept afterwards for a
# look inside; a root already there is used as it is, so it must be fresh. Needs mmdebstrap, and
# lintian and devscripts (hardening-check) for the checks afterwards.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=${1:-$(mktemp -d /var/tmp/quorvane-fresh.XXXXXX)}
mirror=${2:-http://deb.debian.org/debian}
root=$folder/root
say() { printf '==> %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: making and entering the root needs root" >&2
    exit 2
fi
if [ ! -x "$root/bin/bash" ]; then
    say "Making a minbase Debian 12 root in $root"
    mmdebstrap --quiet --variant=minbase bookworm "$root" "$mirror"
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
# The bind of /dev leaves out the system's /dev/shm, a mount of its own: the root gets one, for the
# POSIX semaphores that faketime (reprotest's time variation) needs.
mount_in_root -t tmpfs -o mode=1777,nosuid,nodev tmpfs /dev/shm
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { # in_root <command>: a login-like shell as root inside the root
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 bash -c "$1"
}

# The committed tree, as a packager clones it; the working tree's changes are not in it.
commit=$(git -C "$here" rev-parse HEAD)
clone() { # clone <folder inside the root>
    rm -rf "$root$1"
    git clone --quiet --no-hardlinks "$here" "$root$1"
    git -C "$root$1" checkout --quiet --detach "$commit"
}
status=0

# --- 1. The packages ---------------------------------------------------------------------------
clone /src/quorvane
say "Running the README's package command in the fresh root (commit ${commit:0:12})"
start=$(date +%s)
in_root 'cd /src/quorvane && bash scripts/setup.sh package'
say "Built in $(($(date +%s) - start)) s"
out=$root/src/quorvane/build-deb
debs=("$out"/quorvane_*.deb)
deb=${debs[0]}
say "lintian --pedantic -I"
lintian --pedantic -I --tag-display-limit 0 "$out"/quorvane_*.dsc "$out"/*.deb || status=1
unpacked=$folder/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
# As the package test does it: without control flow protection where the C library's start files
# lack it (Debian 12's; the clean root the package was built in is gone, and this machine has the
# same ones), and without the fortify check for quorvane, in which the compiler may leave no
# checked call for hardening-check to find.
say "hardening-check"
cf_options=()
readelf -n "$(g++ -print-file-name=Scrt1.o)" 2>/dev/null |
    grep -q 'x86 feature: IBT, SHSTK' || cf_options=(--nocfprotection)
hardening-check "${cf_options[@]}" --nofortify "$unpacked"/usr/libexec/quorvane/quorvane || status=1
hardening-check "${cf_options[@]}" "$unpacked"/usr/libexec/quorvane/memassess || status=1
say "sha256sum"
sha256sum "$out"/*.deb "$out"/*.dsc

# --- 2. Installed, run as root, purged --------------------------------------------------------
say "Installing the package, starting it as root, purging it"
cp "$deb" "$root/tmp/"
in_root "apt-get install -y --no-install-recommends /tmp/$(basename "$deb") >/dev/null"
in_root 'export QT_QPA_PLATFORM=offscreen QUORVANE_WEB_HOST=127.0.0.1:9
    quorvane & pid=$!
    for i in $(seq 120); do [ -n "$(ls /root/.config/QK/ServiceModules/*.ini 2>/dev/null)" ] && break; sleep 0.25; done
    sleep 1; kill -TERM $pid; wait $pid' || {
    echo "FAIL: the installed program did not start and end cleanly as root"
    status=1
}
in_root 'apt-get purge -y quorvane >/dev/null'
for left in /usr/libexec/quorvane /usr/share/quorvane /usr/share/doc/quorvane /usr/bin/quorvane; do
    if [ -e "$root$left" ] || [ -L "$root$left" ]; then
        echo "FAIL: the purge left $left"
        status=1
    fi
done
if [ ! -d "$root/root/.local/share/DRELLIN/Quorvane" ]; then
    echo "FAIL: root's run kept no data folder of its own in /root/.local/share/DRELLIN/Quorvane"
    status=1
fi

# --- 3. The README's test command from /root --------------------------------------------------
clone /root/quorvane
chmod 700 "$root/root"
say "Running the README's test command in /root/quorvane, inside the chroot"
start=$(date +%s)
in_root 'cd /root/quorvane && bash scripts/setup.sh test' || status=1
say "Tested in $(($(date +%s) - start)) s (status so far $status)"
exit "$status"
