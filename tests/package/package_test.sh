#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a Release build, checked by lintian,
# installed on this machine with apt-get, the installed program started on an emulated chip,
# and the package removed again. It changes what is installed on the machine, so
# scripts/test.sh runs it only in CI (CI=true) or when asked to (--package).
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

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/rarizoz_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/rarizoz_*_*.deb)

echo "== lintian $deb"
lintian --fail-on error --info "$deb"

# Exactly these files, nothing of the emulator or the tests.
expected="/lib/udev/rules.d/70-rarizoz-ftdi.rules
/usr/bin/rarizoz
/usr/share/applications/rarizoz.desktop
/usr/share/doc/rarizoz/changelog.gz
/usr/share/doc/rarizoz/copyright
/usr/share/icons/hicolor/scalable/apps/rarizoz.svg
/usr/share/man/man1/rarizoz.1.gz
/usr/share/metainfo/org.rarizoz.Rarizoz.metainfo.xml"
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
if [ "$contents" != "$expected" ]; then
    echo "package test: the package holds other files than expected:" >&2
    diff <(echo "$expected") <(echo "$contents") >&2 || true
    exit 1
fi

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
