#!/usr/bin/env bash
# scripts/setup.sh on a machine where nothing is installed, as root and as a user with and
# without sudo, on stub programs (a PATH of stubs only): it installs where it may, and
# elsewhere names the missing packages, stops with status 2 and never runs apt-get.
#     tests/scripts/setup_test.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
setup=$root/scripts/setup.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/tbx-setup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# A stub directory: id says the uid, dpkg-query knows no package, apt-get and sudo log their
# arguments; apt-get's update always works, its install ends with the status asked for. Choices by file: $stubs/uid, $stubs/apt-status, $stubs/sudo-mode (none: no sudo;
# password: sudo -n fails; free: sudo runs the command).
make_stubs() {
  local stubs=$1 uid=$2 sudo_mode=$3 apt=$4
  mkdir -p "$stubs"
  printf '#!/bin/bash\necho %s\n' "$uid" >"$stubs/id"
  printf '#!/bin/bash\nexit 1\n' >"$stubs/dpkg-query"
  if [ "$apt" != none ]; then
    printf '#!/bin/bash\necho "apt-get $*" >>"%s/log"\n[[ " $* " == *" update "* ]] || exit %s\n' \
      "$stubs" "$apt" >"$stubs/apt-get"
  fi
  case $sudo_mode in
    password) printf '#!/bin/bash\n[ "$1" = -n ] && exit 1\nexit 1\n' >"$stubs/sudo" ;;
    free) printf '#!/bin/bash\necho "sudo $*" >>"%s/log"\n[ "$1" = -n ] && shift\nexec "$@"\n' \
            "$stubs" >"$stubs/sudo" ;;
  esac
  chmod +x "$stubs"/*
  ln -s "$(type -P env)" "$stubs/env"
  ln -s "$(type -P true)" "$stubs/true"
  touch "$stubs/log"
}

# name | uid | sudo | apt-get status (none: no apt-get) | jobs | status | in the output | in the log
cases='
user without sudo|1000|none|0|build|2|apt-get install cmake ninja-build g++|-
user whose sudo wants a password, no terminal|1000|password|0|build|2|apt-get install cmake|-
user with sudo|1000|free|0|build|0|installing cmake ninja-build g++|sudo env DEBIAN_FRONTEND=noninteractive apt-get
root|0|none|0|build|0|installing cmake|apt-get -qq -o Dpkg::Use-Pty=0 install -y --no-install-recommends cmake ninja-build g++
no apt-get|0|none|none|build|2|there is no apt-get here|-
apt-get failing|0|none|100|build|1|apt-get could not install|apt-get
the tests need their libraries|1000|none|0|test|2|libgtest-dev|-
'
n=0
while IFS='|' read -r name uid sudo_mode apt jobs status shown logged; do
  [ -n "$name" ] || continue
  n=$((n + 1))
  stubs=$work/$n
  make_stubs "$stubs" "$uid" "$sudo_mode" "$apt"
  got=0
  output=$(PATH=$stubs /bin/bash "$setup" $jobs </dev/null 2>&1) || got=$?
  log=$(cat "$stubs/log")
  problem=
  [ "$got" = "$status" ] || problem="status $got, not $status"
  [[ $output == *"$shown"* ]] || problem="$problem; output lacks '$shown'"
  if [ "$logged" = - ]; then
    [[ $log != *apt-get* ]] || problem="$problem; apt-get ran"
  else
    [[ $log == *"$logged"* ]] || problem="$problem; log lacks '$logged'"
  fi
  if [ "$jobs" = build ] && [[ $output == *libgtest* ]]; then
    problem="$problem; the build job asks for a test library"
  fi
  if [ -n "$problem" ]; then
    printf 'FAIL %s: %s\n--- output:\n%s\n--- log:\n%s\n' "$name" "${problem#; }" "$output" "$log"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<<"$cases"
[ "$failures" -eq 0 ]
