#!/usr/bin/env bash
# Builds and runs every test twice: a normal build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer (the package test runs in the normal build only), then the fuzz
# targets briefly. Warnings are errors here.
#
# It prints a line as each step starts; what the steps print goes to logs in the build
# directories (build.log, ctest.log; fuzz.log in build/fuzz), shown where a step fails. The
# last lines are the verdicts, one per build, the fuzz targets' and the sum of them all:
#
#     normal: 512 passed, 0 failed, 2 skipped
#     asan: 511 passed, 0 failed, 2 skipped
#     fuzz: 11 passed, 0 failed
#     total: 1034 passed, 0 failed, 4 skipped
#
# The exit status is 0 when everything passed, else 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh test fuzz

jobs=$(nproc)
status=0
verdicts=()
total_passed=0
total_failed=0
total_skipped=0

# Records the verdict of one step: verdict NAME PASSED FAILED SKIPPED
verdict() {
  local line="$1: $2 passed, $3 failed"
  [ "$4" -gt 0 ] && line+=", $4 skipped"
  verdicts+=("$line")
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
  total_skipped=$((total_skipped + $4))
  [ "$3" -eq 0 ] || status=1
}

# Shows the end of a log that tells why a step failed.
show_log() {
  echo "--- $1 (last 200 lines):"
  tail -n 200 "$1"
  echo "---"
}

for flavour in normal asan; do
  dir=build/test-$flavour
  mkdir -p "$dir"
  opts=(-DTBX_WERROR=ON)
  [ "$flavour" = asan ] && opts+=(-DTBX_SANITIZE=ON -DTBX_BENCH=OFF)
  echo "$flavour: building in $dir"
  if ! scripts/build.sh "$dir" "${opts[@]}" >"$dir/build.log" 2>&1; then
    echo "$flavour: the build failed"
    show_log "$dir/build.log"
    verdict "$flavour" 0 1 0
    continue
  fi
  echo "$flavour: testing (log: $dir/ctest.log)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ran=0
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300) \
    >"$dir/ctest.log" 2>&1 || ran=$?
  # ctest's summary: "N% tests passed, F tests failed out of T", the skipped ones among T.
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' \
    "$dir/ctest.log" | tail -1 || true)
  if [ -z "$summary" ]; then
    echo "$flavour: ctest ended with status $ran and no summary"
    show_log "$dir/ctest.log"
    verdict "$flavour" 0 1 0
    continue
  fi
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
  all=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$dir/ctest.log" || true)
  if [ "$failed" -gt 0 ] || [ "$ran" -ne 0 ]; then
    echo "$flavour: failed tests (their output is in $dir/ctest.log):"
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$dir/ctest.log"
    [ "$failed" -gt 0 ] || failed=1
  fi
  verdict "$flavour" $((all - failed - skipped)) "$failed" "$skipped"
done

if [ -x fuzz/run-short.sh ]; then
  mkdir -p build/fuzz
  echo "fuzz: running the fuzz targets (log: build/fuzz/fuzz.log)"
  fuzz_status=0
  fuzz/run-short.sh >build/fuzz/fuzz.log 2>&1 || fuzz_status=$?
  # One line a target: NAME ok|FAILED executions ...
  passed=$(grep -cE '^[a-z_]+ +ok +executions' build/fuzz/fuzz.log || true)
  failed=$(grep -cE '^[a-z_]+ +FAILED +executions' build/fuzz/fuzz.log || true)
  if [ "$fuzz_status" -ne 0 ]; then
    show_log build/fuzz/fuzz.log
    [ "$failed" -gt 0 ] || failed=1
  fi
  verdict fuzz "$passed" "$failed" 0
fi

printf '%s\n' "${verdicts[@]}"
line="total: $total_passed passed, $total_failed failed"
[ "$total_skipped" -gt 0 ] && line+=", $total_skipped skipped"
echo "$line"
exit $status
