#!/usr/bin/env bash
# The Debian packages as a user gets them: built by dpkg-buildpackage from the source package
# (scripts/build-package.sh, lintian included), holding exactly their files under /usr;
# installed with their dependencies and tested there by autopkgtest (debian/tests: the
# installed rarizoz on a chip the installed emulator serves, its commands and its window);
# then removed again, leaving nothing behind. It changes what is installed on the machine, so
# scripts/test.sh runs it only in CI (CI=true) or when asked to (--package).
#
# RARIZOZ_DEB_DIR=DIR tests the packages built in DIR already (by build-package.sh) instead
# of building them. DEB_BUILD_OPTIONS reaches dpkg-buildpackage: CI sets nocheck there, as the
# same suite has run in the Debug and sanitizer builds before.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
packages=(rarizoz rarizoz-emulator)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
fail() {
    echo "package test: $*" >&2
    exit 1
}

for p in "${packages[@]}"; do
    installed "$p" && fail "$p is installed on this machine already; remove it first"
done

out=${RARIZOZ_DEB_DIR:-build/deb}
if [ -z "${RARIZOZ_DEB_DIR:-}" ]; then
    scripts/build-package.sh "$out"
fi
built=$SECONDS
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$out/rarizoz_${version}_$arch.deb
emulator_deb=$out/rarizoz-emulator_${version}_$arch.deb

# The program's package: exactly these files, nothing of the emulator or the tests. The
# emulator's: its launcher alone.
expected="/usr/bin/rarizoz
/usr/lib/udev/rules.d/70-rarizoz-ftdi.rules
/usr/share/applications/rarizoz.desktop
/usr/share/doc/rarizoz/changelog.gz
/usr/share/doc/rarizoz/copyright
/usr/share/icons/hicolor/scalable/apps/rarizoz.svg
/usr/share/man/man1/rarizoz.1.gz
/usr/share/metainfo/org.rarizoz.Rarizoz.metainfo.xml"
expected_emulator="/usr/libexec/rarizoz/rarizoz-emulator
/usr/share/doc/rarizoz-emulator/changelog.gz
/usr/share/doc/rarizoz-emulator/copyright"

# Nothing outside /usr: on a usr-merged system (Debian 13 requires it) /lib is /usr/lib, and
# dpkg must not own a file by that name.
check_contents() {
    local package=$1 want=$2 contents
    contents=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
    if [ "$contents" != "$want" ]; then
        diff <(echo "$want") <(echo "$contents") >&2 || true
        fail "$package holds other files than expected (above)"
    fi
    if dpkg-deb -c "$package" | awk '{ sub(/^\./, "", $6); print $6 }' | grep -v -e '^/$' -e '^/usr/'; then
        fail "$package holds the paths above outside /usr"
    fi
}
check_contents "$deb" "$expected"
check_contents "$emulator_deb" "$expected_emulator"

remove() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y "${packages[@]}" \
        >/dev/null 2>&1 || true
}
trap remove EXIT

# The null runner: the tests run on this machine, which gets the packages and the tests'
# dependencies; the source package gives debian/tests.
echo "== autopkgtest on $deb and $emulator_deb"
$sudo autopkgtest "$deb" "$emulator_deb" "$out/rarizoz_$version.dsc" -- null
echo "package test: autopkgtest took $((SECONDS - built)) s"

listed=$(dpkg -L rarizoz)
for path in $expected; do
    grep -qx "$path" <<<"$listed" || fail "dpkg -L rarizoz does not list $path"
done

echo "== apt-get remove --purge ${packages[*]}"
trap - EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y "${packages[@]}"
for p in "${packages[@]}"; do
    dpkg-query -W "$p" >/dev/null 2>&1 && fail "$p is still known to dpkg after the purge"
done
for path in $expected $expected_emulator; do
    [ -e "$path" ] && fail "$path is left after the purge"
done
echo "package test: passed, after $SECONDS s"
