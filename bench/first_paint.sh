#!/usr/bin/env bash
# first_paint.sh TITLE MEMFILE COMMAND [ARG...]: starts COMMAND on the X display in DISPLAY,
# waits until a window named TITLE is mapped (the first paint follows at once), prints the
# milliseconds from the start, ends the command and writes its peak memory (kB, from
# /usr/bin/time) into MEMFILE.
set -euo pipefail
title=$1 memfile=$2
shift 2
start=$(date +%s%N)
/usr/bin/time -f %M -o "$memfile" "$@" &
timer=$!
xdotool search --sync --onlyvisible --name "^${title}\$" >/dev/null
end=$(date +%s%N)
# The command is the only child of the timer started above.
kill "$(pgrep -P "$timer")"
wait "$timer" || true
echo $(((end - start) / 1000000))
