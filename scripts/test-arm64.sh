#!/usr/bin/env bash
# The whole test suite of an arm64 build, run on this amd64 Debian under qemu: the Debug
# build with warnings as errors, built across with Debian's arm64 cross compilers against
# the arm64 libraries (multiarch), and every CTest test run with qemu-aarch64, which
# binfmt_misc starts for each arm64 program (mounted and registered where missing). The test
# tools that are no part of the build (Xvfb, Python, D-Bus) stay this machine's own. Needs
# root; it adds the arm64 architecture to this machine's dpkg, so it is meant for a Debian 13
# root (scripts/test-debian-root.sh trixie scripts/test-arm64.sh) or a machine of its own.
# It is no part of CI, for its time (bench/RESULTS.md).
#
#   sudo scripts/test-arm64.sh [BUILD_DIR]     BUILD_DIR: build/arm64 by default
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/arm64}
jobs=$(nproc)
export DEBIAN_FRONTEND=noninteractive
fail() {
    echo "test-arm64: FAILED: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (multiarch, apt-get, binfmt_misc): sudo $0"

scripts/install-deps.sh
dpkg --add-architecture arm64
apt-get update -q >/dev/null
# debian/control's libraries for arm64; the test libraries and Qt's Wayland platform (the
# window tests' own), which the nocheck profile leaves out; the cross compilers.
apt-get build-dep -y -q --no-install-recommends -a arm64 -P cross,nocheck ./ >/dev/null
apt-get install -y -q --no-install-recommends crossbuild-essential-arm64 qemu-user \
    qemu-user-binfmt libgtest-dev:arm64 libgmock-dev:arm64 umockdev:arm64 \
    qt6-wayland:arm64 >/dev/null

scripts/binfmt-arm64.sh

# The tests also start this machine's own programs (sh, cat) under the emulator's preload.
# umockdev is of one architecture at a time, so its amd64 preload stands in a folder of its
# own that every loader searches; each loader passes over the other architecture's file.
native=$(dpkg --print-architecture)
preload_dir=$PWD/$dir/native-preload
rm -rf "$preload_dir" && mkdir -p "$preload_dir"
(cd "$preload_dir" && apt-get download -q "umockdev:$native" >/dev/null &&
    dpkg-deb -x umockdev_*.deb root && rm umockdev_*.deb)
export LD_LIBRARY_PATH=$(dirname "$(find "$preload_dir/root" -name libumockdev-preload.so.0)")

start=$SECONDS
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRARIZOZ_WERROR=ON \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ \
    -DPKG_CONFIG_EXECUTABLE=/usr/bin/aarch64-linux-gnu-pkg-config \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/qemu-aarch64
cmake --build "$dir" -j "$jobs"
built=$SECONDS
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 3600
echo "test-arm64: passed; build $((built - start)) s, tests $((SECONDS - built)) s"
