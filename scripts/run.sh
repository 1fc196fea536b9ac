#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window. With no FTDI chip
# attached (or with --demo) the window runs on the emulated chips of
# scripts/demo-chips.sh. Their EEPROM images stay in the folder printed at
# start, so a change made in the window can be inspected there.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
[ "${1:-}" = "--demo" ] && demo=1

scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target rarizoz rarizoz-emulator udev_rule

app=build/run/app/rarizoz
emulator=build/run/tools/emulator/rarizoz-emulator

# A chip is there when the program's own listing shows one: it knows every
# family the tool knows, at FTDI's pairs and at a maker's, and needs no access
# rights. A listing that fails says why, and the demo's chips stand in.
ftdi_attached() {
    local rows status=0
    rows=$("$app" --list) || status=$?
    if [ $status -ne 0 ]; then
        echo "rarizoz --list failed (exit status $status): taking no FTDI chip as attached." >&2
        return 1
    fi
    [ -n "$rows" ]
}

with_display() {
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        "$@"
    else
        echo "No display found: running under Xvfb (nothing will be visible)." >&2
        xvfb-run -a -s "-screen 0 1024x768x24" "$@"
    fi
}

if [ $demo -eq 0 ] && ftdi_attached; then
    exec "$app"
fi

images=$(mktemp -d "${TMPDIR:-/tmp}/rarizoz-demo.XXXXXX")
source scripts/demo-chips.sh
make_demo_chips "$emulator" "$images"
if [ $demo -eq 1 ]; then
    why="Demo (--demo)"
else
    why="No FTDI chip attached"
fi
echo "$why: serving emulated chips $demo_chip_summary; leave with \"Beenden\", by closing the window, or with Ctrl+C here."
echo "Their EEPROM images are in $images; plug and unplug while it runs: echo 'unplug $images/ft232r-default.bin' > $images/control"
with_display "$emulator" run "${demo_chip_args[@]}" --control "$images/control" -- "$app"
