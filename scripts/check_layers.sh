#!/usr/bin/env bash
# Checks that every source folder includes only headers of its own folder and of the folders
# below it:
#
#     platform  <  screen + input  <  editor  <  dbfiles  <  calc  <  repair
#
# report/ (the whole tbxdesc) sees platform/ only. The linker keeps the layering of code
# that is called, but the one include directory lets a header-only upward use slip past it;
# this check closes that gap.
#
#     scripts/check_layers.sh [ROOT]     checks the tree at ROOT (default: this repository)
#     scripts/check_layers.sh --self-test   shows that an upward include is refused
set -euo pipefail

# The folders each folder may include, its own among them.
declare -A allowed=(
  [platform]="platform"
  [screen]="platform screen input"
  [input]="platform screen input"
  [editor]="platform screen input editor"
  [dbfiles]="platform screen input editor dbfiles"
  [calc]="platform screen input editor dbfiles calc"
  [repair]="platform screen input editor dbfiles calc repair"
  [report]="platform report"
)

# Prints every include of a project header that leaves the allowed folders; fails if any.
check_tree() {
  local root=$1 folder file line target bad=0
  for folder in "${!allowed[@]}"; do
    [ -d "$root/$folder" ] || continue
    for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
      [ -e "$file" ] || continue
      while IFS= read -r line; do
        target=${line#*\"}
        target=${target%%/*}
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
          echo "upward include: ${file#"$root"/}: $line" >&2
          bad=1
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" || true)
    done
  done
  return $bad
}

self_test() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/platform" "$tmp/screen" "$tmp/repair"
  printf '#include "platform/pc.h"\n' > "$tmp/screen/window.h"
  printf '#include "screen/window.h"\n#include "platform/pc.h"\n' > "$tmp/repair/flow.cpp"
  check_tree "$tmp" || { echo "self-test: a clean tree was refused" >&2; return 1; }
  printf '#include "repair/flow.h"\n' > "$tmp/platform/pc.h"
  if check_tree "$tmp" 2>/dev/null; then
    echo "self-test: an upward include was not refused" >&2
    return 1
  fi
  echo "self-test: an upward include is refused"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
  check_tree "$root"
  echo "layering: every include points down"
fi
