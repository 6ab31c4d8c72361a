#!/usr/bin/env bash
# Checks that every source folder includes only headers of its own folder and of the folders
# below it:
#
#     platform  <  dbfiles  <  mend (the repair engine)
#     platform  <  screen + input  <  editor  <  calc (and dbfiles)  <  repair (and mend)
#     platform  <  dbfiles  <  mend  <  export (tbxexport)
#
# report/ (the whole tbxdesc) sees platform/ only; export/ (tbxexport) sees the engine and
# what is below it. The DOS services of platform/ (the sources of the library tbx_dos in
# CMakeLists.txt), dbfiles/, mend/, report/ and export/ include no
# header of the emulated PC (the sources of tbx_pc): the engine and the file formats show
# nothing and read no key. An include counts however it is written: in quotes
# or angle brackets, by a path through "..", or by a bare name beside the file. The linker
# keeps the layering of code that is called, but the one include directory lets a
# header-only upward use slip past it; this check closes that gap.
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
  [dbfiles]="platform dbfiles"
  [mend]="platform dbfiles mend"
  [calc]="platform screen input editor dbfiles calc"
  [repair]="platform screen input editor dbfiles mend calc repair"
  [report]="platform report"
  [export]="platform dbfiles mend export"
)

# The sources of a folder, its subfolders' too.
sources() {
  find "$1" -type f \( -name '*.h' -o -name '*.cpp' \) | sort
}

# Drops "." and resolves ".." in a relative path.
normalised() {
  local part out=()
  local IFS=/
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' || out+=(..) ;;
      *) out+=("$part") ;;
    esac
  done
  echo "${out[*]}"
}

# Prints, for every include of a file, the path inside ROOT it names, a tab and the line. A
# quoted name is looked up beside the file first, as the compiler does; everything else,
# <...> included, is found through the one include directory, the root. System headers come
# out too; callers keep the paths that lie in a project folder.
include_targets() {
  local root=$1 file=$2 dir line name path
  dir=${file#"$root"/}
  dir=${dir%/*}
  while IFS= read -r line; do
    name=${line#*include}
    name=${name#"${name%%[\"<]*}"}
    case $name in
      \"*) name=${name#\"}; name=${name%%\"*}
           if [ -e "$root/$dir/$name" ]; then path=$dir/$name; else path=$name; fi ;;
      \<*) name=${name#<}; path=${name%%>*} ;;
      *) continue ;;
    esac
    printf '%s\t%s\n' "$(normalised "$path")" "$line"
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

# Prints every include of a project header that leaves the allowed folders; fails if any.
check_tree() {
  local root=$1 folder file line target bad=0
  for folder in "${!allowed[@]}"; do
    [ -d "$root/$folder" ] || continue
    while IFS= read -r file; do
      while IFS=$'\t' read -r target line; do
        target=${target%%/*}
        [ -d "$root/$target" ] || continue  # a system header
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
          echo "upward include: ${file#"$root"/}: $line" >&2
          bad=1
        fi
      done < <(include_targets "$root" "$file")
    done < <(sources "$root/$folder")
  done
  return $bad
}

# The modules of one platform library, as CMakeLists.txt lists its sources.
platform_modules() {
  local root=$1 library=$2
  [ -f "$root/CMakeLists.txt" ] || return 0
  awk -v start="add_library($library " \
    'index($0, start) == 1 { on = 1 } on { print } on && /\)/ { on = 0 }' \
    "$root/CMakeLists.txt" | grep -o 'platform/[a-z_0-9]*\.cpp' | sed 's|platform/||; s|\.cpp$||'
}

# Prints every include of an emulated-PC header by a DOS service, dbfiles/, mend/, report/ or
# export/; fails if any.
check_platform_halves() {
  local root=$1 module file target line bad=0 files=()
  local pc=" $(platform_modules "$root" tbx_pc | tr '\n' ' ') "
  for module in $(platform_modules "$root" tbx_dos); do
    files+=("$root/platform/$module.h" "$root/platform/$module.cpp")
  done
  local folder
  for folder in dbfiles mend report export; do
    [ -d "$root/$folder" ] && mapfile -t -O ${#files[@]} files < <(sources "$root/$folder")
  done
  for file in "${files[@]}"; do
    [ -e "$file" ] || continue
    while IFS=$'\t' read -r target line; do
      [[ $target == platform/*.h ]] || continue
      target=${target#platform/}
      if [[ $pc == *" ${target%.h} "* ]]; then
        echo "upward include: ${file#"$root"/}: platform/$target is the emulated PC's" >&2
        bad=1
      fi
    done < <(include_targets "$root" "$file")
  done
  return $bad
}

self_test() {
  local tmp file line what saved
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/platform" "$tmp/screen" "$tmp/repair" "$tmp/report" "$tmp/mend" "$tmp/export"
  # A clean tree: includes down, beside the file, and of system headers; a one-line library
  # ahead of the other.
  printf 'add_library(tbx_pc STATIC platform/pc.cpp)\n' > "$tmp/CMakeLists.txt"
  printf 'add_library(tbx_dos STATIC\n  platform/dos_files.cpp)\n' >> "$tmp/CMakeLists.txt"
  printf '#include <cstdint>\n' > "$tmp/platform/pc.h"
  printf '#include "platform/dos_files.h"\n#include "pc.h"\n' > "$tmp/platform/pc.cpp"
  printf '#include "platform/dos_files.h"\n#include <sys/stat.h>\n' > "$tmp/platform/dos_files.cpp"
  printf '#include "platform/pc.h"\n' > "$tmp/screen/window.h"
  printf '#include "screen/window.h"\n#include "flow.h"\n' > "$tmp/repair/flow.cpp"
  printf '#include "platform/dos_files.h"\n' > "$tmp/report/report.cpp"
  printf '#include "platform/dos_files.h"\n' > "$tmp/mend/passes.cpp"
  printf '#include "mend/passes.h"\n' > "$tmp/export/writers.cpp"
  check_all "$tmp" || { echo "self-test: a clean tree was refused" >&2; return 1; }
  while IFS='|' read -r file line what; do
    saved=$(cat "$tmp/$file")
    printf '%s\n' "$line" >> "$tmp/$file"
    if check_all "$tmp" 2>/dev/null; then
      echo "self-test: $what was not refused" >&2
      return 1
    fi
    printf '%s\n' "$saved" > "$tmp/$file"
  done <<'CASES'
platform/pc.h|#include "repair/flow.h"|an upward include between folders
screen/window.h|#include <repair/flow.h>|an upward include in angle brackets
screen/window.h|#  include "../repair/flow.h"|an upward include by a relative path
report/report.cpp|#include "screen/window.h"|tbxdesc including the interactive library
platform/dos_files.cpp|#include "platform/pc.h"|a DOS service including the emulated PC
platform/dos_files.cpp|#include "pc.h"|a DOS service including the emulated PC beside it
report/report.cpp|#include <platform/pc.h>|tbxdesc including the emulated PC
mend/passes.cpp|#include "screen/window.h"|the engine including the interactive library
mend/passes.cpp|#include "platform/pc.h"|the engine including the emulated PC
mend/passes.cpp|#include "repair/flow.h"|the engine including the application
export/writers.cpp|#include "screen/window.h"|tbxexport including the interactive library
export/writers.cpp|#include "platform/pc.h"|tbxexport including the emulated PC
export/writers.cpp|#include "repair/flow.h"|tbxexport including the repair application
CASES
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
