#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time over its seed corpus.
#   fuzz/run-targets.sh SECONDS PARALLEL WORK_DIR [TARGET ...]
# New inputs go to WORK_DIR/<target>/corpus (the seeds in fuzz/corpus are only read), crash
# inputs to WORK_DIR/<target>/; each target's log is WORK_DIR/<target>.log. Prints each
# target's executions and coverage and fails when any target found a crash, hang, leak or
# sanitizer report. FUZZ_FLAGS adds libFuzzer options (-use_value_profile=1, say).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=$1
parallel=$2
work=$3
shift 3

scripts/setup.sh fuzz
build=${TBX_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTBX_FUZZ=ON -DTBX_TESTS=OFF -DTBX_BENCH=OFF >/dev/null
# The build says what failed, or nothing.
mkdir -p "$work"
if ! cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/*_fuzz; do
    targets+=("$(basename "$exe" _fuzz)")
  done
fi

declare -A dict=(
  [report_header]=header [load_header]=header [profile]=profile [calc_expression]=calc
  [lookup_files]=lookup [key_file]=key_file [key_notation]=key_notation
  [terminal_keys]=terminal [tbxmend_keys]=tbxmend_keys
)

# The files an input becomes live in memory when /dev/shm is there (syncs then cost
# nothing), in a directory of this run that goes when it ends, so that even a target that
# crashed leaves nothing behind.
base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  base=/dev/shm
fi
TMPDIR=$(mktemp -d "$base/tbx-fuzz-run-XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$work"
run_one() {
  local t=$1
  local out="$work/$t"
  mkdir -p "$out/corpus"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$out/")
  [ -n "${dict[$t]:-}" ] && args+=(-dict="fuzz/dict/${dict[$t]}.dict")
  # shellcheck disable=SC2206
  [ -n "${FUZZ_FLAGS:-}" ] && args+=($FUZZ_FLAGS)
  "$build/fuzz/${t}_fuzz" "${args[@]}" "$out/corpus" "fuzz/corpus/$t" </dev/null \
    >"$work/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    sleep 1
  done
done
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || true)
  line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$work/$t.log" | tail -1 || true)
  cov=$(echo "$line" | grep -o 'cov: [0-9]*' || true)
  ft=$(echo "$line" | grep -o 'ft: [0-9]*' || true)
  printf '%-16s %-6s executions %-10s %s %s\n' "$t" "$result" "${runs:-?}" "$cov" "$ft"
  if [ "$result" = FAILED ]; then
    { grep -E 'ERROR|SUMMARY|Test unit written|error' "$work/$t.log" || true; } | head -5 | sed 's/^/    /'
  fi
done
exit $status
