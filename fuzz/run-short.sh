#!/usr/bin/env bash
# The fuzz targets' short run for the test command: about 20 seconds each, at most four at
# a time, into a scratch directory that is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tbx-fuzz-short-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/run-targets.sh" "${FUZZ_SECONDS:-20}" "${FUZZ_PARALLEL:-4}" "$work" "$@"
