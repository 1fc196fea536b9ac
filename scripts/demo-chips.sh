# The demo's emulated chips, for scripts/run.sh and scripts/screenshot.sh (sourced, not run):
# an FT232R with a maker's own pair 1209:0001, an FT232R already at 0403:6001 and an FT2232H
# at 1209:0002.
#
# make_demo_chips EMULATOR DIR writes their EEPROM images into DIR and sets demo_chip_args
# (the --chip arguments for "rarizoz-emulator run") and demo_chip_summary (one line naming
# them).
make_demo_chips() {
    local emulator=$1 dir=$2
    demo_chip_args=()
    demo_chip_summary=""
    demo_chip() { # TYPE VID PID MANUFACTURER DESCRIPTION SERIAL FILE
        "$emulator" image "$1" "$2" "$3" "$4" "$5" "$6" "$dir/$7"
        demo_chip_args+=(--chip "$1=$dir/$7")
        demo_chip_summary+="${demo_chip_summary:+, }$1 $2:$3 \"$5\""
    }
    demo_chip FT232R 1209 0001 "Muster GmbH" "Muster USB Adapter" MU000001 ft232r-custom.bin
    demo_chip FT232R 0403 6001 "FTDI" "FT232R USB UART" A1B2C3D4 ft232r-default.bin
    demo_chip FT2232H 1209 0002 "Muster GmbH" "Muster Dual" MU2232 ft2232h-custom.bin
}
