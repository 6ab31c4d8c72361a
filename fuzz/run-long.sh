#!/usr/bin/env bash
# The fuzz targets' long run: FUZZ_SECONDS each (600 by default), at most FUZZ_PARALLEL (4)
# at a time. The corpus grown and any crash inputs stay in build/fuzz-long/<target>; copy a
# crash input into fuzz/corpus/<target> once its fault is mended, as a regression case.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/run-targets.sh" "${FUZZ_SECONDS:-600}" "${FUZZ_PARALLEL:-4}" \
  "${FUZZ_WORK:-$here/../build/fuzz-long}" "$@"
