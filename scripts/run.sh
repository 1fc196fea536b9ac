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
cmake --build build/run -j "$(nproc)" --target rarizoz rarizoz-emulator

app=build/run/app/rarizoz
emulator=build/run/tools/emulator/rarizoz-emulator

# A chip is there when some USB device has FTDI's VID, or looks like FTDI
# silicon as the udev rule sees it: no class of its own, an FTDI release
# number and only vendor-specific interfaces.
ftdi_attached() {
    local d i
    for d in /sys/bus/usb/devices/*; do
        [ -f "$d/idVendor" ] || continue
        [ "$(cat "$d/idVendor")" = "0403" ] && return 0
        [ "$(cat "$d/bDeviceClass" 2>/dev/null)" = "00" ] || continue
        case "$(cat "$d/bcdDevice" 2>/dev/null)" in
            0200|0400|0500|0600|0700|0800|0900|1000) ;;
            *) continue ;;
        esac
        local vendor_specific=0
        for i in "$d"/"$(basename "$d")":*/bInterfaceClass; do
            [ -f "$i" ] || continue
            [ "$(cat "$i")" = "ff" ] || continue 2
            vendor_specific=1
        done
        [ $vendor_specific -eq 1 ] && return 0
    done
    return 1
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
