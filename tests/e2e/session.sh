#!/usr/bin/env bash
# Runs COMMAND inside a private display server, D-Bus session and accessibility
# bus, so a test can drive a real window the way a screen reader sees it.
# The display is an X server (Xvfb, on its local socket only); with
# RARIZOZ_E2E_DISPLAY=wayland it is a headless Weston instead, with its
# screenshooter open to clients (--debug), a plain background and no panel,
# and Qt runs as a native Wayland client.
set -euo pipefail
display=${RARIZOZ_E2E_DISPLAY:-x11}
if [ -z "${RARIZOZ_E2E_INNER:-}" ]; then
    export RARIZOZ_E2E_INNER=1
    exec dbus-run-session -- "$0" "$@"
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export XDG_RUNTIME_DIR=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
if [ "$display" = wayland ]; then
    cat >"$XDG_RUNTIME_DIR/weston.ini" <<'EOF'
[core]
idle-time=0

[shell]
background-color=0xff3a6ea5
background-image=
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
EOF
    weston --backend=headless-backend.so --use-pixman --debug --width=1024 --height=768 \
        --socket=rarizoz-e2e --config="$XDG_RUNTIME_DIR/weston.ini" \
        --log="$XDG_RUNTIME_DIR/weston.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/rarizoz-e2e" ] && break
        sleep 0.1
    done
    [ -S "$XDG_RUNTIME_DIR/rarizoz-e2e" ] || { cat "$XDG_RUNTIME_DIR/weston.log" >&2; exit 1; }
    unset DISPLAY
    export WAYLAND_DISPLAY=rarizoz-e2e QT_QPA_PLATFORM=wayland
else
    # The server picks a free display itself and names it: sessions started side by side
    # (ctest -j) cannot pick the same one, as they can when each looks for a free one first.
    # -noreset: the accessibility launcher's short connection would otherwise leave the
    # server without clients, and it would turn the program away while it resets.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$XDG_RUNTIME_DIR/display" \
        >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$XDG_RUNTIME_DIR/display" ] && break
        sleep 0.1
    done
    [ -s "$XDG_RUNTIME_DIR/display" ] || { cat "$XDG_RUNTIME_DIR/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$XDG_RUNTIME_DIR/display")"
    export QT_QPA_PLATFORM=xcb
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
"$@"
