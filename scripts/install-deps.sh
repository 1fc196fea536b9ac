#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format help2man
    clang libclang-rt-dev
    qt6-base-dev libgl-dev libxcb1-dev qt6-wayland
    libftdi1-dev libusb-1.0-0-dev libudev-dev
    umockdev libumockdev-dev libglib2.0-dev
    googletest libgtest-dev libgmock-dev
    udev dpkg-dev file lintian appstream desktop-file-utils python3-pil
    hyperfine xdotool fonts-dejavu-core fonts-dejavu-extra fonts-wine xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    weston
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
