#!/usr/bin/env bash
# Peak memory and time of bincoder-cli on a large input, both directions, as /usr/bin/time gives
# them. Usage: bench/cli_memory.sh [path/to/bincoder-cli] [MiB]
set -euo pipefail
cli=${1:-build/release/cli/bincoder-cli}
mib=${2:-1024}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" --version > /dev/null
yes 'Съешь же ещё этих мягких французских булок, да выпей чаю. The quick brown fox.' |
  head -c "$((mib << 20))" > "$work/text" || true
# Encode's output broken off at the same size; a code cut at the end is dropped on decoding.
"$cli" encode "$work/text" | head -c "$((mib << 20))" > "$work/digits" || true

echo "input: $mib MiB"
for call in "encode text" "--bytes encode text" "-w 76 text" "decode digits" "-d --bytes digits"; do
  read -ra words <<< "$call"
  file=$work/${words[-1]}
  unset 'words[-1]'
  printf '%-24s %s\n' "${call% *}" "$({ /usr/bin/time -f '%e s %M KB' "$cli" "${words[@]}" "$file" > /dev/null; } 2>&1)"
done
