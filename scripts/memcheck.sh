#!/usr/bin/env bash
# Runs the core's and the filter's tests under valgrind's memcheck: an invalid read or write, a
# use of an undefined value or a leak fails the run. The filter, which the tests spawn, runs
# under memcheck too, and its own error exit status fails the test that spawned it.
# Usage: scripts/memcheck.sh [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset debug > /dev/null
cmake --build --preset debug --target bincoder_tests bincoder-cli
# Paths are absolute, since the filter may run in a folder of its test.
logs=$PWD/build/debug/memcheck
rm -rf "$logs"
mkdir -p "$logs"
status=0
# Valgrind's log file takes the lowest free descriptor, so a closed standard output is not closed.
# The tests that fork end their children with _exit and a status, with the test's heap still
# held, which memcheck reports as leaks and turns into its own status; the real memory cgroup's
# child also takes hundreds of megabytes under a limit that valgrind's own would pass.
skip='*EncodeWithoutOutput*:*RealCgroup*:*CgroupsQuota*:*ForkedAfterTheThreadsStarted*'
valgrind --tool=memcheck --trace-children=yes --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --suppressions="$PWD/tests/memcheck.supp" --error-exitcode=99 --log-file="$logs/%p.log" \
  build/debug/tests/bincoder_tests --gtest_filter="${1:-*}-$skip" || status=$?
echo "memcheck: $(ls "$logs" | wc -l) processes checked"
if grep -L 'ERROR SUMMARY: 0 errors' "$logs"/*.log | grep -q .; then
  echo "memcheck found errors (rerun with --track-origins=yes for their origin):" >&2
  grep -L 'ERROR SUMMARY: 0 errors' "$logs"/*.log | xargs cat >&2
  status=1
fi
exit $status
