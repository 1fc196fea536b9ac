#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build with warnings as errors, once with AddressSanitizer and UBSan.
# In CI (CI=true), or with --package, it also tests the Debian packages:
# builds them with dpkg-buildpackage, checks them with lintian, installs them
# on this machine and runs their autopkgtest there, and removes them again
# (tests/package/package_test.sh). A plain run leaves the machine's
# installed packages alone. In CI, or with --fuzz, both fuzz targets run
# for a bounded time (scripts/fuzz.sh), and the benchmarks run once in their
# quick form to show they still work (bench/run.sh --quick; no time asserted).
set -euo pipefail
cd "$(dirname "$0")/.."

package=0
fuzz=0
[ "${CI:-}" = "true" ] && package=1 && fuzz=1
[ "${1:-}" = "--package" ] && package=1
[ "${1:-}" = "--fuzz" ] && fuzz=1

scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRARIZOZ_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite build/ci
if [ $package -eq 1 ]; then
    # nocheck: dh_auto_test would run this same suite a third time, in the package's build;
    # a plain dpkg-buildpackage -us -uc -b runs it.
    DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" tests/package/package_test.sh
fi
if [ $fuzz -eq 1 ]; then
    scripts/fuzz.sh
    bench/run.sh --quick
fi
# Last, so that CTest's summary closes the run.
# Leak checking stays off: Qt, GLib and libudev keep process-lifetime caches.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build/ci-sanitize -DRARIZOZ_SANITIZE=ON
