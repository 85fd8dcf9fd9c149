#!/bin/bash
# Runs a command as a Wayland client of a headless sway of its own, with wl-clipboard at hand.
# sway refuses to run as root: then it runs as nobody, and the command connects to its socket.
# Usage: tests/longline/UnderSway.sh command [argument]...
set -u

for Tool in sway wl-copy wl-paste; do
  command -v "$Tool" >/dev/null || { echo "$Tool is not installed (scripts/deps.sh test)"; exit 1; }
done

Work=$(mktemp -d)
Session=$Work/session
Client=$Work/client
mkdir -m 700 "$Session" "$Client"
As=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$Session"
  chmod 755 "$Work"
  As=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
printf 'output HEADLESS-1 resolution 1280x1024\n' >"$Work/config"
chmod 644 "$Work/config"

# The runtime directory is the session's own, so its socket's name is too.
env -i PATH="$PATH" HOME="$Session" XDG_RUNTIME_DIR="$Session" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${As[@]}" sway -c "$Work/config" >"$Work/sway.log" 2>&1 &
Sway=$!
# sway may miss a TERM that comes while it starts: then it is killed.
Stop() {
  kill "$Sway" 2>/dev/null
  for _ in $(seq 30); do kill -0 "$Sway" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$Sway" 2>/dev/null
  wait "$Sway" 2>/dev/null
  rm -rf "$Work"
}
trap Stop EXIT

Socket=
for _ in $(seq 100); do
  Socket=$(find "$Session" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
  [ -n "$Socket" ] && break
  sleep 0.1
done
[ -n "$Socket" ] || { echo "sway did not start:"; cat "$Work/sway.log"; exit 1; }

export WAYLAND_DISPLAY=$Socket XDG_RUNTIME_DIR=$Client QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
