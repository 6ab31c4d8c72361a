#!/usr/bin/env bash
# Checks that every source folder includes only headers of its own folder and of the folders
# below it:
#
#     platform  <  screen + input  <  editor  <  dbfiles  <  calc  <  repair
#
# report/ (the whole tbxdesc) sees platform/ only. The DOS services of platform/ (the
# sources of the library tbx_dos in CMakeLists.txt) and report/ include no header of the
# emulated PC (the sources of tbx_pc). The linker keeps the layering of code that is called,
# but the one include directory lets a header-only upward use slip past it; this check closes
# that gap.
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

# The modules of one platform library, as CMakeLists.txt lists its sources.
platform_modules() {
  local root=$1 library=$2
  [ -f "$root/CMakeLists.txt" ] || return 0
  sed -n "/^add_library($library /,/)/p" "$root/CMakeLists.txt" \
    | grep -o 'platform/[a-z_0-9]*\.cpp' | sed 's|platform/||; s|\.cpp$||'
}

# Prints every include of an emulated-PC header by a DOS service or by report/; fails if any.
check_platform_halves() {
  local root=$1 module file target bad=0 files=()
  local pc=" $(platform_modules "$root" tbx_pc | tr '\n' ' ') "
  for module in $(platform_modules "$root" tbx_dos); do
    files+=("$root/platform/$module.h" "$root/platform/$module.cpp")
  done
  files+=("$root"/report/*.h "$root"/report/*.cpp)
  for file in "${files[@]}"; do
    [ -e "$file" ] || continue
    while IFS= read -r target; do
      if [[ $pc == *" $target "* ]]; then
        echo "upward include: ${file#"$root"/}: platform/$target.h is the emulated PC's" >&2
        bad=1
      fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/\([a-z_0-9]*\)\.h".*|\1|p' "$file")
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
  printf 'add_library(tbx_dos STATIC\n  platform/dos_files.cpp)\n' > "$tmp/CMakeLists.txt"
  printf 'add_library(tbx_pc STATIC platform/pc.cpp)\n' >> "$tmp/CMakeLists.txt"
  printf '#include "platform/dos_files.h"\n' > "$tmp/platform/pc.cpp"
  check_all "$tmp" || { echo "self-test: a clean tree was refused" >&2; return 1; }
  printf '#include "repair/flow.h"\n' > "$tmp/platform/pc.h"
  if check_all "$tmp" 2>/dev/null; then
    echo "self-test: an upward include between folders was not refused" >&2
    return 1
  fi
  rm "$tmp/platform/pc.h"
  printf '#include "platform/pc.h"\n' > "$tmp/platform/dos_files.cpp"
  if check_all "$tmp" 2>/dev/null; then
    echo "self-test: a DOS service including the emulated PC was not refused" >&2
    return 1
  fi
  echo "self-test: upward includes are refused"
}

check_all() {
  local status=0
  check_tree "$1" || status=1
  check_platform_halves "$1" || status=1
  return $status
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
  check_all "$root"
  echo "layering: every include points down"
fi
