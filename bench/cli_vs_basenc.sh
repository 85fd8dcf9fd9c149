#!/usr/bin/env bash
# Digits per second of bincoder-cli against coreutils' basenc --base2msbf, both directions, as
# whole processes on the same input. Usage: bench/cli_vs_basenc.sh [path/to/bincoder-cli] [MiB]
set -euo pipefail
cli=${1:-build/release/cli/bincoder-cli}
mib=${2:-64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" --version > /dev/null
# A text of Cyrillic and Latin letters with uneven weights, as Windows-1251 bytes and as UTF-8.
python3 - "$work" "$mib" <<'PY'
import random, sys, pathlib
work, mib = pathlib.Path(sys.argv[1]), int(sys.argv[2])
alphabet = bytes(range(0xC0, 0x100)) + b"etaoinshrdlu0123456789.,;"
weights = [1 + (i * 7919) % 31 for i in range(len(alphabet))]
random.seed(1251)
data = bytes(random.choices(alphabet, weights, k=mib << 20))
(work / "text.bin").write_bytes(data)
(work / "text.utf8").write_bytes(data.decode("cp1251").encode("utf-8"))
PY

best() {  # best of three wall-clock seconds of a command line
  local best=999999
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    bash -c "$1"
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (t < best ? t : best) }')
  done
  echo "$best"
}

"$cli" --bytes encode < "$work/text.bin" > "$work/digits"
basenc --base2msbf -w0 < "$work/text.bin" > "$work/base2"
ours_digits=$(( $(stat -c %s "$work/digits") - 1 ))
theirs_digits=$(( $(stat -c %s "$work/base2") ))

row() {  # name seconds digits
  printf '%-34s %8.3f s %14d digits %8.0f M digits/s\n' "$1" "$2" "$3" "$(awk -v d="$3" -v t="$2" 'BEGIN { print d / t / 1e6 }')"
}
echo "input: $mib MiB of text"
t=$(best "'$cli' --bytes encode < '$work/text.bin' > /dev/null"); row "bincoder-cli --bytes encode" "$t" "$ours_digits"
t=$(best "'$cli' encode < '$work/text.utf8' > /dev/null"); row "bincoder-cli encode (UTF-8)" "$t" "$ours_digits"
t=$(best "basenc --base2msbf -w0 < '$work/text.bin' > /dev/null"); row "basenc --base2msbf" "$t" "$theirs_digits"
t=$(best "'$cli' --bytes decode < '$work/digits' > /dev/null"); row "bincoder-cli --bytes decode" "$t" "$ours_digits"
t=$(best "'$cli' decode < '$work/digits' > /dev/null"); row "bincoder-cli decode (UTF-8)" "$t" "$ours_digits"
t=$(best "basenc --base2msbf -d < '$work/base2' > /dev/null"); row "basenc --base2msbf -d" "$t" "$theirs_digits"
