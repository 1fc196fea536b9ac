#!/usr/bin/env bash
# Makes this machine start arm64 programs under qemu-user: binfmt_misc mounted where it is
# not, and qemu's aarch64 entry (from qemu-user-binfmt) registered where it is missing. The
# entry's F flag opens the interpreter at once, so that it also serves inside a chroot.
# Where either cannot be had it says so in one line and fails: nothing arm64 runs then.
# Needs root. Used by scripts/arm64-package.sh and scripts/test-arm64.sh.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
entry=${RARIZOZ_BINFMT_ENTRY:-/usr/lib/binfmt.d/qemu-aarch64.conf}
fail() {
    echo "arm64: FAILED: $*" >&2
    exit 1
}

if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        fail "binfmt_misc is not mounted at $binfmt and cannot be mounted: no arm64 program can run"
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    [ -r "$entry" ] || fail "no qemu-aarch64 entry for binfmt_misc ($entry, qemu-user-binfmt): no arm64 program can run"
    cat "$entry" >"$binfmt/register" 2>/dev/null ||
        fail "binfmt_misc takes no qemu-aarch64 entry from $entry: no arm64 program can run"
fi
grep -qx enabled "$binfmt/qemu-aarch64" || fail "binfmt_misc's qemu-aarch64 entry is disabled: no arm64 program can run"
