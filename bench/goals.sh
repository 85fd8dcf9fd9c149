#!/usr/bin/env bash
# The coder's goals side by side in one run: in-process throughput (bincoder_bench), the filter
# against coreutils' basenc --base2msbf as whole processes, and the filter's peak memory on 1 GB.
# Each figure is repeated; the table shows the lowest and the highest of the repeats.
# Usage: bench/goals.sh [build dir, default build/release] [repeats, default 3] [MiB, default 64]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
repeats=${2:-3}
mib=${3:-64}
cli=$build/cli/bincoder-cli
bench=$build/bench/bincoder_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Texts: the weighting text's own symbol frequencies, and cli_vs_basenc.sh's letters; each as
# Windows-1251 bytes and as UTF-8.
python3 - "$work" codetable/WeightText.cpp "$mib" <<'PY'
import pathlib, random, re, sys
work, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()
size = int(sys.argv[3]) << 20
weights = bytes(int(x, 16) for x in re.findall(r"0x([0-9A-F]{2})", source)[:1224])
random.seed(1251)
texts = {
    "weighted": bytes(random.choices(weights, k=size)),
}
alphabet = bytes(range(0xC0, 0x100)) + b"etaoinshrdlu0123456789.,;"
texts["letters"] = bytes(random.choices(alphabet, [1 + (i * 7919) % 31 for i in range(len(alphabet))],
                                        k=size))
for name, data in texts.items():
    (work / f"{name}.bin").write_bytes(data)
    (work / f"{name}.utf8").write_bytes(data.decode("cp1251").encode("utf-8"))
PY

seconds() {  # wall-clock seconds of one command line
  local start end
  start=$(date +%s.%N)
  bash -c "$1"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

spread() {  # "low–high" of the numbers on standard input, with a format
  sort -g | awk -v f="$1" 'NR == 1 { lo = $1 } { hi = $1 } END { printf f "–" f, lo, hi }'
}

rows=()
row() { rows+=("| $1 | $2 | $3 |"); }

# In process: bytes_per_second of every repeat of the whole-machine runs, and of one thread.
"$bench" --benchmark_filter='^(EncodeWeighted|CheckAndDecodeWeighted|CheckAndDecodeAllZeros)/' \
  --benchmark_repetitions="$repeats" --benchmark_format=json > "$work/bench.json" 2> /dev/null
inproc() {  # name pattern -> spread in GB/s
  python3 - "$work/bench.json" "$1" <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print("\n".join(str(r["bytes_per_second"] / 1e9) for r in runs
                if r.get("run_type") == "iteration" and re.search(sys.argv[2], r["name"])))
PY
}
widest=$(python3 -c "import json,sys; print(max(int(r['name'].split('avx2:')[1][0]) for r in json.load(open('$work/bench.json'))['benchmarks']))")
for figure in "EncodeWeighted|encode in process, 64 MiB of weighted text, digits out|8" \
              "CheckAndDecodeWeighted|check and decode in process, its digits in|6" \
              "CheckAndDecodeAllZeros|check and decode of 256 MiB of \"0\"|3"; do
  IFS='|' read -r name text goal <<< "$figure"
  all=$(inproc "^$name/.*avx2:$widest/threads:0" | spread "%.1f")
  one=$(inproc "^$name/.*avx2:$widest/threads:1" | spread "%.1f")
  sse=$(inproc "^$name/.*avx2:0/threads:0" | spread "%.1f")
  row "$text" "$all GB/s (one thread $one, SSE2 $sse)" "$goal GB/s"
done

# Whole processes against basenc, the same input for both.
for text in weighted letters; do
  "$cli" --bytes encode < "$work/$text.bin" > "$work/$text.digits"
  basenc --base2msbf -w0 < "$work/$text.bin" > "$work/$text.base2"
  for mode in bytes utf8; do
    flag=$([ $mode = bytes ] && echo --bytes || true)
    input=$work/$text.$([ $mode = bytes ] && echo bin || echo utf8)
    for direction in encode decode; do
      ratios=()
      for _ in $(seq "$repeats"); do
        if [ $direction = encode ]; then
          ours=$(seconds "'$cli' $flag encode < '$input' > /dev/null")
          theirs=$(seconds "basenc --base2msbf -w0 < '$work/$text.bin' > /dev/null")
        else
          ours=$(seconds "'$cli' $flag decode < '$work/$text.digits' > /dev/null")
          theirs=$(seconds "basenc --base2msbf -d < '$work/$text.base2' > /dev/null")
        fi
        # Digits per second, ours over theirs.
        ratios+=("$(awk -v o="$ours" -v t="$theirs" -v od="$(stat -c %s "$work/$text.digits")" \
          -v td="$(stat -c %s "$work/$text.base2")" 'BEGIN { print (od / o) / (td / t) }')")
      done
      row "filter $direction against basenc, $text text, $mode" \
            "$(printf '%s\n' "${ratios[@]}" | spread "%.1f")×" "3×"
    done
  done
done

# Peak memory on 1 GB of input, each direction.
# head ends the copies early, which the copies see as a closed pipe.
for _ in $(seq $(((1024 + mib - 1) / mib))); do cat "$work/weighted.bin"; done |
  head -c $((1 << 30)) > "$work/big.bin" || true
for _ in $(seq $(((1 << 30) / $(stat -c %s "$work/weighted.digits") + 1))); do cat "$work/weighted.digits"; done |
  tr -d '\n' | head -c $((1 << 30)) > "$work/big.digits" || true
for direction in encode decode; do
  input=$work/big.$([ $direction = encode ] && echo bin || echo digits)
  peaks=()
  for _ in $(seq "$repeats"); do
    peaks+=("$( { /usr/bin/time -f %M "$cli" --bytes $direction < "$input" > /dev/null; } 2>&1 | tail -1)")
  done
  row "filter's peak memory, $direction of 1 GiB" \
    "$(printf '%s\n' "${peaks[@]}" | awk '{ print $1 / 1024 }' | spread "%.0f") MB" "under 64 MB"
done

echo "| figure | measured (lowest–highest of $repeats) | goal |"
echo "|---|---:|---:|"
printf '%s\n' "${rows[@]}"
