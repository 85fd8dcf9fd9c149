# shellcheck shell=bash
# Sourced by the scripts that drive the real program under X: a scratch folder, Work, that goes
# at exit with the processes started in the background whose ids are in Pids; and start_display.
# The script defines fail, which tells why and exits 1.
Work=$(mktemp -d)
Pids=()
cleanup() {
  for Pid in "${Pids[@]}"; do kill "$Pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$Work"
}
trap cleanup EXIT

# A display of our own of the size given ($1, as Xvfb takes it), on whatever number is free, as
# DISPLAY; with the window manager where Framed is yes.
start_display() {
  : >"$Work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$Work/display" 2>"$Work/xvfb.log" &
  Pids+=($!)
  for _ in $(seq 100); do [ -s "$Work/display" ] && break; sleep 0.1; done
  [ -s "$Work/display" ] || fail "Xvfb did not start: $(cat "$Work/xvfb.log")"
  DISPLAY=:$(cat "$Work/display")
  export DISPLAY
  if [ "${Framed:-no}" = yes ]; then
    openbox >"$Work/openbox.log" 2>&1 &
    Pids+=($!)
    sleep 1
  fi
}
