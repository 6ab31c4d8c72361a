#!/usr/bin/env bash
# The install and the Debian package of a build tree, as a user gets them:
#
#     tests/package/package_test.sh BUILD_DIR SOURCE_DIR
#
# 1. A scratch install (DESTDIR, another prefix) holds exactly the files of the layout, and
#    its tbxmend finds the installed help file.
# 2. cpack -G DEB makes tabulix-tools_VERSION_ARCH.deb with the dependencies dpkg-shlibdeps
#    found and the same files under /usr.
# 3. Unpacked into a scratch root: tbxmend --version and tbxdesc --help answer, every manual
#    page renders without a warning, and a headless repair of the sample database shows the
#    help of the installed help file and leaves the files a repair by the build tree leaves.
# 4. lintian, where it is installed, finds no error and no warning in the package, pedantic
#    tags included.
# 5. The installed bash completion offers the options and the databases of a directory.
# The version is the build's: the package's, the programs', and a CHANGELOG.md entry for the
# release it follows.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$(sed -n 's/^#define TBX_VERSION "\(.*\)"$/\1/p' "$build/generated/tbx_version.h")
package_version=$(sed -n 's/^#define TBX_PACKAGE_VERSION "\(.*\)"$/\1/p' \
  "$build/generated/tbx_version.h")
release=${version%%-*}
# Under /tmp, so the installed help file's DOS path stays within its 67 characters.
scratch=$(mktemp -d /tmp/tbx-pkg.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The files of an installation, relative to its prefix.
layout() {
  {
    cat <<'FILES'
bin/tbxdesc
bin/tbxmend
share/bash-completion/completions/tbxmend
share/doc/tabulix-tools/CHANGELOG.md
share/doc/tabulix-tools/LICENSE
share/doc/tabulix-tools/README.md
share/doc/tabulix-tools/changelog.gz
share/doc/tabulix-tools/copyright
share/doc/tabulix-tools/examples/CLIENTS.DTA
share/doc/tabulix-tools/examples/CLIENTS.HDR
share/doc/tabulix-tools/examples/CLIENTS.INX
share/doc/tabulix-tools/examples/README
share/doc/tabulix-tools/examples/make_clients.py
share/man/man1/tbxdesc.1.gz
share/man/man1/tbxmend.1.gz
share/man/man5/tabulix.5.gz
share/tabulix/TBX.HLP
FILES
    # tbxexport is built where libsqlite3 is.
    if [ -x "$build/tbxexport" ]; then
      printf '%s\n' bin/tbxexport share/man/man1/tbxexport.1.gz
    fi
  } | LC_ALL=C sort
}

# Compares the files under a directory with the layout below prefix.
check_layout() {
  local what=$1 dir=$2 prefix=$3 got
  got=$(cd "$dir" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$got" != "$(layout | sed "s|^|$prefix|")" ]; then
    fail "$what: the files differ from the layout:"
    diff <(layout | sed "s|^|$prefix|") <(echo "$got") || true
  fi
}

# Repairs a copy of the sample database with the program at $1, Alt-H at the drive question
# first when $2 is "help"; leaves the files in $scratch/$3 and the screens in $scratch/$3.txt.
repair_sample() {
  local program=$1 help=$2 dir=$scratch/$3 keys
  mkdir "$dir"
  cp "$source"/examples/CLIENTS.HDR "$source"/examples/CLIENTS.DTA "$source"/examples/CLIENTS.INX \
    "$dir"/
  keys='[13][13]1[324][13][13]'
  [ "$help" = help ] && keys="[291]x$keys"
  (cd "$dir" && printf '%s' "$keys" | env -u TBX_TRANSCRIPT "$program" >"$dir.txt" 2>&1)
}

# An installed tbxmend repairs the sample and shows the installed help.
check_repair() {
  local what=$1 program=$2 name=$3 status=0
  repair_sample "$program" help "$name" || status=$?
  [ "$status" -eq 0 ] || fail "$what: the repair ended with status $status"
  grep -q 'Help: The drive of the database' "$scratch/$name.txt" ||
    fail "$what: Alt-H did not show the installed help file"
  grep -q 'TBXMEND processing completed' "$scratch/$name.txt" ||
    fail "$what: the repair did not complete"
  for file in CLIENTS.DTA CLIENTS.INX; do
    cmp -s "$scratch/$name/$file" "$scratch/reference/$file" ||
      fail "$what: $file differs from the build tree's repair"
  done
}

repair_sample "$build/tbxmend" no reference || fail "the build tree's tbxmend failed"
grep -q "^## $release " "$source/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $release"

# 1. A scratch install.
DESTDIR=$scratch/destdir cmake --install "$build" --prefix /opt/tabulix >/dev/null
check_layout "DESTDIR install" "$scratch/destdir" opt/tabulix/
check_repair "DESTDIR install" "$scratch/destdir/opt/tabulix/bin/tbxmend" destdir-repair

# 2. The package.
arch=$(dpkg --print-architecture)
deb=$scratch/deb/tabulix-tools_${package_version}_$arch.deb
(cd "$build" && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
if [ ! -f "$deb" ]; then
  fail "no package $(basename "$deb"); cpack made: $(ls "$scratch/deb")"
  exit 1
fi
[ "$(dpkg-deb -f "$deb" Package)" = tabulix-tools ] || fail "the package's name"
[ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] || fail "the package's version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libc6 (>= "* && $depends == *libstdc++6* ]] ||
  fail "the dependencies do not come from dpkg-shlibdeps: '$depends'"
echo "Depends: $depends"

# 3. Unpacked.
dpkg-deb -x "$deb" "$scratch/root"
check_layout "package" "$scratch/root" usr/
bin=$scratch/root/usr/bin
out=$("$bin/tbxmend" --version </dev/null 2>&1 | head -1) || true
[ "$out" = "tbxmend $version" ] || fail "tbxmend --version printed '$out'"
out=$("$bin/tbxdesc" --version </dev/null 2>&1 | head -1) || true
[ "$out" = "tbxdesc $version" ] || fail "tbxdesc --version printed '$out'"
out=$("$bin/tbxdesc" --help 2>&1) || fail "tbxdesc --help ended with a status"
[[ $out == Usage:* ]] || fail "tbxdesc --help printed '$out'"
for page in "$scratch"/root/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man -l $(basename "$page") failed"
  [ -z "$warnings" ] || fail "man -l $(basename "$page"): $warnings"
done
check_repair "package" "$bin/tbxmend" package-repair
if [ -x "$bin/tbxexport" ]; then
  out=$("$bin/tbxexport" --version 2>&1) || true
  [[ $out == "tbxexport $version" ]] || fail "tbxexport --version printed '$out'"
  out=$("$bin/tbxexport" --as-is -q "$source/examples/CLIENTS" 2>&1 | head -1) || true
  [[ $out == NUMBER,NAME,FIRM,* ]] || fail "tbxexport of the sample printed '$out'"
fi

# 4. lintian.
if command -v lintian >/dev/null; then
  lintian --pedantic --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
  if grep -q '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian --pedantic:"
    grep '^[EW]: ' "$scratch/lintian.log"
  fi
else
  echo "lintian is not installed: the package was not checked with it"
fi

# 5. The bash completion: options, and databases by their header files in any case.
complete_words() {
  (
    cd "$1"
    shift
    # shellcheck disable=SC1091
    source "$scratch/root/usr/share/bash-completion/completions/tbxmend"
    COMP_WORDS=(tbxmend "$@")
    COMP_CWORD=$#
    _tbxmend
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
  )
}
mkdir -p "$scratch/complete/sub"
touch "$scratch/complete/Clients.HDR" "$scratch/complete/CLIPS.hdr" \
  "$scratch/complete/clients.dta" "$scratch/complete/sub/ORDERS.Hdr"
got=$(complete_words "$scratch/complete" -n cl)
[ "$got" = "CLIPS Clients " ] || fail "completing 'cl' gave '$got'"
got=$(complete_words "$scratch/complete" -y sub/o)
[ "$got" = "sub/ORDERS " ] || fail "completing 'sub/o' gave '$got'"
got=$(complete_words "$scratch/complete" -y --re)
[ "$got" = "--remove-deleted " ] || fail "completing '--re' gave '$got'"

[ "$failures" -eq 0 ] && echo "ok: $(basename "$deb"), its install and the scratch install"
[ "$failures" -eq 0 ]
