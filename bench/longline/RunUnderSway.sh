#!/bin/bash
# Runs the long-line benchmark on Wayland, under a headless sway of its own, with wl-clipboard as
# the other program.
# Usage: bench/longline/RunUnderSway.sh build/release/bench/longline/bincoder_longline_bench [all]
set -u

Bench=${1:?usage: RunUnderSway.sh path/to/bincoder_longline_bench [all | mode digits [file]]}
shift
export LC_ALL=C.UTF-8
exec "$(dirname "$0")/../../tests/longline/UnderSway.sh" "$Bench" "$@"
