#!/usr/bin/env bash
# scripts/differential.py on a build's tbxmend: against itself it finds no difference, and
# against a copy whose check prints one blank more it reports the checks and keeps the
# case. A manual check of the tool, outside the test command:
#     tests/scripts/differential_test.sh BUILD_DIR [ROOT]
set -euo pipefail
mend=$(cd "$1" && pwd)/tbxmend
root=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
differential=$root/scripts/differential.py
work=$(mktemp -d /tmp/diff-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $1"
  cat "$work/out"
  exit 1
}

"$differential" "$mend" "$mend" --cases 30 >"$work/out" || fail "the same binary differs"
grep -q '^differential: 30 cases, [0-9]* runs, 0 differences$' "$work/out" ||
  fail "no summary line"

printf '#!/bin/sh\n"%s" "$@"\nstatus=$?\n[ "$1" = -n ] && printf " "\nexit $status\n' \
  "$mend" >"$work/changed"
chmod +x "$work/changed"
status=0
"$differential" "$mend" "$work/changed" --cases 30 --keep "$work/kept" >"$work/out" || status=$?
[ "$status" = 1 ] || fail "status $status for a changed check, not 1"
grep -q '^case 0 (seed 1:0), check:$' "$work/out" || fail "the changed check is not listed"
grep -q 'step 1: standard output differs' "$work/out" || fail "what differs is not said"
grep -q 'dialogue' "$work/out" && fail "the unchanged dialogue is listed"
[ -f "$work/kept/case-0/check/new/step1.stdout" ] || fail "the case is not kept"
echo "PASS: tests/scripts/differential_test.sh"
