#!/usr/bin/env bash
# The arm64 packages, built across on this amd64 Debian and run here under qemu: the arm64
# architecture added (multiarch), the build dependencies for arm64 (apt-get build-dep -a
# arm64), dpkg-buildpackage -a arm64 -Pcross,nocheck through scripts/build-package.sh
# (lintian included), both packages installed with their arm64 dependencies, and the
# installed-package test (debian/tests/installed-program: --version, --list, --show, --reset,
# --restore, the window on Xvfb with a click and a change) run on the arm64 program and the
# arm64 emulator, through qemu-user and binfmt_misc. Without binfmt_misc or qemu it says so
# in one line and fails. Needs root; scripts/test-debian-root.sh runs it in the Debian 13 root.
#
#   scripts/arm64-package.sh [OUTDIR]        OUTDIR: build/deb-arm64 by default
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/deb-arm64}
export DEBIAN_FRONTEND=noninteractive
say() {
    echo "== arm64: $*"
}
fail() {
    echo "arm64: FAILED: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (multiarch, apt-get, binfmt_misc): sudo $0"

say "dpkg --add-architecture arm64; apt-get build-dep -a arm64 -P cross,nocheck ./"
dpkg --add-architecture arm64
apt-get update -q >/dev/null
apt-get build-dep -y -q --no-install-recommends -a arm64 -P cross,nocheck ./ >/dev/null
# The cross compilers, and qemu with its binfmt_misc entries for the run.
apt-get install -y -q --no-install-recommends crossbuild-essential-arm64 qemu-user \
    qemu-user-binfmt >/dev/null || fail "qemu-user or the arm64 cross compilers cannot be installed"

say "dpkg-buildpackage -a arm64 -Pcross,nocheck -us -uc -b"
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
    scripts/build-package.sh "$out" -a arm64 -Pcross,nocheck

scripts/binfmt-arm64.sh

version=$(dpkg-parsechangelog -S Version)
say "apt-get install rarizoz:arm64 rarizoz-emulator:arm64 $version with their arm64 dependencies"
apt-get install -y -q "./$out/rarizoz_${version}_arm64.deb" \
    "./$out/rarizoz-emulator_${version}_arm64.deb" >/dev/null
file -L /usr/bin/rarizoz | grep -q 'ARM aarch64' || fail "/usr/bin/rarizoz is no arm64 program"

say "the installed arm64 program under qemu (debian/tests/installed-program)"
debian/tests/installed-program
say "passed, after $SECONDS s"
