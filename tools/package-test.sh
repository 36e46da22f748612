#!/usr/bin/env bash
# Builds the Debian package of TALLIDEX, unpacks it into a scratch root and
# runs the unpacked program on a scratch copy of the demo BBS the way cron
# would: no controlling terminal, no standard input, standard output to a
# file. Prints one line with the result; exits non-zero on any failure.
#
#   bash tools/package-test.sh            (after tools/install-deps.sh)
#
# Needs cmake, g++, dpkg-dev (dpkg-shlibdeps) and file; the package lands in
# build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="$repo/build-package"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tallidex-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() {
  printf 'package test FAILED: %s\n' "$*"
  exit 1
}

step() {
  local log="$scratch/$1.log"
  shift
  "$@" >"$log" 2>&1 || {
    cat "$log"
    fail "$* (see above)"
  }
}

step configure cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_TESTS=OFF
step build cmake --build "$build" -j"$(nproc)"
rm -f "$build"/tallidex_*.deb
(cd "$build" && step cpack cpack -G DEB)

debs=("$build"/tallidex_*_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no tallidex_<version>_<arch>.deb in $build"
[ ${#debs[@]} -eq 1 ] || fail "more than one package in $build: ${debs[*]}"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = tallidex ] || fail "$deb is not named tallidex"
depends="$(dpkg-deb -f "$deb" Depends)"
case "$depends" in
  *libc6*) ;;
  *) fail "$deb does not depend on libc6 (Depends: $depends)" ;;
esac

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
program="$root/usr/bin/tallidex"
[ -x "$program" ] || fail "the package holds no executable usr/bin/tallidex"
manual=""
for candidate in "$root/usr/share/man/man1/tallidex.1.gz" "$root/usr/share/man/man1/tallidex.1"; do
  if [ -f "$candidate" ]; then manual="$candidate"; fi
done
[ -n "$manual" ] || fail "the package holds no usr/share/man/man1/tallidex.1(.gz)"
man -l "$manual" >/dev/null 2>&1 </dev/null || fail "man -l cannot show $manual"

bbs="$scratch/bbs"
cp -R "$repo/examples/demo-bbs" "$bbs"
rm -f "$bbs"/BULLETIN/FILEBLT
# An old time stamp on the earlier run's history shows whether it is replaced.
touch -d '2000-01-01 00:00' "$bbs/OLDCOUNT.DAT"
(cd "$bbs" && find . -type f && echo ./BULLETIN/FILEBLT) | sort >"$scratch/files.expected"

status=0
(cd "$bbs" && env -u TERM setsid -w "$program" </dev/null >"$scratch/out" 2>"$scratch/err") ||
  status=$?

[ "$status" -eq 0 ] || fail "the installed program exited with status $status: $(tr -d '\r' <"$scratch/out" | tr '\n' ' ')"
[ ! -s "$scratch/out" ] || fail "a finished run wrote to standard output: $(tr -d '\r' <"$scratch/out" | tr '\n' ' ')"
bulletin="$bbs/BULLETIN/FILEBLT"
[ -s "$bulletin" ] || fail "no bulletin BULLETIN/FILEBLT was written"
grep -q 'SYSTEM TOTALS:' "$bulletin" || fail "the bulletin holds no SYSTEM TOTALS: line"
[ -n "$(find "$bbs/OLDCOUNT.DAT" -newermt '2000-01-02')" ] || fail "OLDCOUNT.DAT was not written"
[ "$(wc -l <"$bbs/OLDCOUNT.DAT")" -eq 40 ] || fail "OLDCOUNT.DAT does not hold 40 lines"
(cd "$bbs" && find . -type f) | sort >"$scratch/files.found"
if ! cmp -s "$scratch/files.expected" "$scratch/files.found"; then
  fail "the run left other files: $(comm -13 "$scratch/files.expected" "$scratch/files.found" | tr '\n' ' ')"
fi

totals="$(tr -d '\r' <"$bulletin" | grep 'SYSTEM TOTALS:' | sed 's/^ *//; s/  */ /g')"
printf 'package test passed: %s installs usr/bin/tallidex and %s; cron-style demo run: %s\n' \
  "$(basename "$deb")" "${manual#"$root"/}" "$totals"
