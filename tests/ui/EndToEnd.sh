#!/bin/bash
# Drives the real program under Xvfb with real X input: paste a text into the box, Encode, read
# the box back through the clipboard, Decode, compare; undo both; the primary selection and a
# drag in the long-line view; then close the window.
# Exits 77 (skipped) only when a tool it needs is missing.
set -u

Program=${1:?usage: EndToEnd.sh path/to/bincoder}
for Tool in Xvfb xdotool xclip xprop; do
  if ! command -v "$Tool" >/dev/null; then
    echo "SKIPPED: $Tool is not installed (apt-get install xvfb xdotool xclip x11-utils)"
    exit 77
  fi
done

Work=$(mktemp -d)
Pids=()
cleanup() {
  for Pid in "${Pids[@]}"; do kill "$Pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$Work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  [ -s "$Work/program.log" ] && sed 's/^/  program: /' "$Work/program.log"
  exit 1
}

# A display of our own, on whatever number is free.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" 2>"$Work/xvfb.log" &
Pids+=($!)
for _ in $(seq 100); do [ -s "$Work/display" ] && break; sleep 0.1; done
[ -s "$Work/display" ] || fail "Xvfb did not start: $(cat "$Work/xvfb.log")"
export DISPLAY=:$(cat "$Work/display")
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A window manager frames the windows, as on a desktop; without one the frame checks are left out.
Framed=no
if command -v openbox >/dev/null; then
  openbox >"$Work/openbox.log" 2>&1 &
  Pids+=($!)
  Framed=yes
  sleep 1
fi

"$Program" >"$Work/program.log" 2>&1 &
Program_pid=$!
Pids+=($Program_pid)
Main=$(timeout 20 xdotool search --sync --onlyvisible --pid "$Program_pid" --class bincoder | head -1)
[ -n "$Main" ] || fail "the main window did not show"
sleep 0.5

# The title bar shows nothing: Qt would put the program's name in an empty title.
Name=$(xprop -id "$Main" _NET_WM_NAME)
case "$Name" in
  *'"'$'\u200b''"') ;;
  *) fail "the title bar shows something: $Name" ;;
esac

if [ "$Framed" = yes ]; then
  # The frame at left 619, top 162, 610 x 536 with the frame included.
  read -r Left Right Top Bottom < <(xprop -id "$Main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  X=$(xwininfo -id "$Main" | awk '/Absolute upper-left X/ {print $4}')
  Y=$(xwininfo -id "$Main" | awk '/Absolute upper-left Y/ {print $4}')
  W=$(xwininfo -id "$Main" | awk '/Width:/ {print $2}')
  H=$(xwininfo -id "$Main" | awk '/Height:/ {print $2}')
  Frame="$((X - Left)),$((Y - Top)) $((W + Left + Right))x$((H + Top + Bottom))"
  [ "$Frame" = "619,162 610x536" ] || fail "the frame stands at $Frame, not 619,162 610x536"
fi

click() {  # a point of the client area
  xdotool mousemove --window "$Main" "$1" "$2" click 1
  sleep 0.3
}
box_text() {  # the whole text of the box, through the clipboard
  click 200 200
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard
}
wait_for_text() {
  local Want=$1 Got=""
  for _ in $(seq 20); do
    Got=$(box_text)
    [ "$Got" = "$Want" ] && return 0
    sleep 0.3
  done
  echo "$Got"
  return 1
}

Text=$'Привет, мир!\nЁлка 2024'
Coded='Привет,мир!Ёлка2024'
printf '%s' "$Text" | xclip -i -selection clipboard
click 200 200
xdotool key --clearmodifiers ctrl+v
sleep 0.5
Got=$(wait_for_text "$Text") || fail "the pasted text reads back as '$Got'"

click 557 28  # Encode
Digits=$(box_text)
[[ "$Digits" =~ ^[01]+$ ]] || fail "Encode gave '$Digits', not a digit string"

click 557 60  # Decode
Got=$(wait_for_text "$Coded") || fail "Decode gave '$Got', not '$Coded'"

xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "$Digits") || fail "undo of Decode gave '$Got'"
xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "$Text") || fail "undo of Encode gave '$Got'"

# In the long-line view, selecting offers the primary selection and a middle click pastes it.
Long=$(head -c 20001 /dev/zero | tr '\0' 1)
printf '%s' "$Long" | xclip -i -selection clipboard
click 200 200
xdotool key --clearmodifiers ctrl+a ctrl+v
Got=$(wait_for_text "$Long") || fail "the long paste reads back as ${#Got} characters"
click 200 200
xdotool key --clearmodifiers ctrl+Home shift+End
sleep 0.3
Primary=$(timeout 5 xclip -o -selection primary)
[[ "$Primary" =~ ^1+$ && ${#Primary} -lt 20001 ]] || fail "the primary selection is '$Primary'"
printf 'абв' | xclip -i -selection primary
xdotool mousemove --window "$Main" 12 20 click 2
sleep 0.3
Got=$(box_text)
[ "$Got" = "абв$Long" ] || fail "a middle click gave ${#Got} characters starting '${Got:0:8}'"

# A drag of the selection moves it within the view, as one step.
click 200 200
xdotool key --clearmodifiers ctrl+Home shift+Right shift+Right shift+Right
xdotool mousemove --window "$Main" 17 20 mousedown 1
sleep 0.2
xdotool mousemove --window "$Main" 40 20
sleep 0.2
xdotool mousemove --window "$Main" 200 100
sleep 0.2
xdotool mouseup 1
sleep 0.3
Got=$(box_text)
[[ ${#Got} -eq 20004 && "$Got" == 1*абв*1 ]] || fail "the drag gave ${#Got} characters starting '${Got:0:8}'"
xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "абв$Long") || fail "undo of the drag gave ${#Got} characters"

click 557 108  # About
About=$(timeout 10 xdotool search --sync --onlyvisible --name '^About -version 1.1$' | head -1)
[ -n "$About" ] || fail "About did not show its window"

if [ "$Framed" = yes ]; then
  # Closing the main window ends the program, the About window being open or not.
  xdotool windowactivate --sync "$Main" key --clearmodifiers alt+F4
  for _ in $(seq 50); do kill -0 "$Program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$Program_pid" 2>/dev/null && fail "the program runs on after its main window closed"
  wait "$Program_pid" || fail "the program ended with status $?"
fi
echo "PASSED: pasted, encoded, decoded and undone through the real window"
