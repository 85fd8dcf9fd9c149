#!/bin/bash
# The real main window in a right-to-left language beside the designed one: started with
# LANG=he_IL.UTF-8 (Qt's Hebrew words turn the layout right to left) and with LANG=C.UTF-8, the
# Hebrew window's picture, mirrored, equals the other's pixel for pixel but for what is listed
# below; at the designed size and, where the window manager lets the test resize it, wider.
# Under X (Xvfb and openbox) by default; with "sway" first, natively on Wayland, as a client of a
# headless sway that ../longline/UnderSway.sh starts, where the window is tiled.
# Exits 77 (skipped) when a tool it needs is missing. BINCODER_KEEP_PICTURES, a folder, keeps the
# pictures (xwd under X, PPM on Wayland).
# Usage: MirroredWindow.sh [sway] path/to/bincoder
set -u

Platform=x
if [ "${1:-}" = sway ]; then
  Platform=sway
  shift
fi
Program=${1:?usage: MirroredWindow.sh [sway] path/to/bincoder}
Here=$(cd "$(dirname "$0")" && pwd)
case $Platform in
  x) Tools=(Xvfb openbox xdotool xwd python3) ;;
  sway) Tools=(sway swaymsg grim python3) ;;
esac
for Tool in "${Tools[@]}"; do
  if ! command -v "$Tool" >/dev/null; then
    echo "SKIPPED: $Tool is not installed (scripts/deps.sh test installs it)"
    exit 77
  fi
done
if [ $Platform = sway ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec "$Here/../longline/UnderSway.sh" "$0" sway "$Program"
fi

# shellcheck source-path=SCRIPTDIR source=Session.sh
. "$Here/Session.sh"
fail() {
  echo "FAILED: $*"
  for Log in "$Work"/*.log; do [ -s "$Log" ] && sed "s/^/  $(basename "$Log" .log): /" "$Log"; done
  exit 1
}

# What may differ, as "left,top,width,height,levels" in the left-to-right window's client area
# (levels: how far each colour channel may be off), and why:
# - the captions of Encode, Decode and About, in any way. They are the program's own words, the
#   same in both languages, but a text reads left to right in either, so its glyphs are not
#   mirrored. The button's frame and face around the caption are compared.
# - each button's corners, 2 x 2 pixels, by a few levels: the style draws a rounded corner
#   antialiased at half-pixel places, so the left one and the mirrored right one are not quite
#   the same.
Allowed=()
for Top in 16 48 96; do  # the buttons stand at left 520, 75 x 25
  Allowed+=("523,$((Top + 3)),69,19,255")
  for Corner in 520,$Top 593,$Top 520,$((Top + 23)) 593,$((Top + 23)); do Allowed+=("$Corner,2,2,8"); done
done

if [ $Platform = x ]; then
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR
  Framed=yes
  start_display 1280x1024x24
else
  # The session's folder holds sway's socket beside the display's.
  SWAYSOCK=$(compgen -G "$(dirname "$WAYLAND_DISPLAY")/sway-ipc.*.sock" | head -1)
  [ -n "$SWAYSOCK" ] || fail "sway's socket is not beside $WAYLAND_DISPLAY"
  export SWAYSOCK
fi

# Starts the program in language $1 and sets Program_pid and, under X, Main, its window.
start_program() {
  env -u LC_ALL -u LANGUAGE -u LC_MESSAGES LANG="$1" "$Program" >"$Work/program.log" 2>&1 &
  Program_pid=$!
  Pids+=("$Program_pid")
  if [ $Platform = x ]; then
    Main=$(timeout 20 xdotool search --sync --onlyvisible --pid "$Program_pid" --class bincoder | head -1)
    [ -n "$Main" ] || fail "the main window did not show in $1"
  else
    for _ in $(seq 100); do [ -n "$(rect_on_sway)" ] && break; sleep 0.1; done
    [ -n "$(rect_on_sway)" ] || fail "the main window did not show in $1"
  fi
}
stop_program() {
  kill "$Program_pid"
  wait "$Program_pid" 2>/dev/null
}
# "X,Y WIDTHxHEIGHT" of the main window's client area on the output, as sway has placed it.
rect_on_sway() {
  local X Y Width Height
  read -r X Y Width Height _ < <(timeout 10 swaymsg -t get_tree |
    python3 "$Here/wayland/SwayWindow.py" "$Program_pid" '.*')
  [ -n "${Height:-}" ] && echo "$X,$Y ${Width}x$Height"
}
# The picture of the main window's client area into $1, once two in a row are the same: the
# window has painted all it will.
shoot() {
  local Previous=$Work/previous
  for _ in $(seq 20); do
    sleep 0.3
    if [ $Platform = x ]; then
      xwd -silent -id "$Main" >"$1"
    else
      grim -t ppm -g "$(rect_on_sway)" "$1"
    fi
    cmp -s "$1" "$Previous" && return 0
    cp "$1" "$Previous"
  done
  fail "the window's picture kept changing"
}

Sizes=(designed)
[ $Platform = x ] && Sizes+=(800x600)
for Lang in C.UTF-8 he_IL.UTF-8; do
  start_program "$Lang"
  for Size in "${Sizes[@]}"; do
    if [ "$Size" != designed ]; then
      xdotool windowsize --sync "$Main" "${Size%x*}" "${Size#*x}"
    fi
    shoot "$Work/$Lang-$Size.picture"
  done
  stop_program
done

[ -n "${BINCODER_KEEP_PICTURES:-}" ] && cp "$Work"/*.picture "$BINCODER_KEEP_PICTURES"
for Size in "${Sizes[@]}"; do
  python3 - "$Work/C.UTF-8-$Size.picture" "$Work/he_IL.UTF-8-$Size.picture" "${Allowed[@]}" <<'EOF' ||
import struct, sys

def Read(Path):
    """Width, height and a function from x, y to the pixel's bytes, of an xwd or PPM picture."""
    Data = open(Path, "rb").read()
    if Data[:2] == b"P6":
        Fields, At = [], 2
        while len(Fields) < 3:
            while Data[At:At + 1].isspace():
                At += 1
            End = At
            while not Data[End:End + 1].isspace():
                End += 1
            Fields.append(int(Data[At:End]))
            At = End
        Width, Height, Line, Size, Pixels = Fields[0], Fields[1], Fields[0] * 3, 3, Data[At + 1:]
    else:
        Head = struct.unpack(">25I", Data[:100])
        Width, Height, Line, Size = Head[4], Head[5], Head[12], Head[11] // 8
        Pixels = Data[Head[0] + 12 * Head[19]:]
    return Width, Height, lambda X, Y: Pixels[Y * Line + X * Size:Y * Line + (X + 1) * Size]

Width, Height, Designed = Read(sys.argv[1])
MirroredWidth, MirroredHeight, Mirrored = Read(sys.argv[2])
if (Width, Height) != (MirroredWidth, MirroredHeight):
    sys.exit(f"the windows are {Width}x{Height} and {MirroredWidth}x{MirroredHeight}")
Allowed = [tuple(map(int, Rect.split(","))) for Rect in sys.argv[3:]]
def IsAllowed(X, Y, Off):
    return any(Left <= X < Left + W and Top <= Y < Top + H and Off <= Levels
               for Left, Top, W, H, Levels in Allowed)
Differ = []
for Y in range(Height):
    for X in range(Width):
        Ours, Theirs = Designed(X, Y), Mirrored(Width - 1 - X, Y)
        if Ours != Theirs and not IsAllowed(X, Y, max(abs(A - B) for A, B in zip(Ours, Theirs))):
            Differ.append((X, Y))
if Differ:
    Xs, Ys = [X for X, _ in Differ], [Y for _, Y in Differ]
    sys.exit(f"{len(Differ)} pixels of the {Width}x{Height} window differ, between x {min(Xs)} "
             f"and {max(Xs)}, y {min(Ys)} and {max(Ys)} (of the left-to-right window)")
EOF
    fail "at size $Size, the Hebrew window is not the other one mirrored"
done
echo "PASSED: the right-to-left window is the designed one mirrored (${Sizes[*]})"
