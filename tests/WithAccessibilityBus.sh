#!/bin/bash
# Runs a command with a D-Bus session and an AT-SPI bus of its own, both ended with it, and Qt's
# accessibility bridge on, as a desktop with a screen reader has them. With --xvfb first, the
# command gets an X display of its own too. Nothing waits without a time limit.
# Exits 77 (skipped) only when a tool it needs is missing.
set -u

Launcher=/usr/libexec/at-spi-bus-launcher
if [ -z "${BINCODER_ACCESSIBILITY_BUS:-}" ]; then
  for Tool in dbus-run-session dbus-send "$Launcher"; do
    if ! command -v "$Tool" >/dev/null; then
      echo "SKIPPED: $Tool is not installed (apt-get install dbus-daemon dbus-bin at-spi2-core)"
      exit 77
    fi
  done
  Work=$(mktemp -d)
  Xvfb_pid=
  if [ "${1:-}" = --xvfb ]; then
    shift
    command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed (apt-get install xvfb)"; exit 77; }
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" 2>"$Work/xvfb.log" &
    Xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$Work/display" ] && break; sleep 0.1; done
    [ -s "$Work/display" ] || { echo "FAILED: Xvfb did not start: $(cat "$Work/xvfb.log")"; exit 1; }
    export DISPLAY=:$(cat "$Work/display")
  fi
  # The buses' sockets go to a folder of this run, not to one that another run shares.
  mkdir -m 700 "$Work/runtime"
  export XDG_RUNTIME_DIR=$Work/runtime BINCODER_ACCESSIBILITY_BUS=1
  timeout -k 5 "${BINCODER_BUS_TIMEOUT:-600}" dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  Status=$?
  [ -n "$Xvfb_pid" ] && kill "$Xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$Work"
  exit "$Status"
fi

# Within the session: AT-SPI's bus starts now, so that Qt finds it when it starts.
dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null || { echo "FAILED: AT-SPI's bus did not start"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
