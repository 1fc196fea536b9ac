#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window. With no FTDI chip
# attached (or with --demo) the window runs on emulated chips: an FT232R with
# a maker's own pair 1209:0001, an FT232R already at 0403:6001 and an FT2232H
# at 1209:0002. Their EEPROM images stay in the folder printed at start, so a
# change made in the window can be inspected there.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
[ "${1:-}" = "--demo" ] && demo=1

scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target rarizoz rarizoz-emulator

app=build/run/app/rarizoz
emulator=build/run/tools/emulator/rarizoz-emulator

# A chip is there when some USB device reports an FTDI release number or VID.
ftdi_attached() {
    local d
    for d in /sys/bus/usb/devices/*; do
        [ -f "$d/idVendor" ] || continue
        [ "$(cat "$d/idVendor")" = "0403" ] && return 0
        case "$(cat "$d/bcdDevice" 2>/dev/null)" in
            0200|0400|0500|0600|0700|0800|0900|1000) return 0 ;;
        esac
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
"$emulator" image FT232R 1209 0001 "Muster GmbH" "Muster USB Adapter" "MU000001" "$images/ft232r-custom.bin"
"$emulator" image FT232R 0403 6001 "FTDI" "FT232R USB UART" "A1B2C3D4" "$images/ft232r-default.bin"
"$emulator" image FT2232H 1209 0002 "Muster GmbH" "Muster Dual" "MU2232" "$images/ft2232h-custom.bin"
echo "Emulated chips; their EEPROM images are in $images"
echo "Plug and unplug while it runs: echo 'unplug $images/ft232r-default.bin' > $images/control"
with_display "$emulator" run \
    --chip "FT232R=$images/ft232r-custom.bin" \
    --chip "FT232R=$images/ft232r-default.bin" \
    --chip "FT2232H=$images/ft2232h-custom.bin" \
    --control "$images/control" \
    -- "$app"
