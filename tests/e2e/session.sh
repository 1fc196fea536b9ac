#!/usr/bin/env bash
# Runs COMMAND inside a private X server, D-Bus session and accessibility
# bus, so a test can drive a real window the way a screen reader sees it.
set -euo pipefail
if [ -z "${RARIZOZ_E2E_INNER:-}" ]; then
    export RARIZOZ_E2E_INNER=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" "$@"
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$(mktemp -d)
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
trap 'kill $bus 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
"$@"
