#!/usr/bin/env bash
# The main job: installs what the build needs, builds in build/demo, and prints the structure
# report of the sample database in examples/ to the console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build/demo -DTBX_TESTS=OFF -DTBX_BENCH=OFF
echo "=== tbxdesc examples/CLIENTS (TBX_PRINTER=-)"
TBX_PRINTER=- build/demo/tbxdesc examples/CLIENTS
