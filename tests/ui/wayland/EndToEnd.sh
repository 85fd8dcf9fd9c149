#!/bin/bash
# Drives the real program natively on Wayland, under a headless sway of its own: keys through the
# virtual keyboard (wtype), the mouse through the virtual pointer (bincoder_virtual_pointer), the
# clipboard and the primary selection through wl-clipboard, the screen through grim. It starts
# without a word on stderr and draws no scroll bar; pastes of nothing and of an image alone; a
# text typed and pasted in, Encode, Decode,
# undo, the clipboard both ways in the rich box and in the long-line view, the primary selection
# and a middle click, drags within the long-line view, the wrong-symbol message, the About
# window, and closing the main window; then a start at twice the scale. Where the windows go is
# the compositor's, so it reads their places from sway. sway will not run as root: as root, the
# session and the program run as an unprivileged user of their own (created when missing), as any
# other user they run as that user. Every wait has a limit; a missing tool fails the test.
set -u

Program=${1:?usage: EndToEnd.sh path/to/bincoder path/to/bincoder_virtual_pointer}
PointerTool=${2:?usage: EndToEnd.sh path/to/bincoder path/to/bincoder_virtual_pointer}
Here=$(cd "$(dirname "$0")" && pwd)
for Tool in sway swaymsg wtype wl-copy wl-paste grim python3 setpriv; do
  if ! command -v "$Tool" >/dev/null; then
    echo "FAILED: $Tool is not installed (scripts/deps.sh test installs it)"
    exit 1
  fi
done

Work=$(mktemp -d /tmp/bincoder-wayland.XXXXXX)
Pids=()
User=$(id -un)
As=()
Lock=
cleanup() {
  for Pid in "${Pids[@]}"; do kill "$Pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$Work"
  # The last run to end removes the user that a run created.
  if [ -n "$Lock" ] && flock -n -x 9 && [ -e "$Lock.created" ]; then
    userdel "$User" 2>/dev/null && rm -f "$Lock.created"
  fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT
fail() {
  echo "FAILED: $*"
  if [ -n "${Program_pid:-}" ] && ! kill -0 "$Program_pid" 2>/dev/null; then
    wait "$Program_pid"
    echo "  the program had ended, with status $?"
  fi
  [ -s "$Work/program.log" ] && sed 's/^/  program: /' "$Work/program.log"
  [ -s "$Work/sway.log" ] && tail -5 "$Work/sway.log" | sed 's/^/  sway: /'
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  User=bincoder-test
  Lock=/run/lock/bincoder-test-user
  [ -d /run/lock ] || Lock=/tmp/bincoder-test-user
  exec 9>"$Lock"
  timeout 60 flock -x 9 || fail "the lock $Lock stayed taken"
  if ! id "$User" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$User" || fail "could not create the user $User"
    touch "$Lock.created"
  fi
  flock -s 9
  As=(setpriv --reuid="$User" --regid="$User" --clear-groups --)
  chown "$User:" "$Work"
fi
# The user may not reach the build tree: the program and the virtual mouse are copied for it.
install -m 755 "$Program" "$Work/bincoder"
install -m 755 "$PointerTool" "$Work/pointer"
Runtime=$Work/runtime
: >"$Work/repeats"
"${As[@]}" mkdir -m 700 "$Runtime" "$Work/home" || fail "no runtime folder for $User"
# Qt 6.4's Wayland plugin never frees what it is given to offer as the clipboard or the primary
# selection, nor its protocol objects at exit: a leak check at exit would find Qt's leaks there
# (the X test checks ours).
Env=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$Work/home" XDG_RUNTIME_DIR="$Runtime"
     LC_ALL=C.UTF-8 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
     UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")

Width=1280 Height=1024
cat >"$Work/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode --custom ${Width}x${Height}
default_border none
default_floating_border none
EOF
"${As[@]}" "${Env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$Work/sway.conf" >"$Work/sway.log" 2>&1 &
Pids+=($!)
for _ in $(seq 100); do
  compgen -G "$Runtime/sway-ipc.*.sock" >/dev/null && compgen -G "$Runtime/wayland-?" >/dev/null && break
  sleep 0.1
done
compgen -G "$Runtime/sway-ipc.*.sock" >/dev/null || fail "sway did not start"
export XDG_RUNTIME_DIR=$Runtime LC_ALL=C.UTF-8
WAYLAND_DISPLAY=$(basename "$(compgen -G "$Runtime/wayland-?" | head -1)")
SWAYSOCK=$(compgen -G "$Runtime/sway-ipc.*.sock" | head -1)
export WAYLAND_DISPLAY SWAYSOCK
unset DISPLAY

# A keyboard and a mouse that stay: the seat gets them for good, as a desktop has them, so the
# program binds them once and no key or click is sent before it listens.
wtype -s 300000 &
Pids+=($!)
"$Work/pointer" "${Width}x$Height" wait 300000 &
Pids+=($!)

# "X Y WIDTH HEIGHT ID" of the content of program $1's window whose title matches $2 (a regex);
# with $3 "focused", only while it has the seat's focus.
window_of() {
  timeout 10 swaymsg -t get_tree | python3 "$Here/SwayWindow.py" "$@"
}
wait_for_window() {  # sets Place to window_of's answer, within 20 s
  for _ in $(seq 100); do
    Place=$(window_of "$@")
    [ -n "$Place" ] && return 0
    sleep 0.2
  done
  return 1
}
MainTitle=$'\u200b'
start_program() {
  "${As[@]}" "${Env[@]}" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" QT_QPA_PLATFORM=wayland \
    "$Work/bincoder" >"$Work/program.log" 2>&1 &
  Program_pid=$!
  Pids+=($Program_pid)
  # setpriv runs the program in its own place: the process is the program.
  wait_for_window "$Program_pid" "$MainTitle" || fail "the main window did not show"
  read -r MainX MainY MainW MainH MainId <<<"$Place"
  sleep 0.5
}

click() {  # a point of the main window's client area, or of the window at $3 $4; button $5
  timeout 10 "$Work/pointer" "${Width}x$Height" move $((${3:-$MainX} + $1)) $((${4:-$MainY} + $2)) \
    click "${5:-left}" || fail "the virtual pointer failed"
  sleep 0.3
}
keys() {  # wtype's arguments
  timeout 10 wtype "$@" || fail "wtype $* failed"
}
# Another program's reading of the clipboard, or with --primary of the primary selection, once
# there is one, within 5 s; emptied first, it is read only once the program has filled it.
read_selection() {
  for _ in $(seq 25); do
    timeout 5 wl-paste -n ${1:-} 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
empty_selection() {
  timeout 5 wl-copy --clear ${1:-} || fail "wl-copy could not empty the selection"
}
# On a loaded machine a copy or paste key now and then does nothing (about one run in four
# under ASan at a load of 20 or more), so each is tried up to three times; the last line counts
# the repeats (in a file: box_text runs in a subshell).
repeated() { echo "$1" >>"$Work/repeats"; }
box_text() {  # the whole text of the box, through the clipboard
  for Try in 1 2 3; do
    [ "$Try" -gt 1 ] && repeated copy
    empty_selection
    click 200 200
    keys -M ctrl a c -m ctrl
    read_selection && return 0
  done
  return 1
}
wait_for_text() {  # within 20 s
  local Want=$1 Got="" End=$((SECONDS + 20))
  while [ $SECONDS -lt $End ]; do
    Got=$(box_text)
    [ "$Got" = "$Want" ] && return 0
    sleep 0.3
  done
  echo "$Got"
  return 1
}
offer() {  # text $1 offered by another program as the clipboard, or with --primary as that
  printf '%s' "$1" >"$Work/offered"
  wl-copy --foreground ${2:-} <"$Work/offered" &
  Pids+=($!)
  for _ in $(seq 50); do
    timeout 5 wl-paste -n ${2:-} 2>/dev/null | cmp -s - "$Work/offered" && return 0
    sleep 0.2
  done
  fail "wl-copy did not offer ${#1} characters"
}
paste_in() {  # text $1 from another program's clipboard over the whole box; $2 names it
  local Got
  for Try in 1 2 3; do
    [ "$Try" -gt 1 ] && repeated paste
    offer "$1"
    click 200 200
    keys -M ctrl a v -m ctrl
    Got=$(box_text)
    [ "$Got" = "$1" ] && return 0
  done
  fail "$2 reads back as ${#Got} characters starting '${Got:0:8}'"
}
# True when the content of window "$1" (x y w h) right of x $2 and below y $3 is one plain colour.
plain_beyond() {
  local X Y W H
  read -r X Y W H _ <<<"$1"
  timeout 10 grim -t ppm -g "$X,$Y ${W}x$H" - | python3 -c '
import sys
Data = sys.stdin.buffer.read()
Magic, Width, Height, Depth, Pixels = Data.split(maxsplit=4)
Width, Height = int(Width), int(Height)
At = lambda X, Y: Pixels[(Y * Width + X) * 3:(Y * Width + X + 1) * 3]
Right, Below = int(sys.argv[1]), int(sys.argv[2])
Seen = {At(X, Y) for X in range(Right, Width) for Y in range(Height)}
Seen |= {At(X, Y) for X in range(Width) for Y in range(Below, Height)}
sys.exit(0 if Magic == b"P6" and len(Seen) == 1 else 1)' "$2" "$3"
}

start_program
[ -s "$Work/program.log" ] && fail "the program warned at start-up"
plain_beyond "$Place" 596 498 || fail "the window shows scroll bars or more beyond its controls"

# Keys reach the window once a click has given it the seat's focus. With the clipboard and the
# primary selection empty, or only an image on the clipboard, Ctrl+V, Shift+Insert and a middle
# click paste nothing: the text stays and the program goes on.
click 200 200
keys abc
empty_selection
empty_selection --primary
keys -M ctrl v -m ctrl -M shift -k Insert -m shift
click 200 300 "" "" middle
sleep 0.5
kill -0 "$Program_pid" 2>/dev/null || fail "a paste of nothing ended the program"
Got=$(wait_for_text abc) || fail "a paste of nothing gave '$Got'"
printf '\x89PNG\r\n' >"$Work/image"
wl-copy --foreground -t image/png <"$Work/image" &
Pids+=($!)
for _ in $(seq 50); do timeout 5 wl-paste -l 2>/dev/null | grep -qx image/png && break; sleep 0.2; done
click 200 200
keys -M ctrl v -m ctrl -M shift -k Insert -m shift
sleep 0.5
kill -0 "$Program_pid" 2>/dev/null || fail "a paste of an image ended the program"
Got=$(wait_for_text abc) || fail "a paste of an image gave '$Got'"
keys -M ctrl a -m ctrl -k Delete

Text=$'Привет, мир!\nЁлка 2024'
Coded='Привет,мир!Ёлка2024'
click 200 200
keys 'Привет, мир!' -k Return 'Ёлка 2024'
Got=$(wait_for_text "$Text") || fail "the typed text reads back as '$Got'"
paste_in "$Text" 'the pasted text'

click 557 28  # Encode
Digits=$(box_text)
[[ "$Digits" =~ ^[01]+$ ]] || fail "Encode gave '$Digits', not a digit string"
click 557 60  # Decode
Got=$(wait_for_text "$Coded") || fail "Decode gave '$Got', not '$Coded'"
keys -M ctrl z -m ctrl
Got=$(wait_for_text "$Digits") || fail "undo of Decode gave '$Got'"
keys -M ctrl z -m ctrl
Got=$(wait_for_text "$Text") || fail "undo of Encode gave '$Got'"

# In the rich box, selecting offers the primary selection and a middle click pastes it.
empty_selection --primary
click 200 200
keys -M ctrl -k Home -m ctrl -M shift -k End -m shift
Got=$(read_selection --primary)
[ "$Got" = 'Привет, мир!' ] || fail "the rich box's primary selection is '$Got'"
offer 'абв' --primary
click 200 300 "" "" middle
Got=$(wait_for_text "$Text"'абв') || fail "a middle click in the rich box gave '$Got'"

# An Encode whose result is a long line shows the long-line view; it copies and pastes too.
Prose=$(for _ in $(seq 100); do printf 'привет мир '; done)
paste_in "$Prose" 'the pasted prose'
click 557 28  # Encode
Digits=$(box_text)
[[ "$Digits" =~ ^[01]+$ && ${#Digits} -gt 20000 ]] || fail "Encode of the prose gave ${#Digits} characters"
click 557 60  # Decode
Got=$(wait_for_text "${Prose// /}") || fail "Decode of the long line gave ${#Got} characters"
keys -M ctrl z -m ctrl
Got=$(wait_for_text "$Digits") || fail "undo of Decode of the long line gave ${#Got} characters"

Long=$(head -c 20001 /dev/zero | tr '\0' 1)
paste_in "$Long" 'the long paste'
# Typed keys edit it, in the view.
click 200 200
keys -M ctrl -k Home -m ctrl 'жж' -k BackSpace
Got=$(wait_for_text "ж$Long") || fail "keys in the long-line view gave ${#Got} characters starting '${Got:0:8}'"
keys -M ctrl -k Home -m ctrl -k Delete
Got=$(wait_for_text "$Long") || fail "Delete in the long-line view gave ${#Got} characters starting '${Got:0:8}'"

# There too, selecting offers the primary selection and a middle click pastes it.
empty_selection --primary
click 200 200
keys -M ctrl -k Home -m ctrl -M shift -k End -m shift
Primary=$(read_selection --primary)
[[ "$Primary" =~ ^1+$ && ${#Primary} -lt 20001 ]] || fail "the long-line view's primary selection is '${Primary:0:20}'"
offer 'абв' --primary
click 12 20 "" "" middle
Got=$(box_text)
[ "$Got" = "абв$Long" ] || fail "a middle click gave ${#Got} characters starting '${Got:0:8}'"

# A drag of the selection moves it within the view, as one step.
select_start() {  # the first three characters of the view
  click 200 200
  keys -M ctrl -k Home -m ctrl -M shift -k Right -k Right -k Right -m shift
}
drag() {  # from the selection to 200,100
  timeout 10 "$Work/pointer" "${Width}x$Height" move $((MainX + 17)) $((MainY + 20)) down left wait 200 \
    move $((MainX + 40)) $((MainY + 20)) wait 200 move $((MainX + 100)) $((MainY + 100)) \
    wait 200 move $((MainX + 200)) $((MainY + 100)) wait 300 up left ||
    fail "the virtual pointer failed"
  sleep 0.5
}
select_start
drag
Got=$(box_text)
[[ ${#Got} -eq 20004 && "$Got" == 1*абв*1 ]] || fail "the drag gave ${#Got} characters starting '${Got:0:8}'"
keys -M ctrl z -m ctrl
Got=$(wait_for_text "абв$Long") || fail "undo of the drag gave ${#Got} characters"
# With Ctrl held it copies the selection there instead. The seat takes its modifiers from the
# keyboard that spoke last, so one that holds Ctrl speaks after the selecting keys.
select_start
timeout 15 wtype -M ctrl -s 6000 -m ctrl &
Holder=$!
sleep 1
drag
wait "$Holder"
Got=$(box_text)
[[ ${#Got} -eq 20007 && "$Got" == абв1*абв*1 ]] || fail "the copying drag gave ${#Got} characters starting '${Got:0:8}'"
keys -M ctrl z -m ctrl
Got=$(wait_for_text "абв$Long") || fail "undo of the copying drag gave ${#Got} characters"

# Decode of a text with a wrong symbol shows a message box, and the symbol selected once it is
# closed. (Qt copies a message box's words only on Windows; the widget tests read them.)
paste_in '01x10' 'the wrong code'
click 557 60  # Decode
wait_for_window "$Program_pid" bincoder focused || fail "Decode of '01x10' showed no message box"
keys -k Return
for _ in $(seq 25); do [ -z "$(window_of "$Program_pid" bincoder)" ] && break; sleep 0.2; done
[ -z "$(window_of "$Program_pid" bincoder)" ] || fail "Return left the message box open"
empty_selection
keys -k Tab -M ctrl c -m ctrl  # from Decode to the box, which keeps its selection
Got=$(read_selection)
[ "$Got" = x ] || fail "after the message the box selects '$Got', not the wrong symbol"
Got=$(wait_for_text '01x10') || fail "the message changed the text to '$Got'"

# Return on a focused button presses it: Tab from the box goes to About, which shows on the screen.
show_about() {
  click 200 200
  keys -k Tab -k Return
  wait_for_window "$Program_pid" 'About -version 1\.1' || fail "Return on About did not show its window $1"
  local X Y W H
  read -r X Y W H _ <<<"$Place"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le "$Width" ] && [ $((Y + H)) -le "$Height" ] ||
    fail "the About window at ${Place% *} runs off the $Width x $Height screen $1"
}
# Closing the main window ends the program, the About window being open.
close_main_window() {
  timeout 10 swaymsg "[con_id=$MainId] kill" >/dev/null || fail "sway could not close the window"
  for _ in $(seq 300); do kill -0 "$Program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$Program_pid" 2>/dev/null && fail "the program runs on after its main window closed $1"
  wait "$Program_pid" || fail "the program ended with status $? $1"
}
show_about ""
Got=$(wait_for_text '01x10') || fail "Return on About changed the text to '$Got'"
[ -s "$Work/program.log" ] && fail "the program warned"
close_main_window ""

# At twice the scale: the window is drawn in twice the pixels, without a warning, and About
# shows on the screen, whose layout is now half as many (logical) pixels wide and high.
timeout 10 swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "sway could not scale its output"
Width=$((Width / 2)) Height=$((Height / 2))
start_program
[ -s "$Work/program.log" ] && fail "the program warned at start-up at twice the scale"
Drawn=$(timeout 10 grim -t ppm -g "$MainX,$MainY ${MainW}x$MainH" - |
  python3 -c 'import sys; print(sys.stdin.buffer.read().split(maxsplit=3)[1].decode())')
[ "$Drawn" = $((MainW * 2)) ] || fail "at twice the scale a window $MainW wide is drawn $Drawn pixels wide"
show_about "at twice the scale"
[ -s "$Work/program.log" ] && fail "the program warned at twice the scale"
close_main_window "at twice the scale"
echo "PASSED: typed, pasted, encoded, decoded, undone, copied, dragged and About shown on Wayland" \
  "($(grep -c copy "$Work/repeats") copy and $(grep -c paste "$Work/repeats") paste keys repeated)"
