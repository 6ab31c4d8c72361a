#!/usr/bin/env bash
# Configures and builds one tree, with the tests and benchmarks:
#     scripts/build.sh DIR [extra cmake options ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBX_TESTS=ON -DTBX_BENCH=ON "$@" \
  >/dev/null
cmake --build "$dir" -j "$(nproc)"
