#!/usr/bin/env bash
# Runs the README's test command and the package test on another Debian release than this
# machine's: in a fresh root made by debootstrap from Debian's own packages, entered with
# chroot, /proc, /sys and /dev bound in. The package test there builds the packages with
# dpkg-buildpackage, checks them with lintian and runs their autopkgtest; then the arm64
# packages are built across in the root and run there under qemu (scripts/arm64-package.sh). It tests the commit checked out (HEAD), not changes
# that are not committed. Needs root (debootstrap, mounts, chroot), as in CI.
#
#   sudo scripts/test-debian-root.sh [SUITE [COMMAND]]     SUITE: trixie (Debian 13) by default
#
# COMMAND (run from /src, after scripts/install-deps.sh) takes the place of the tests and the
# arm64 packages: scripts/test-arm64.sh, say.
#
# The root is made under /var/tmp and taken away again, also when a test fails;
# RARIZOZ_KEEP_ROOT=1 keeps it for a look (the script then says where it is).
set -euo pipefail
cd "$(dirname "$0")/.."

suite=${1:-trixie}
command=${2:-}
mirror=${RARIZOZ_DEBIAN_MIRROR:-http://deb.debian.org/debian}
case "$suite" in
    bookworm) release="Debian 12 (bookworm)" ;;
    trixie) release="Debian 13 (trixie)" ;;
    *) release="Debian $suite" ;;
esac

say() {
    echo "== [$release] $*"
}

if [ "$(id -u)" -ne 0 ]; then
    echo "test-debian-root: needs root for debootstrap, the mounts and chroot:" \
        "sudo $0 $suite" >&2
    exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

root=$(mktemp -d "/var/tmp/rarizoz-$suite-root.XXXXXX")
# It becomes /: every user must be able to enter it (a test runs as nobody).
chmod 755 "$root"

cleanup() {
    local status=$?
    # Everything bound in goes first; the removal never crosses into a mount that is left.
    umount -R "$root" 2>/dev/null || umount -R -l "$root" 2>/dev/null || true
    if [ "${RARIZOZ_KEEP_ROOT:-}" = "1" ]; then
        say "the root is kept in $root"
    else
        rm -rf --one-file-system "$root"
    fi
    if [ $status -ne 0 ]; then
        echo "test-debian-root: FAILED on $release (exit status $status); its log is above" >&2
    fi
    exit $status
}
trap cleanup EXIT

# Seconds since the phase began, for the phase's closing line.
phase_start=0
begin() {
    phase_start=$(date +%s)
    say "$1"
}
done_after() {
    say "$1 took $(($(date +%s) - phase_start)) s"
}

begin "debootstrap --variant=minbase $suite into $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    cat "$root.debootstrap.log" >&2
    rm -f "$root.debootstrap.log"
    exit 1
}
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
done_after "debootstrap"

# The root is a mount point of its own, so that a private mount namespace can be made inside
# it (the udev rule's test does); nothing mounted inside propagates back to this machine.
mount --bind "$root" "$root"
mount --make-rslave "$root"
for fs in proc sys dev; do
    mount --rbind "/$fs" "$root/$fs"
    mount --make-rslave "$root/$fs"
done

begin "the commit under test into /src"
mkdir -p "$root/src"
git archive --format=tar HEAD | tar -x -C "$root/src"
done_after "copying the source"

# A clean environment: nothing of this machine's (CI=true included) reaches the tests, and no
# locale at all (no LANG, no LC_*), as a fresh machine has none.
in_root() {
    chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM="${TERM:-dumb}" \
        ${http_proxy:+http_proxy="$http_proxy"} ${https_proxy:+https_proxy="$https_proxy"} \
        /bin/bash -c "cd /src && $1"
}

begin "scripts/install-deps.sh"
in_root "scripts/install-deps.sh"
done_after "installing the packages"

if [ -n "$command" ]; then
    begin "$command"
    in_root "$command"
    done_after "$command"
    say "passed"
    exit 0
fi

begin "scripts/test.sh --package (both builds, every test, the package test)"
in_root "scripts/test.sh --package"
done_after "the tests"

begin "scripts/arm64-package.sh (built across, lintian, installed, run under qemu)"
in_root "scripts/arm64-package.sh"
done_after "the arm64 packages"

say "passed"
