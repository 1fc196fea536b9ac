#!/usr/bin/env bash
# Benchmarks of the tool, each figure with its baseline measured in the same run, written as
# ratios into bench/RESULTS.md with the machine and the command. Benchmarks are no tests:
# nothing here asserts a time. --quick makes few runs of each and writes
# build/bench/RESULTS-quick.md instead, to check that the benchmarks still work. They build in
# build/bench, or in the Release build that RARIZOZ_BENCH_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1
runs=10 repeats=20 counts=(1 8 64 126) pairs=1000 results=bench/RESULTS.md
if [ $quick -eq 1 ]; then
    runs=2 repeats=3 counts=(1 8) pairs=100 results=build/bench/RESULTS-quick.md
fi

scripts/install-deps.sh
dir=${RARIZOZ_BENCH_BUILD:-build/bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target rarizoz rarizoz-bench rarizoz-baseline-window \
    rarizoz-emulator >/dev/null

emulator=$dir/tools/emulator/rarizoz-emulator
preload=$(find /usr/lib /lib -name 'libumockdev-preload.so.0' -print -quit)
work=$(mktemp -d)
cleanup() {
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# One chip for the window figures.
"$emulator" image FT232R 1209 0001 "Maker" "Bench Widget" BN000001 "$work/chip.img"
under_emulator=("$emulator" run --chip "FT232R=$work/chip.img" --)

# The window figures on a virtual X display.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=$display QT_QPA_PLATFORM=xcb
tool_paint=("${under_emulator[@]}" bench/first_paint.sh "VIR / UVE Rarizoz" "$work/tool.mem"
    "$dir/app/rarizoz")
base_paint=("${under_emulator[@]}" bench/first_paint.sh "VIR / UVE Rarizoz baseline"
    "$work/base.mem" "$dir/bench/rarizoz-baseline-window")
quoted() { printf '%q ' "$@"; }
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/paint.json" \
    -n tool "$(quoted "${tool_paint[@]}")" -n baseline "$(quoted "${base_paint[@]}")" >/dev/null
mean() { python3 -c "import json,sys; r={x['command']:x['mean'] for x in json.load(open('$work/paint.json'))['results']}; print('%.1f' % (r[sys.argv[1]]*1000))" "$1"; }
paint_tool=$(mean tool)
paint_base=$(mean baseline)
"${tool_paint[@]}" >/dev/null
"${base_paint[@]}" >/dev/null
# The last line: /usr/bin/time first says that the command was ended by a signal.
mem_tool=$(tail -n 1 "$work/tool.mem")
mem_base=$(tail -n 1 "$work/base.mem")
# The window driven click after click, in this process, on the same display.
mapfile -t resident < <(env LD_PRELOAD="$preload" "$dir/bench/rarizoz-bench" memory "$pairs" \
    2>/dev/null)
unset DISPLAY
export QT_QPA_PLATFORM=offscreen

# The in-process figures, under the preload.
bench=(env LD_PRELOAD="$preload" "$dir/bench/rarizoz-bench")
listing=()
for n in "${counts[@]}"; do
    listing+=("$("${bench[@]}" listing "$n" "$repeats" 2>/dev/null)")
done
mapfile -t transfers < <("${bench[@]}" transfers 2>/dev/null)
relisting=$("${bench[@]}" relisting 2>/dev/null | cut -f2)

mkdir -p "$(dirname "$results")"
# The fault matrix's figures come from its test (ctest -R FaultMatrix) and the CI timings from a
# full .ci/run on two cores, measured by hand; neither is a benchmark of this script's: their
# sections stay as they stand, at the end.
kept=
if [ $quick -eq 0 ] && [ -f "$results" ]; then
    kept=$(sed -n '/^## Fault matrix/,$p' "$results")
fi
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print('%.2f' % (a/b) if b else '-')" "$1" "$2"; }
{
    echo "# Benchmark results"
    echo
    echo "Made by \`bench/run.sh$([ $quick -eq 1 ] && echo ' --quick')\` on $(date -u +%Y-%m-%d)."
    echo "Machine: $(uname -srm), $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo)."
    echo "Emulated chips under umockdev; the window on Xvfb. Each figure is a ratio to a baseline"
    echo "measured in the same run."
    echo
    echo "## Start-up and memory"
    echo
    echo "Command: \`hyperfine --warmup 1 --runs $runs\` over \`rarizoz-emulator run --chip FT232R=chip.img -- bench/first_paint.sh TITLE MEMFILE PROGRAM\`"
    echo "(\`xdotool search --sync --onlyvisible\` for the mapped window; \`/usr/bin/time -f %M\` for the peak memory)."
    echo "Baseline: \`rarizoz-baseline-window\`, a plain Qt window with the same controls, sizes, fonts and texts."
    echo
    echo "| Measure | Tool | Baseline | Ratio |"
    echo "|---|---|---|---|"
    echo "| Start to the mapped window | $paint_tool ms | $paint_base ms | $(ratio "$paint_tool" "$paint_base")× |"
    echo "| Peak memory | $mem_tool kB | $mem_base kB | $(ratio "$mem_tool" "$mem_base")× |"
    echo
    echo "## Filling the list"
    echo
    echo "Command: \`rarizoz-bench listing N $repeats\` (median of $repeats): the window's \`FillDeviceList\` over N emulated FT232R"
    echo "chips, against a bare libudev enumeration of the same bus reading each device's IDs and strings. No device is opened."
    echo
    echo "| Chips | FillDeviceList | libudev scan | Ratio |"
    echo "|---|---|---|---|"
    for line in "${listing[@]}"; do
        IFS=$'\t' read -r _ n tool udev <<<"$line"
        echo "| $n | $tool ms | $udev ms | $(ratio "$tool" "$udev")× |"
    done
    echo
    echo "## Transfers of a row click and a change"
    echo
    echo "Command: \`rarizoz-bench transfers\`: control transfers counted by the emulated chip, and the time, for the"
    echo "click's D2XX calls (open, reset, read, close) and the change's (open, reset, program with the read-back"
    echo "and verify, close), with \`FT_EE_Program\`'s own transfers and word writes inside the change; against the"
    echo "chip's EEPROM word count, and against libftdi1's \`ftdi_read_eeprom\` and \`ftdi_write_eeprom\` on a chip of"
    echo "the same model (\"-\": libftdi1 does not write that image). Every emulated model that takes the change"
    echo "(FT232BM and FT2232C on a 93C56 or 93C66 refuse it after the read)."
    echo
    echo "| Model | Words | Click | Click / words | Change | Change / words | FT_EE_Program | Word writes | libftdi read | Click / libftdi read | libftdi write | Change / libftdi write |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
    for line in "${transfers[@]}"; do
        IFS=$'\t' read -r _ model words ct cms gt gms pt pw rt rms wt wms <<<"$line"
        echo "| $model | $words | $ct ($cms ms) | $(ratio "$ct" "$words")× | $gt ($gms ms) | $(ratio "$gt" "$words")× | $pt | $pw | $rt ($rms ms) | $([ "$rt" = - ] && echo - || echo "$(ratio "$ct" "$rt")×") | $wt ($wms ms) | $([ "$wt" = - ] && echo - || echo "$(ratio "$gt" "$wt")×") |"
    done
    echo
    echo "## Plug-in to re-listing"
    echo
    echo "Command: \`rarizoz-bench relisting\`: the window on the real tick counter; a chip plugged; the time until the"
    echo "list shows it, against the 4000 ms the window waits after an arrival."
    echo
    echo "| Measure | Tool | The wait | Ratio |"
    echo "|---|---|---|---|"
    echo "| Plug-in to re-listing | $relisting ms | 4000 ms | $(ratio "$relisting" 4000)× |"
    echo
    echo "## Memory over click-and-refresh pairs"
    echo
    echo "Command: \`rarizoz-bench memory $pairs\`: the window on Xvfb over two emulated FT232R chips, driven $pairs times"
    echo "as a user drives it, a click on \"Gerät 1\" (which reads its EEPROM) and then \"Aktualisieren\" (which drops the"
    echo "selection), each a mouse click delivered to the window as input (Qt's test events), the window left to repaint"
    echo "after each; the resident memory (VmRSS) at each checkpoint. Baseline: the resident memory after the first 10 pairs."
    echo
    echo "| Pairs | Resident | Growth since 10 pairs | Per pair since 10 |"
    echo "|---|---|---|---|"
    base_kb=
    for line in "${resident[@]}"; do
        IFS=$'\t' read -r _ done kb <<<"$line"
        [ "$done" = 10 ] && base_kb=$kb
        if [ -n "$base_kb" ] && [ "$done" -gt 10 ]; then
            echo "| $done | $kb kB | $((kb - base_kb)) kB | $(python3 -c "import sys; print('%.2f' % ((int(sys.argv[1]) - int(sys.argv[2])) / (int(sys.argv[3]) - 10)))" "$kb" "$base_kb" "$done") kB |"
        else
            echo "| $done | $kb kB | - | - |"
        fi
    done
} >"$results"
if [ -n "$kept" ]; then
    printf '\n%s\n' "$kept" >>"$results"
fi
echo "Wrote $results"
