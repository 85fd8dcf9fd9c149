#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time, one after another,
# starting from its seeds in fuzz/corpus/<target> and keeping what it finds in fuzz/corpus-run/.
# Usage: fuzz/run.sh [SECONDS per target, default 60] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(Digits Encode Cp1251 CodeTable Stream)

scripts/deps.sh test
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

failed=0
summary=()
for target in "${targets[@]}"; do
  work=fuzz/corpus-run/$target
  log=fuzz/corpus-run/$target.log
  mkdir -p "$work"
  echo "== $target: $seconds s"
  if build/fuzz/fuzz/${target}Fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="fuzz/corpus-run/$target-" \
      "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
    grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
    figure() { grep -E "^stat::$1:" "$log" | awk '{print $2}'; }
    summary+=("$(printf '%-10s %10s exec/s %10s runs %6s MB' "$target" \
      "$(figure average_exec_per_sec)" "$(figure number_of_executed_units)" "$(figure peak_rss_mb)")")
  else
    failed=1
    echo "$target FAILED; the input is kept as fuzz/corpus-run/$target-*" >&2
    tail -n 40 "$log" >&2
  fi
done
echo "== rates over $seconds s each"
printf '%s\n' "${summary[@]}"
exit $failed
