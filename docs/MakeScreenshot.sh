#!/bin/bash
# Makes docs/screenshot.png: both windows under Xvfb with openbox, after a text was encoded.
# Needs xvfb, openbox, xdotool, xclip and imagemagick. Usage: docs/MakeScreenshot.sh build/release/ui/bincoder
set -eu
Program=${1:?usage: MakeScreenshot.sh path/to/bincoder}
Out=$(dirname "$0")/screenshot.png
Work=$(mktemp -d)
Pids=()
trap 'kill "${Pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$Work"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" 2>/dev/null &
Pids+=($!)
for _ in $(seq 100); do [ -s "$Work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$Work/display") LC_ALL=C.UTF-8
openbox >/dev/null 2>&1 &
Pids+=($!)
sleep 1

"$Program" >/dev/null 2>&1 &
Pids+=($!)
Main=$(timeout 20 xdotool search --sync --onlyvisible --pid "$!" --class bincoder | head -1)
sleep 0.5
printf '%s' 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | xclip -i -selection clipboard
xdotool mousemove --window "$Main" 200 200 click 1 key --clearmodifiers ctrl+v
sleep 0.3
xdotool mousemove --window "$Main" 557 28 click 1   # Encode
sleep 0.5
xdotool mousemove --window "$Main" 557 108 click 1  # About
sleep 1
import -window root "$Work/root.png"
# The About window stands at 244,244 and the main window's frame at 619,162, 610 x 536.
convert "$Work/root.png" -crop 1010x560+230+150 +repage "$Out"
echo "wrote $Out"
