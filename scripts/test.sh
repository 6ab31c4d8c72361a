#!/usr/bin/env bash
# Builds and runs every test twice: a normal build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer (the package test runs in the normal build only), then the fuzz
# targets briefly. Warnings are errors here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh test fuzz

jobs=$(nproc)
status=0
for flavour in normal asan; do
  dir=build/test-$flavour
  opts=(-DTBX_WERROR=ON)
  [ "$flavour" = asan ] && opts+=(-DTBX_SANITIZE=ON -DTBX_BENCH=OFF)
  echo "=== $flavour build"
  scripts/build.sh "$dir" "${opts[@]}"
  echo "=== $flavour tests"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300) || status=1
done
if [ -x fuzz/run-short.sh ]; then
  fuzz/run-short.sh || status=1
fi
exit $status
