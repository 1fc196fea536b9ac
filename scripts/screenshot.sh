#!/usr/bin/env bash
# Remakes docs/screenshot.png: the window in Xvfb, listing the demo's emulated
# chips (scripts/demo-chips.sh), photographed by tests/e2e/screenshot.py.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target rarizoz rarizoz-emulator

emulator=build/run/tools/emulator/rarizoz-emulator
images=$(mktemp -d "${TMPDIR:-/tmp}/rarizoz-screenshot.XXXXXX")
trap 'rm -rf "$images"' EXIT
source scripts/demo-chips.sh
make_demo_chips "$emulator" "$images"

mkdir -p docs
# Four rows: the FT2232H lists one per channel.
RARIZOZ_APP=build/run/app/rarizoz RARIZOZ_EMULATOR=$emulator \
    tests/e2e/session.sh /usr/bin/python3 tests/e2e/screenshot.py docs/screenshot.png 4 \
    "${demo_chip_args[@]}"
echo "docs/screenshot.png remade"
