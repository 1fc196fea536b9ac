#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang and runs each for a bounded time
# (FUZZ_SECONDS, 60 by default), starting from its seed corpus in
# tests/fuzz/corpus. The targets run side by side, each a single process, so
# two cores fuzz both in the time of one. The committed corpus is only read:
# new inputs go to a working copy in the build folder. Any finding fails the
# run and names the input that reproduces it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz
targets=(eeprom_decode_fuzz eeprom_record_fuzz)

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRARIZOZ_WERROR=ON -DRARIZOZ_FUZZ=ON -DBUILD_TESTING=OFF -DRARIZOZ_BUILD_EMULATOR=OFF
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

declare -A runs
for target in "${targets[@]}"; do
    seeds=tests/fuzz/corpus/${target%_fuzz}
    work=$dir/corpus/${target%_fuzz}
    findings=$dir/findings/$target
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    cp -n "$seeds"/* "$work"/
    echo "Fuzzing $target for ${seconds} s from $seeds"
    "$dir/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$seeds" >"$dir/$target.log" 2>&1 &
    runs[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
    findings=$dir/findings/$target
    if ! wait "${runs[$target]}"; then
        failed=1
        tail -n 40 "$dir/$target.log"
        for input in "$findings"/*; do
            [ -e "$input" ] || continue
            echo "FINDING in $target; reproduce with: $dir/tests/fuzz/$target $input"
        done
    else
        echo "$target:"
        grep -E '^stat::number_of_executed_units|^Done' "$dir/$target.log" || true
    fi
done
exit $failed
