#!/bin/sh
# Meets the project the way a new user does: a minimal Debian 12 made with
# debootstrap, nothing added but make, the project cloned, then the README's
# two commands, `make test` and `make run`. Run as root before landing a
# change to the set-up (the Makefile's PACKAGES list).
#
#   tools/check_fresh_debian.sh [REV] [DIR]
#
# REV is the commit to check (default HEAD of this clone), DIR the folder the
# system is made in (default /var/tmp/orvn-fresh-debian; made anew each run).
# MIRROR may name another Debian mirror. Its log is DIR.log.
set -eu

rev=${1:-HEAD}
root=${2:-/var/tmp/orvn-fresh-debian}
mirror=${MIRROR:-http://deb.debian.org/debian}
src=$(cd "$(dirname "$0")/.." && pwd)

[ "$(id -u)" = 0 ] || { echo "must run as root (debootstrap and chroot)"; exit 2; }
commit=$(git -C "$src" rev-parse --verify "$rev^{commit}")

# Every mount below lives in a private mount namespace of this script and
# ends with it, so nothing is left mounted on the machine.
if [ -z "${ORVN_FRESH_NS:-}" ]; then
  exec unshare --mount --propagation private env ORVN_FRESH_NS=1 sh "$0" "$@"
fi

step() { echo; echo "== $(date -u +%H:%M:%S) $*"; }

command -v debootstrap >/dev/null || {
  step "installing debootstrap on this machine"
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y debootstrap
}

rm -rf --one-file-system "$root"

step "debootstrap --variant=minbase bookworm $root"
debootstrap --variant=minbase bookworm "$root" "$mirror"

cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"

in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 sh -c "$1"; }

step "apt-get install make (the README's one prerequisite)"
in_root "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y make"

step "cloning $commit into /root/orvn"
git clone -q --no-hardlinks "$src" "$root/root/orvn"
git -C "$root/root/orvn" checkout -q "$commit"

step "make test"
start=$(date +%s)
in_root "cd /root/orvn && make test"
echo "make test passed in $(( $(date +%s) - start )) s (set-up, build and tests)"

# `make run` builds the release program and starts it on the user's display.
# Here the display is a private Xvfb: the run passes when the window shows.
step "make run"
in_root "cd /root/orvn && make release >/dev/null && printf 'hello\n' >/tmp/hello.txt && \
  xvfb-run -a sh -c '
    make run FILE=/tmp/hello.txt >/tmp/run.log 2>&1 &
    pid=\$!
    w=\$(timeout 60 xdotool search --sync --onlyvisible --class orvn | head -n1)
    kill \$pid 2>/dev/null   # the editor ends with its X server
    [ -n \"\$w\" ] || { cat /tmp/run.log; echo \"make run: no window\"; exit 1; }
    echo \"make run: window \$w shows\"'"

step "a fresh Debian 12 passes make test and make run"
