#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a Release build, checked by lintian,
# the same from a build with CMake's default prefix, installed on this machine with apt-get,
# the installed program started on an emulated chip, and the package removed again. It
# changes what is installed on the machine, so scripts/test.sh runs it only in CI (CI=true) or
# when asked to (--package).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/package
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

installed() {
    dpkg-query -W -f='${Status}' rarizoz 2>/dev/null | grep -q 'install ok installed'
}

if installed; then
    echo "package test: rarizoz is installed on this machine already; remove it first" >&2
    exit 1
fi

# Exactly these files, nothing of the emulator or the tests.
expected="/usr/bin/rarizoz
/usr/lib/udev/rules.d/70-rarizoz-ftdi.rules
/usr/share/applications/rarizoz.desktop
/usr/share/doc/rarizoz/changelog.gz
/usr/share/doc/rarizoz/copyright
/usr/share/icons/hicolor/scalable/apps/rarizoz.svg
/usr/share/man/man1/rarizoz.1.gz
/usr/share/metainfo/org.rarizoz.Rarizoz.metainfo.xml"

# Configures the build afresh with these options, builds it and makes the package.
make_package() {
    cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
    cmake --build "$build" -j "$(nproc)"
    rm -f "$build"/rarizoz_*.deb
    (cd "$build" && cpack -G DEB)
}

# lintian finds no error, and the package holds exactly the expected files, nothing outside
# /usr: on a usr-merged system (Debian 13 requires it) /lib is /usr/lib, and dpkg must not own
# a file by that name.
check_package() {
    local deb=$1 contents
    echo "== lintian $deb"
    lintian --fail-on error --info "$deb"
    contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
    if [ "$contents" != "$expected" ]; then
        echo "package test: $deb holds other files than expected:" >&2
        diff <(echo "$expected") <(echo "$contents") >&2 || true
        exit 1
    fi
    if dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' | grep -v -e '^/$' -e '^/usr/'; then
        echo "package test: $deb holds the paths above outside /usr" >&2
        exit 1
    fi
}

# A package installs under /usr whatever prefix the build was configured with: first from a
# build with CMake's default prefix, then as the README makes it.
make_package
if ! grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr/local' "$build/CMakeCache.txt"; then
    echo "package test: the build without a prefix is not at CMake's default /usr/local" >&2
    exit 1
fi
default_prefix_deb="$build/default-prefix.deb"
mv "$build"/rarizoz_*_*.deb "$default_prefix_deb"
check_package "$default_prefix_deb"

make_package -DCMAKE_INSTALL_PREFIX=/usr
deb=$(echo "$build"/rarizoz_*_*.deb)
check_package "$deb"

echo "== $default_prefix_deb and $deb hold the same"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
for package in "$default_prefix_deb" "$deb"; do
    dir="$unpacked/$(basename "$package")"
    dpkg-deb -R "$package" "$dir"
done
if ! diff -r "$unpacked/$(basename "$default_prefix_deb")" "$unpacked/$(basename "$deb")" >&2; then
    echo "package test: the package depends on the build's install prefix" >&2
    exit 1
fi
rm -rf "$unpacked"
trap - EXIT

remove() {
    if installed; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y rarizoz
    fi
}
trap remove EXIT

echo "== apt-get install $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"
listed=$(dpkg -L rarizoz)
for path in $expected; do
    if ! grep -qx "$path" <<<"$listed"; then
        echo "package test: dpkg -L rarizoz does not list $path" >&2
        exit 1
    fi
done

echo "== the installed /usr/bin/rarizoz on an emulated chip"
RARIZOZ_APP=/usr/bin/rarizoz RARIZOZ_EMULATOR="$build/tools/emulator/rarizoz-emulator" \
    tests/e2e/session.sh /usr/bin/python3 tests/e2e/test_installed_program.py

echo "== apt-get remove --purge rarizoz"
trap - EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y rarizoz
if installed || dpkg-query -W rarizoz >/dev/null 2>&1; then
    echo "package test: rarizoz is still known to dpkg after the purge" >&2
    exit 1
fi
for path in $expected; do
    if [ -e "$path" ]; then
        echo "package test: $path is left after the purge" >&2
        exit 1
    fi
done
echo "package test: passed"
