#!/usr/bin/env bash
# Installs the Debian packages a job needs, when they are missing:
#
#     scripts/setup.sh [JOB ...]     JOB: build (the default), test, fuzz
#
# build is what building the programs needs; test adds the tools and libraries of the tests
# and of the package test; fuzz adds clang and its sanitizer runtime. As root the packages are
# installed with apt-get; as another user with sudo apt-get, when sudo needs no password or
# there is a terminal to ask it on. Otherwise, and on a system without apt-get, it prints the
# missing packages and how to install them, and stops. It never waits for an answer that
# cannot come.
#
# Exit status: 0 everything is there; 1 apt-get failed; 2 packages are missing and this run
# may not install them; 3 usage.
set -euo pipefail

# The packages of each job, one per line: the package, then how to tell it is there,
# cmd:PROGRAM (the program is on PATH) or pkg (dpkg has the package installed).
build_packages=(
  "cmake cmd:cmake"
  "ninja-build cmd:ninja"
  "g++ cmd:g++"
  "libncurses-dev pkg"
  "libsqlite3-dev pkg"
)
test_packages=(
  "pkg-config cmd:pkg-config"
  "libgmock-dev pkg"
  "libgtest-dev pkg"
  "libvterm-dev pkg"
  "libbenchmark-dev pkg"
  "tmux cmd:tmux"
  "man-db cmd:man"
  "dpkg-dev cmd:dpkg-shlibdeps"
  "file cmd:file"
  "python3 cmd:python3"
  "sqlite3 cmd:sqlite3"
)
# CLANG_RUNTIME stands for the name clang_runtime gives.
fuzz_packages=(
  "clang cmd:clang++"
  "CLANG_RUNTIME pkg"
)

# The sanitizer runtime of clang: the name without a version where the distribution has it,
# else the one of clang's version. The answer can change once apt-get update has fetched
# the package lists.
clang_runtime() {
  if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
    echo libclang-rt-dev
    return
  fi
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1 || true)
  echo "libclang-rt-${major:-14}-dev"
}

have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [ "$status" = "install ok installed" ]
}

jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(build)
wanted=("${build_packages[@]}")
for job in "${jobs[@]}"; do
  case $job in
    build) ;;
    test) wanted+=("${test_packages[@]}") ;;
    fuzz) wanted+=("${fuzz_packages[@]}") ;;
    *) echo "usage: scripts/setup.sh [build|test|fuzz ...]" >&2; exit 3 ;;
  esac
done

missing=()
runtime=""
for entry in "${wanted[@]}"; do
  read -r package check <<<"$entry"
  if [ "$package" = CLANG_RUNTIME ]; then
    package=$(clang_runtime)
    runtime=$package
  fi
  case $check in
    cmd:*) have_cmd "${check#cmd:}" && continue ;;
    pkg) have_pkg "$package" && continue ;;
  esac
  [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Tells what is missing and how to install it, and stops.
stop() {
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: $1" >&2
  exit 2
}

if ! have_cmd apt-get; then
  stop "there is no apt-get here: install these (or your system's packages of the same
setup: names) with its package manager, then run this again."
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if have_cmd sudo && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    as_root=(sudo)
  else
    stop "install them as root, then run this again:
    apt-get install ${missing[*]}"
  fi
fi

echo "setup: installing ${missing[*]}"
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0)
if ! "${apt[@]}" update; then
  echo "setup: apt-get update failed" >&2
  exit 1
fi
if [ -n "$runtime" ]; then
  for i in "${!missing[@]}"; do
    [ "${missing[$i]}" = "$runtime" ] && missing[$i]=$(clang_runtime)
  done
fi
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
