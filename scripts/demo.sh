#!/usr/bin/env bash
# The main job: installs what the build needs, builds in build/demo, copies the damaged
# sample database of examples/ to a scratch directory and starts tbxmend there. In a
# terminal you repair it yourself; without one (a pipe, CI) a scripted repair runs on the
# headless backend and its completion screen is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh build
scripts/build.sh build/demo -DTBX_TESTS=OFF -DTBX_BENCH=OFF

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tbxmend-demo.XXXXXX")
cp examples/CLIENTS.HDR examples/CLIENTS.DTA examples/CLIENTS.INX "$scratch"/
cd "$scratch"
echo "=== tbxmend in $scratch (the sample database CLIENTS, see examples/README)"
if [ -t 0 ] && [ -t 1 ]; then
  echo "Enter takes the current drive and directory; pick CLIENTS with 1 and F10 (or Ctrl-A)."
  sleep 2
  "$root/build/demo/tbxmend" || status=$?
else
  # Drive and path as offered, database 1, F10, remove deleted records, leave the screen.
  printf '%s' '[13][13]1[324][13][13]' |
    TBX_TRANSCRIPT="$scratch/screens.txt" "$root/build/demo/tbxmend" || status=$?
  awk '/^--- screen ---$/ { if (keep) exit; screen = ""; next }
       { screen = screen $0 "\n" }
       /TBXMEND processing completed/ { keep = 1 }
       END { if (keep) printf "%s", screen }' "$scratch/screens.txt" | sed -e '/^ *$/d'
  rm -f "$scratch/screens.txt"
fi
echo "=== tbxmend ended with status ${status:-0}; the repaired files:"
ls -l "$scratch"
echo "Print their structure report with: TBX_PRINTER=- $root/build/demo/tbxdesc $scratch/CLIENTS"
