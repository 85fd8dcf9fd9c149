#!/bin/bash
# Runs a command on an X display of its own, framed by openbox where it is installed, as on a
# desktop. Exits 77 (skipped) only when Xvfb is missing.
set -u
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed (apt-get install xvfb)"; exit 77; }
Here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAILED: $*"
  exit 1
}
# shellcheck source-path=SCRIPTDIR source=Session.sh
. "$Here/Session.sh"
Framed=no
command -v openbox >/dev/null && Framed=yes
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
start_display 1280x1024x24
"$@"
