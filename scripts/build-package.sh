#!/usr/bin/env bash
# Builds the Debian packages as a Debian maintainer does, from a clean copy of this source
# tree: the source package (dpkg-source --build), then the binary packages
# (dpkg-buildpackage -us -uc -b), and checks both with lintian: no error and no warning,
# pedantic tags shown for information. The packages land in OUTDIR (build/deb by default);
# dpkg-buildpackage writes beside the tree it builds, so the copy sits there.
#
#   scripts/build-package.sh [OUTDIR] [dpkg-buildpackage options...]
#
# A plain run builds with the tests (dh_auto_test runs the CTest suite); CI passes
# DEB_BUILD_OPTIONS=nocheck where the same suite has run in its own builds already.
# Cross builds pass -a ARCH -Pcross,nocheck.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/deb}
shift || true
version=$(dpkg-parsechangelog -S Version)
src=$out/rarizoz-$version

rm -rf "$out"
mkdir -p "$src"
# What git tracks and what it would track (a change not yet committed is built too); in an
# export without git (the Debian root's /src), the tree as it is, without its build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -x -C "$src"
else
    tar --exclude=./build --exclude='./obj-*' -cf - . | tar -x -C "$src"
fi

echo "== dpkg-source --build rarizoz $version"
(cd "$out" && dpkg-source --build "rarizoz-$version")

echo "== dpkg-buildpackage -us -uc -b $* (DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-})"
(cd "$src" && dpkg-buildpackage -us -uc -b "$@")

echo "== lintian on the source package and the binary packages"
# lintian warns that it runs as root (a CI machine, the Debian root): that line says nothing.
set +e
lintian --pedantic --info --fail-on error,warning "$out"/rarizoz_"$version".dsc \
    "$out"/rarizoz_"$version"_*.changes >"$out/lintian.log" 2>&1
status=$?
set -e
grep -v 'running with root privileges' "$out/lintian.log" || true
if [ $status -ne 0 ]; then
    echo "build-package: lintian finds errors or warnings (above)" >&2
    exit 1
fi
echo "build-package: $(cd "$out" && echo ./*.deb) in $out, after $SECONDS s"
