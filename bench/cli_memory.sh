#!/usr/bin/env bash
# Peak memory of bincoder-cli on a large input in both directions, as /usr/bin/time gives it; the
# input streams in through a pipe, so the time shown is mostly the writer's.
# Usage: bench/cli_memory.sh [path/to/bincoder-cli] [MiB]
set -euo pipefail
cli=${1:-build/release/cli/bincoder-cli}
bytes=$((${2:-1024} << 20))
text() { yes 'Съешь же ещё этих мягких французских булок, да выпей чаю. The quick brown fox.' | head -c "$bytes"; }
# Encode's output broken off at the same size; a code cut at the end is dropped on decoding.
digits() { text | "$cli" encode | head -c "$bytes"; }
peak() { { /usr/bin/time -f '%M KB peak, %e s' "$@" > /dev/null; } 2>&1; }

echo "input: $bytes bytes"
printf '%-22s %s\n' "encode" "$(text | peak "$cli" encode)"
printf '%-22s %s\n' "--bytes encode" "$(text | peak "$cli" --bytes encode)"
printf '%-22s %s\n' "--wrap=76" "$(text | peak "$cli" --wrap=76)"
printf '%-22s %s\n' "decode" "$(digits | peak "$cli" decode)"
printf '%-22s %s\n' "--bytes decode" "$(digits | peak "$cli" --bytes decode)"
