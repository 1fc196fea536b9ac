#!/usr/bin/env bash
# The Debian changelog and project() must name the same release: with the repository's
# changelog the check passes and yields the entry's date; with a changelog at another version
# it stops, naming both versions; a first line that names no version stops it too.
#   changelog_version_test.sh SOURCE_DIR PROJECT_VERSION
set -euo pipefail
source_dir=$1 version=$2
check=$source_dir/dist/changelog_version.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "changelog_version_test: $*" >&2
    failures=$((failures + 1))
}

run_check() {
    cmake -DRARIZOZ_CHANGELOG="$1" -DPROJECT_VERSION="$version" -P "$check" >"$work/out" 2>&1
}

if ! run_check "$source_dir/debian/changelog"; then
    fail "the repository's changelog is not at version $version:"
    cat "$work/out" >&2
elif ! grep -qE "release $version of [0-9]{4}-[0-9]{2}-[0-9]{2}\$" "$work/out"; then
    fail "no release date from the repository's changelog:"
    cat "$work/out" >&2
fi

sed "1s/(\\([^)]*\\))/(9.8.7)/" "$source_dir/debian/changelog" >"$work/changelog"
if run_check "$work/changelog"; then
    fail "a changelog at 9.8.7 passed the check for $version"
else
    # CMake wraps a message's lines: the whole message as one line.
    message=$(tr -s ' \n' ' ' <"$work/out")
    for named in "version 9.8.7" "at $version"; do
        grep -qF "$named" <<<"$message" || fail "the message does not name '$named': $message"
    done
fi

printf 'not a changelog\n' >"$work/changelog"
if run_check "$work/changelog"; then
    fail "a changelog whose first line names no version passed the check"
fi

[ $failures -eq 0 ] && echo "changelog_version_test: passed"
exit $((failures > 0))
