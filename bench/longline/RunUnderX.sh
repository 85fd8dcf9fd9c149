#!/bin/bash
# Runs the long-line benchmark under Xvfb with openbox, as on a desktop, with real X input.
# Usage: bench/longline/RunUnderX.sh build/release/bench/longline/bincoder_longline_bench [all]
set -u

Bench=${1:?usage: RunUnderX.sh path/to/bincoder_longline_bench [all | mode digits [file]]}
shift
for Tool in Xvfb openbox xclip; do
  command -v "$Tool" >/dev/null || { echo "$Tool is not installed (scripts/deps.sh test)"; exit 1; }
done

Work=$(mktemp -d)
# The X server and the window manager end with the script.
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$Work"' EXIT

# A display of our own, on whatever number is free.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" 2>"$Work/xvfb.log" &
for _ in $(seq 100); do [ -s "$Work/display" ] && break; sleep 0.1; done
[ -s "$Work/display" ] || { echo "Xvfb did not start: $(cat "$Work/xvfb.log")"; exit 1; }
export DISPLAY=:$(cat "$Work/display") QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY
openbox >"$Work/openbox.log" 2>&1 &
sleep 1

"$Bench" "$@"
