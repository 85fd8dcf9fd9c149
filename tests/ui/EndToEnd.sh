#!/bin/bash
# Drives the real program under Xvfb with real X input: pastes of nothing and of odd texts from
# clipboard owners that misbehave (SelectionOwner.cpp), in both views; paste a text into the box, Encode, read
# the box back through the clipboard, Decode, compare; undo both; what a screen reader finds over
# AT-SPI (AtSpiCheck.py) of the rich box and, after an Encode that gives a long line, of the
# long-line view and its events; big pastes from another program, the primary selection and drags
# in the long-line view, which move the text or, with Ctrl, copy it, and drags out of it to a
# second program's box, which do the same; then show About by Return on its button, minimise it
# and bring it back, and close the window. Last, on a small screen at twice the scale, both
# windows stay on the screen. It runs in a D-Bus session and an AT-SPI bus of its own
# (../WithAccessibilityBus.sh), which end with it.
# Exits 77 (skipped) only when a tool it needs is missing.
set -u

Program=${1:?usage: EndToEnd.sh path/to/bincoder path/to/bincoder_selection_owner}
Owner=${2:?usage: EndToEnd.sh path/to/bincoder path/to/bincoder_selection_owner}
Here=$(cd "$(dirname "$0")" && pwd)
for Tool in Xvfb xdotool xclip xprop xwd python3; do
  if ! command -v "$Tool" >/dev/null; then
    echo "SKIPPED: $Tool is not installed (apt-get install xvfb xdotool xclip x11-utils x11-apps python3)"
    exit 77
  fi
done

if ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
  echo "SKIPPED: AT-SPI's Python bindings are not installed (apt-get install python3-gi gir1.2-atspi-2.0)"
  exit 77
fi
# A D-Bus session and an AT-SPI bus of our own, for what a screen reader finds of the box.
[ -n "${BINCODER_ACCESSIBILITY_BUS:-}" ] ||
  exec "$Here/../WithAccessibilityBus.sh" "$0" "$@"

# shellcheck source-path=SCRIPTDIR source=Session.sh
. "$Here/Session.sh"
fail() {
  echo "FAILED: $*"
  if [ -n "${Program_pid:-}" ] && ! kill -0 "$Program_pid" 2>/dev/null; then
    wait "$Program_pid"
    echo "  the program had ended, with status $?"
  fi
  [ -s "$Work/program.log" ] && sed 's/^/  program: /' "$Work/program.log"
  exit 1
}

# Starts the program and sets Program_pid and Main, the main window.
start_program() {
  "$Program" >"$Work/program.log" 2>&1 &
  Program_pid=$!
  Pids+=($Program_pid)
  Main=$(timeout 20 xdotool search --sync --onlyvisible --pid "$Program_pid" --class bincoder | head -1)
  [ -n "$Main" ] || fail "the main window did not show"
  sleep 0.5
}
# A window's frame as "left,top widthxheight", the window manager's borders included.
frame_of() {
  local Left Right Top Bottom X Y W H
  read -r Left Right Top Bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  X=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  Y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  W=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  H=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  echo "$((X - Left)),$((Y - Top)) $((W + Left + Right))x$((H + Top + Bottom))"
}
# Fails unless the frame of window $1 lies inside a screen of $2 x $3 pixels.
on_screen() {
  local Frame Left Top Width Height
  Frame=$(frame_of "$1")
  IFS=', x' read -r Left Top Width Height <<<"$Frame"
  [ "$Left" -ge 0 ] && [ "$Top" -ge 0 ] && [ $((Left + Width)) -le "$2" ] &&
    [ $((Top + Height)) -le "$3" ] || fail "the frame $Frame of $4 runs off the $2 x $3 screen"
}
# True when the client area of window $1 right of x $2 and below y $3 is one plain colour: no
# scroll bar nor anything else is drawn there.
plain_beyond() {
  xwd -silent -id "$1" | python3 -c '
import struct, sys
Data = sys.stdin.buffer.read()
Head = struct.unpack(">25I", Data[:100])
Width, Height, Bits, Line, Colours = Head[4], Head[5], Head[11], Head[12], Head[19]
Pixels = Data[Head[0] + 12 * Colours:]
At = lambda X, Y: Pixels[Y * Line + X * Bits // 8:Y * Line + (X + 1) * Bits // 8]
Right, Below = int(sys.argv[1]), int(sys.argv[2])
Seen = {At(X, Y) for X in range(Right, Width) for Y in range(Height)}
Seen |= {At(X, Y) for X in range(Width) for Y in range(Below, Height)}
sys.exit(0 if len(Seen) == 1 else 1)' "$2" "$3"
}

# A window manager frames the windows, as on a desktop; without one the frame checks are left out.
Framed=no
command -v openbox >/dev/null && Framed=yes
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR
start_display 1280x1024x24
start_program

# The title bar shows nothing: Qt would put the program's name in an empty title.
Name=$(xprop -id "$Main" _NET_WM_NAME)
case "$Name" in
  *'"'$'\u200b''"') ;;
  *) fail "the title bar shows something: $Name" ;;
esac

if [ "$Framed" = yes ]; then
  # The frame at left 619, top 162, 610 x 536 with the frame included.
  Frame=$(frame_of "$Main")
  [ "$Frame" = "619,162 610x536" ] || fail "the frame stands at $Frame, not 619,162 610x536"
  # No scroll bar at the designed size: right of and below the controls (595 x 497) is bare.
  plain_beyond "$Main" 596 498 || fail "the window shows scroll bars at its designed size"
fi

click() {  # a point of the client area, of the main window or of window $3
  xdotool mousemove --window "${3:-$Main}" "$1" "$2" click 1
  sleep 0.3
}
box_text() {  # the whole text of the box, of the main window or of window $1, through the clipboard
  click 200 200 "${1:-$Main}"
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

# Pastes where no one owns the clipboard and the primary selection (right after the desktop
# starts, or once the program that copied has exited), or the owner offers no target or only an
# image, refuses every request or answers none: Ctrl+V, Shift+Insert and a middle click leave the
# text and the program goes on. UTF-8 that is not valid goes in with U+FFFD for its wrong bytes
# and Latin-1 as its letters, as Qt decodes them. Then in the long-line view.
own() {  # a SelectionOwner with arguments "$@" owns the clipboard and the primary selection
  "$Owner" "$@" >"$Work/owner" 2>&1 &
  Pids+=($!)
  for _ in $(seq 50); do grep -q ready "$Work/owner" && return 0; sleep 0.1; done
  fail "the selection owner did not start: $(cat "$Work/owner")"
}
# Pastes at the end of the text: with $1 "all" by Ctrl+V, Shift+Insert and a middle click, with
# "keys" by the two keys, with "once" by Ctrl+V alone; the rest is own's arguments, or "-" for
# no owner at all. Each paste brings $Each after the text $Before, which becomes the text then;
# $Name names the case.
paste_from() {
  local Keys=$1 Want=$Before
  shift
  [ "${1:-}" = - ] || own "$@"
  xdotool key --clearmodifiers ctrl+End ctrl+v
  Want+=$Each
  if [ "$Keys" != once ]; then
    xdotool key --clearmodifiers ctrl+End shift+Insert
    Want+=$Each
  fi
  if [ "$Keys" = all ]; then
    xdotool mousemove --window "$Main" 200 200 click 2
    Want+=$Each
  fi
  sleep "${Pause:-0.5}"
  kill -0 "$Program_pid" 2>/dev/null || fail "a paste $Name ended the program"
  Got=$(wait_for_text "$Want") || fail "a paste $Name gave ${#Got} characters: '${Got:0:12}'"
  Before=$Want
}
paste_odd_owners() {  # $1: "all" where a middle click lands at the end of the text, else "keys"
  local Clicks=$1
  Name="with no owner" Each="" paste_from all --exit
  Name="from an owner that offers no target" Each="" paste_from all
  Name="of UTF-8 that is not valid" Each=$'a\uFFFD\uFFFDb' paste_from "$Clicks" UTF8_STRING $'a\xff\xfeb'
  Name="of Latin-1" Each='café' paste_from "$Clicks" STRING $'caf\xe9'
}
Before=abc
click 200 200
xdotool type abc
Name="with no owner since the start" Each="" paste_from all -
paste_odd_owners all
Name="from an owner that offers only an image" Each="" paste_from all image/png $'\x89PNG\r\n'
Name="from an owner that refuses" Each="" paste_from all --refuse
# Qt waits 5 s for an answer.
Name="from an owner that answers nothing" Each="" Pause=6 paste_from once --silent
Before=abc$(head -c 20001 /dev/zero | tr '\0' 1)
printf '%s' "$Before" | xclip -i -selection clipboard
xdotool key --clearmodifiers ctrl+a ctrl+v
Got=$(wait_for_text "$Before") || fail "the long paste reads back as ${#Got} characters"
# A middle click there pastes where it is, not at the end. The long-line view reads UTF-8 itself.
paste_odd_owners keys
xdotool key --clearmodifiers ctrl+a Delete

Text=$'Привет, мир!\nЁлка 2024'
Coded='Привет,мир!Ёлка2024'
printf '%s' "$Text" | xclip -i -selection clipboard
click 200 200
xdotool key --clearmodifiers ctrl+v
sleep 0.5
Got=$(wait_for_text "$Text") || fail "the pasted text reads back as '$Got'"
# A screen reader finds the rich box as an editable text of the pasted text.
printf '%s' "$Text" >"$Work/rich.txt"
timeout 60 /usr/bin/python3 "$Here/AtSpiCheck.py" rich "$Program_pid" "$Work/rich.txt" ||
  fail "the rich box over AT-SPI"

click 557 28  # Encode
Digits=$(box_text)
[[ "$Digits" =~ ^[01]+$ ]] || fail "Encode gave '$Digits', not a digit string"

click 557 60  # Decode
Got=$(wait_for_text "$Coded") || fail "Decode gave '$Got', not '$Coded'"

xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "$Digits") || fail "undo of Decode gave '$Got'"
xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "$Text") || fail "undo of Encode gave '$Got'"

# An Encode whose result is a long line: a screen reader finds the long-line view as an editable
# text of the digits, reads the text around its caret and hears keys move the caret, type, delete
# and select; the rich box, hidden, shows its old text to no one.
Prose=$(for _ in $(seq 100); do printf 'привет мир '; done)
printf '%s' "$Prose" | xclip -i -selection clipboard
click 200 200
xdotool key --clearmodifiers ctrl+a ctrl+v
Got=$(wait_for_text "$Prose") || fail "the pasted prose reads back as ${#Got} characters"
click 557 28  # Encode
Digits=$(box_text)
[[ "$Digits" =~ ^[01]+$ && ${#Digits} -gt 20000 ]] || fail "Encode of the prose gave ${#Digits} characters"
printf '%s' "$Digits" >"$Work/long.txt"
printf '%s' "$Prose" >"$Work/prose.txt"
click 200 200
timeout 90 /usr/bin/python3 "$Here/AtSpiCheck.py" long "$Program_pid" "$Work/long.txt" \
  "$Work/prose.txt" || fail "the long-line view over AT-SPI"
Got=$(wait_for_text "$Digits") || fail "the keys over AT-SPI left ${#Got} characters"

# In the long-line view, selecting offers the primary selection and a middle click pastes it.
Long=$(head -c 20001 /dev/zero | tr '\0' 1)
printf '%s' "$Long" | xclip -i -selection clipboard
click 200 200
xdotool key --clearmodifiers ctrl+a ctrl+v
Got=$(wait_for_text "$Long") || fail "the long paste reads back as ${#Got} characters"
# There another program's big text is read straight from X, in increments (INCR): ASCII as 8-bit
# text, anything else through UTF-8.
Ones=$(head -c 20000000 /dev/zero | tr '\0' 1)
for Big in "${Ones}0" "ж$Ones"; do
  printf '%s' "$Big" | xclip -i -selection clipboard
  click 200 200
  xdotool key --clearmodifiers ctrl+a ctrl+v
  Got=$(wait_for_text "$Big") || fail "a big paste reads back as ${#Got} characters: '${Got:0:8}'"
done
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
drag_start() {  # the first three characters of the view to 200,100 of the main window or of $1
  click 200 200
  xdotool key --clearmodifiers ctrl+Home shift+Right shift+Right shift+Right
  xdotool mousemove --window "$Main" 17 20 mousedown 1
  sleep 0.2
  xdotool mousemove --window "$Main" 40 20
  sleep 0.2
  xdotool mousemove --window "${1:-$Main}" 100 100
  sleep 0.2
  xdotool mousemove --window "${1:-$Main}" 200 100
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}
drag_start
# As in the rich box, the caret is after the moved text and nothing is selected: Delete takes the
# digit after it, not the moved text.
xdotool key --clearmodifiers Delete
Got=$(box_text)
[[ ${#Got} -eq 20003 && "$Got" == 1*абв*1 ]] || fail "the drag and a Delete gave ${#Got} characters starting '${Got:0:8}'"
xdotool key --clearmodifiers ctrl+z ctrl+z
Got=$(wait_for_text "абв$Long") || fail "undo of the drag gave ${#Got} characters"
# With Ctrl held it copies the selection there instead.
xdotool keydown ctrl
drag_start
xdotool keyup ctrl
Got=$(box_text)
[[ ${#Got} -eq 20007 && "$Got" == абв1*абв*1 ]] || fail "the copying drag gave ${#Got} characters starting '${Got:0:8}'"
xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "абв$Long") || fail "undo of the copying drag gave ${#Got} characters"

# Dragged out to the rich box of a second program, which takes it as a move: the text goes from
# the view, as one step; with Ctrl held the drag copies it and the view keeps it.
"$Program" >"$Work/second.log" 2>&1 &
Second_pid=$!
Pids+=($Second_pid)
Second=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$Second_pid" --class bincoder | head -1)
[ -n "$Second" ] || fail "the second program's window did not show"
xdotool windowmove --sync "$Second" 0 0
sleep 0.5
drag_start "$Second"
Got=$(wait_for_text "$Long") || fail "a drag moved out left ${#Got} characters starting '${Got:0:8}'"
Got=$(box_text "$Second")
[ "$Got" = "абв" ] || fail "the second program got '$Got' from the drag"
xdotool windowactivate --sync "$Main"
xdotool key --clearmodifiers ctrl+z
Got=$(wait_for_text "абв$Long") || fail "undo of the drag out gave ${#Got} characters"
xdotool keydown ctrl
drag_start "$Second"
xdotool keyup ctrl
Got=$(wait_for_text "абв$Long") || fail "a drag copied out left ${#Got} characters starting '${Got:0:8}'"
Got=$(box_text "$Second")
[ "$Got" = "абвабв" ] || fail "the second program got '$Got' from the copying drag"
kill "$Second_pid"

# Return on a focused button presses it: Tab from the box goes to About.
Before=$(box_text)
click 200 200
xdotool key --clearmodifiers Tab Return
About=$(timeout 10 xdotool search --sync --onlyvisible --name '^About -version 1.1$' | head -1)
[ -n "$About" ] || fail "Return on About did not show its window"
Got=$(wait_for_text "$Before") || fail "Return on About changed the text (${#Got} characters)"

if [ "$Framed" = yes ]; then
  Frame=$(frame_of "$About")
  [ "${Frame% *}" = "244,244" ] || fail "the About window's frame stands at $Frame, not 244,244"
  # The window manager minimises even a tool window; About brings it back, normal and in front.
  xdotool windowminimize --sync "$About"
  click 557 108  # About
  for _ in $(seq 20); do
    xprop -id "$About" WM_STATE | grep -q 'window state: Normal' &&
      [ "$(xdotool getactivewindow)" = "$About" ] && break
    sleep 0.2
  done
  xprop -id "$About" WM_STATE | grep -q 'window state: Normal' ||
    fail "About left its window minimised: $(xprop -id "$About" WM_STATE _NET_WM_STATE)"
  xprop -id "$About" _NET_WM_STATE | grep -q HIDDEN && fail "the About window stays hidden"
  [ "$(xdotool getactivewindow)" = "$About" ] || fail "the About window is not in front"
  [ "$(frame_of "$About")" = "$Frame" ] || fail "the About window came back elsewhere"
fi

if [ "$Framed" = yes ]; then
  # Closing the main window ends the program, the About window being open or not.
  xdotool windowactivate --sync "$Main" key --clearmodifiers alt+F4
  for _ in $(seq 50); do kill -0 "$Program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$Program_pid" 2>/dev/null && fail "the program runs on after its main window closed"
  wait "$Program_pid" || fail "the program ended with status $?"

  # On a screen smaller than the windows, at twice the scale: both stay on the screen.
  export QT_SCALE_FACTOR=2
  start_display 1200x800x24
  start_program
  on_screen "$Main" 1200 800 "the main window"
  xdotool key --clearmodifiers Tab Tab Tab Return  # from Encode past Decode and the box to About
  About=$(timeout 10 xdotool search --sync --onlyvisible --name '^About -version 1.1$' | head -1)
  [ -n "$About" ] || fail "About did not show its window on the small screen"
  sleep 0.3
  on_screen "$About" 1200 800 "the About window"
fi
echo "PASSED: pasted, encoded, decoded, undone and About shown through the real windows"
