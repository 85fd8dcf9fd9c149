#!/usr/bin/env bash
# The filter's goals side by side in one run: whole processes of bincoder-cli against coreutils'
# basenc --base2msbf at 64 KiB to 1 GiB, the one-word call, the peak memory on 1 GiB, the coder in
# process (bincoder_bench), this machine's memory read and write speeds, and encoding 1 GiB on 2
# and on all processors beside the coder in process on as many threads.
# The texts have the weighting text's own symbol frequencies; basenc codes random bytes that give
# as many digits (at 1 GiB, as many bytes: its input would be three times larger). Decoding takes
# the digits of the same text. Each row is the best of its runs; output goes to /dev/null.
# Usage: bench/goals.sh [build dir, default build/release] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-5}
cli=$(realpath "$build/cli/bincoder-cli")
bench=$build/bench/bincoder_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v hyperfine > /dev/null || { echo "goals.sh needs hyperfine (scripts/deps.sh test)" >&2; exit 1; }

# 64 MiB of text as Windows-1251 bytes and as UTF-8; the smaller sizes are its starts.
python3 - "$work" codetable/WeightText.cpp <<'PY'
import pathlib, random, re, sys
work, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()
weights = bytes(int(x, 16) for x in re.findall(r"0x([0-9A-F]{2})", source)[:1224])
random.seed(1251)
data = bytes(random.choices(weights, k=64 << 20))
for name, size in (("64K", 64 << 10), ("1M", 1 << 20), ("4M", 4 << 20), ("64M", 64 << 20)):
    (work / f"{name}.bin").write_bytes(data[:size])
    (work / f"{name}.utf8").write_bytes(data[:size].decode("cp1251").encode("utf-8"))
(work / "word.utf8").write_bytes("привет\n".encode())
(work / "word.bin").write_bytes("привет\n".encode("cp1251"))
PY
digits() { stat -c %s "$1"; }
for size in 64K 1M 4M 64M; do
  "$cli" --bytes "$work/$size.bin" | tr -d '\n' > "$work/$size.digits"
  # Random bytes of as many digits, and their digits.
  head -c $(($(digits "$work/$size.digits") / 8)) /dev/urandom > "$work/$size.random"
  basenc --base2msbf -w0 "$work/$size.random" > "$work/$size.base2"
done

# The best seconds of a command line, over Runs runs (a pipe needs the shell, which hyperfine
# subtracts).
best() {
  local runs=$1 shell=$2
  shift 2
  hyperfine --runs "$runs" --warmup 1 $([ "$shell" = none ] && echo -N) --export-json "$work/h.json" \
    "$@" > /dev/null 2>&1
  python3 -c "import json,sys; r = json.load(open(sys.argv[1]))['results'][0]; print(r['min'], r['user'] + r['system'])" \
    "$work/h.json"
}
# Our digits, our "seconds cpu", their digits, their "seconds cpu": the ratio of wall-clock digits
# per second, and in brackets that of processor time (user and system, the mean), which other
# programs running beside it disturb less.
ratio() {
  awk -v od="$1" -v ot="${2% *}" -v oc="${2#* }" -v td="$3" -v tt="${4% *}" -v tc="${4#* }" \
    'BEGIN { printf "%.2f× (%.2f×)", (od / ot) / (td / tt), (od / oc) / (td / tc) }'
}

echo "Memory: $("$build/bench/bincoder_memory_speed" 256 5)"
echo
echo "filter/basenc, digits per second, best of $runs (1 GiB: best of $(((runs + 1) / 2)), through pipes;"
echo "in brackets by processor time, the pipe's other programs included):"
echo
echo "| input | encode, bytes | encode, UTF-8 | decode, bytes | decode, UTF-8 |"
echo "|---|---:|---:|---:|---:|"
for size in 64K 1M 4M 64M; do
  d=$(digits "$work/$size.digits")
  n=$runs
  [ $size = 64K ] && n=$((runs * 10))
  encode_theirs=$(best "$n" none "basenc --base2msbf -w0 $work/$size.random")
  decode_theirs=$(best "$n" none "basenc --base2msbf -d $work/$size.base2")
  cells=()
  for mode in "--bytes $work/$size.bin" "$work/$size.utf8"; do
    cells+=("$(ratio "$d" "$(best "$n" none "$cli $mode")" "$d" "$encode_theirs")")
  done
  for mode in "--bytes" ""; do
    cells+=("$(ratio "$d" "$(best "$n" none "$cli $mode -d $work/$size.digits")" "$d" "$decode_theirs")")
  done
  echo "| $size | ${cells[0]} | ${cells[1]} | ${cells[2]} | ${cells[3]} |"
done

# 1 GiB: the 64 MiB files sixteen times over through a pipe, for both programs; decoding takes
# a gigabyte of digits, the start of the 64 MiB text's.
n=$(((runs + 1) / 2))
sixteen() { printf "cat"; for _ in $(seq 16); do printf " %s" "$1"; done; }
gib=$((1 << 30))
our_digits=$((16 * $(digits "$work/64M.digits")))
cells=()
head -c $((64 << 20)) "$work/64M.random" > "$work/random"
theirs=$(best "$n" shell "$(sixteen "$work/random") | basenc --base2msbf -w0")
for mode in "--bytes:$work/64M.bin" ":$work/64M.utf8"; do
  ours=$(best "$n" shell "$(sixteen "${mode#*:}") | $cli ${mode%%:*}")
  cells+=("$(ratio "$our_digits" "$ours" $((8 * gib)) "$theirs")")
done
theirs=$(best "$n" shell "head -c $gib $work/64M.base2 | basenc --base2msbf -d")
for mode in "--bytes" ""; do
  ours=$(best "$n" shell "head -c $gib $work/64M.digits | $cli $mode -d")
  cells+=("$(ratio $gib "$ours" $gib "$theirs")")
done
echo "| 1G | ${cells[0]} | ${cells[1]} | ${cells[2]} | ${cells[3]} |"

# Peak memory on 1 GiB, each way.
peak() {  # a pipeline whose last command runs under /usr/bin/time
  bash -c "$1" 2>&1 > /dev/null | tail -1 | awk '{ printf "%.1f MB", $1 / 1024 }'
}
echo
echo "Peak memory on 1 GiB: encode $(peak "$(sixteen "$work/64M.bin") | /usr/bin/time -f %M $cli --bytes"), \
UTF-8 encode $(peak "$(sixteen "$work/64M.utf8") | /usr/bin/time -f %M $cli"), \
decode $(peak "head -c $gib $work/64M.digits | /usr/bin/time -f %M $cli -d")"

# One word, as a script calls the filter: the median of 300 calls.
hyperfine -N --runs 300 --warmup 20 --export-json "$work/word.json" "$cli $work/word.utf8" \
  "basenc --base2msbf $work/word.bin" "true" > /dev/null 2>&1
python3 - "$work/word.json" <<'PY'
import json, sys
ours, theirs, true = (r["median"] * 1e3 for r in json.load(open(sys.argv[1]))["results"])
print(f"\nOne-word call (median of 300): bincoder-cli {ours:.2f} ms, basenc {theirs:.2f} ms "
      f"({ours - theirs:+.2f} ms), true {true:.2f} ms")
PY

# In process, both cores and one thread, widest vectors.
if [ -x "$bench" ]; then
  "$bench" --benchmark_filter='^(EncodeWeighted|CheckAndDecodeWeighted)/' \
    --benchmark_repetitions=3 --benchmark_format=json > "$work/bench.json" 2> /dev/null
  python3 - "$work/bench.json" <<'PY'
import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") == "iteration"]
widest = max(int(r["name"].split("avx2:")[1][0]) for r in runs)
print("\nIn process, 64 MiB, best of 3:")
for name, what in (("EncodeWeighted", "encode"), ("CheckAndDecodeWeighted", "check and decode")):
    def best(threads):
        return max(r["bytes_per_second"] for r in runs
                   if r["name"].startswith(name + "/") and f"avx2:{widest}/threads:{threads}" in r["name"]) / 1e9
    print(f"  {what}: {best(0):.1f} GB/s on every core, {best(1):.1f} GB/s on one thread")
PY
fi

# Encoding 1 GiB on 2 processors and on all of them (taskset): the filter from a file and through
# a pipe, its digits per second over the coder's in process on as many threads (bincoder_bench
# under the same taskset, widest vectors), and UTF-8 (the same text, 1.7 times the bytes) over
# Windows-1251 bytes in seconds. Output to /dev/null.
if [ -x "$bench" ]; then
  for _ in $(seq 16); do cat "$work/64M.bin"; done > "$work/1G.bin"
  for _ in $(seq 16); do cat "$work/64M.utf8"; done > "$work/1G.utf8"
  gib_digits=$((16 * $(digits "$work/64M.digits")))
  echo
  echo "Encoding 1 GiB, best of $n (G digits/s; in brackets, over the coder in process on as many threads):"
  echo
  echo "| processors | in process | bytes, file | UTF-8, file | bytes, pipe | UTF-8, pipe | UTF-8 over bytes, file |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for cpus in 2 $(nproc); do
    mask=0-$((cpus - 1))
    taskset -c "$mask" "$bench" --benchmark_filter='^EncodeWeighted/MiB:64/avx2:./threads:0/' \
      --benchmark_repetitions=3 --benchmark_format=json > "$work/cores.json" 2> /dev/null
    inproc=$(python3 -c "import json,sys; print(max(r['bytes_per_second'] for r in json.load(open(sys.argv[1]))['benchmarks'] if r.get('run_type') == 'iteration') / 1e9)" "$work/cores.json")
    cells=()
    for call in "none:$cli --bytes $work/1G.bin" "none:$cli $work/1G.utf8" \
      "shell:cat $work/1G.bin | taskset -c $mask $cli --bytes" "shell:cat $work/1G.utf8 | taskset -c $mask $cli"; do
      shell=${call%%:*} line=${call#*:}
      [ "$shell" = none ] && line="taskset -c $mask $line"
      cells+=("$(best "$n" "$shell" "$line")")
    done
    row="| $cpus | $(printf %.1f "$inproc")"
    for cell in "${cells[@]}"; do
      row+=" | $(awk -v d="$gib_digits" -v t="${cell% *}" -v g="$inproc" 'BEGIN { printf "%.1f (%.2f)", d / t / 1e9, d / t / 1e9 / g }')"
    done
    row+=" | $(awk -v u="${cells[1]% *}" -v b="${cells[0]% *}" 'BEGIN { printf "%.2f", u / b }') |"
    echo "$row"
  done
fi
