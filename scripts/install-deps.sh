#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12 or 13: the package's
# build dependencies as debian/control lists them (apt-get build-dep ./, the tests' own among
# them), and the tools that only the test scripts use beside the build. Does nothing when they
# are all there already.
set -euo pipefail
cd "$(dirname "$0")/.."

# Beside debian/control's: the style check and the fuzz targets' compiler (scripts/fuzz.sh),
# the package's checks (lintian, autopkgtest, tests/package/), the benchmarks (hyperfine,
# xdotool), the screenshot and a D-Bus session for a display.
tools=(
    clang-format clang libclang-rt-dev
    dpkg-dev fakeroot file lintian autopkgtest
    hyperfine xdotool dbus-x11
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for p in "${tools[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# dpkg-checkbuilddeps (dpkg-dev) tells whether debian/control's are all there.
build_deps_met=0
if command -v dpkg-checkbuilddeps >/dev/null 2>&1 && dpkg-checkbuilddeps >/dev/null 2>&1; then
    build_deps_met=1
fi
[ ${#missing[@]} -eq 0 ] && [ $build_deps_met -eq 1 ] && exit 0

$sudo apt-get update
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
    echo "Installing the build dependencies of debian/control"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends ./
fi
