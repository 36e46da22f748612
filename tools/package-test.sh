#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of TALLIDEX twice, from two clean build folders,
# and checks it the way a Debian maintainer would:
#   - the two packages are byte for byte the same (SOURCE_DATE_EPOCH is the
#     time of the last commit, as reproducible builds set it);
#   - lintian reports no error and no warning, and no note other than the
#     ones accepted below;
#   - the documents are in /usr/share/doc/tallidex: the copyright file in
#     the machine-readable format, the changelog (its newest entry is the
#     package's version), the README with the cron example and LICENSE;
#     the compressed files carry no time stamp; the program is stripped;
#   - the unpacked program runs the demo BBS the way cron would: no
#     controlling terminal, no standard input, standard output to a file;
#     and says its version.
# Prints one line with the result; exits non-zero on any failure.
#
#   bash tools/package-test.sh            (after tools/install-deps.sh test)
#
# The package lands in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="$repo/build-package"
jobs="${JOBS:-$(nproc)}"

# The notes lintian gives that are accepted, each with the reason.
accepted_notes=(
  # The program is built with -D_FORTIFY_SOURCE=2 and optimised, but no call
  # is left that the compiler could turn into a checked one: the buffers it
  # reads into and copies are sized at run time, and memcpy, the one
  # candidate, is a call lintian itself ignores.
  "hardening-no-fortify-functions usr/bin/tallidex"
  # LICENSE is installed as the source tree has it, beside the copyright
  # file that holds the same text, so that the licence is found under its
  # usual name by those who look for it there.
  "extra-license-file usr/share/doc/tallidex/LICENSE"
)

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

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$repo" log -1 --format=%ct 2>/dev/null)" ||
    fail "SOURCE_DATE_EPOCH is not set and $repo is not a git checkout to take it from"
fi
export SOURCE_DATE_EPOCH

# package <build folder>: configures and builds a clean folder, leaves the
# package there and sets `made` to its path.
package() {
  local folder="$1" name
  name="$(basename "$folder")"
  rm -rf "$folder"
  step "configure-$name" cmake -S "$repo" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_TESTS=OFF
  step "build-$name" cmake --build "$folder" -j"$jobs"
  (cd "$folder" && step "cpack-$name" cpack -G DEB)
  local debs=("$folder"/tallidex_*_*.deb)
  [ -f "${debs[0]}" ] || fail "cpack made no tallidex_<version>_<arch>.deb in $folder"
  [ ${#debs[@]} -eq 1 ] || fail "more than one package in $folder: ${debs[*]}"
  made="${debs[0]}"
}

package "$build"
deb="$made"
package "$scratch/build-again"
again="$made"
if ! cmp -s "$deb" "$again"; then
  mkdir "$scratch/first" "$scratch/second"
  dpkg-deb -R "$deb" "$scratch/first"
  dpkg-deb -R "$again" "$scratch/second"
  differing="$(diff -rq "$scratch/first" "$scratch/second" | sed "s|$scratch/||g" | tr '\n' ' ')"
  fail "two builds of the same source gave different packages: ${differing:-the files are alike, their metadata in the archive differs}"
fi

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(dpkg-deb -f "$deb" Package)" = tallidex ] || fail "$deb is not named tallidex"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not version $version, the project's"
case "$(dpkg-deb -f "$deb" Depends)" in
  *libc6*) ;;
  *) fail "$deb does not depend on libc6 (Depends: $(dpkg-deb -f "$deb" Depends))" ;;
esac

# Lintian: every E: and W: fails, and so does any note not accepted above.
lintian --fail-on none --display-info "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" ||
  { cat "$scratch/lintian.err"; fail "lintian did not run"; }
complaints=()
while IFS= read -r line; do
  case "$line" in
    [EW]:*) complaints+=("$line") ;;
    I:*)
      note="$(printf '%s' "$line" | sed 's/^I: tallidex: //; s/[][]//g')"
      known=0
      for accepted in "${accepted_notes[@]}"; do
        if [ "$note" = "$accepted" ]; then known=1; fi
      done
      [ "$known" -eq 1 ] || complaints+=("$line")
      ;;
  esac
done <"$scratch/lintian.txt"
if [ ${#complaints[@]} -gt 0 ]; then
  printf '%s\n' "${complaints[@]}"
  fail "lintian: ${#complaints[@]} complaint(s) above"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
program="$root/usr/bin/tallidex"
doc="$root/usr/share/doc/tallidex"
[ -x "$program" ] || fail "the package holds no executable usr/bin/tallidex"
case "$(file -b "$program")" in
  *ELF*", stripped"*) ;;
  *) fail "usr/bin/tallidex is not stripped: $(file -b "$program")" ;;
esac
manual="$root/usr/share/man/man1/tallidex.1.gz"
[ -f "$manual" ] || fail "the package holds no usr/share/man/man1/tallidex.1.gz"
man -l "$manual" >/dev/null 2>&1 </dev/null || fail "man -l cannot show $manual"
zcat "$manual" | grep -q "^\.TH .*\"tallidex $version\"" ||
  fail "the manual page's title line does not name tallidex $version"

for name in copyright changelog.gz README LICENSE; do
  [ -s "$doc/$name" ] || fail "the package holds no usr/share/doc/tallidex/$name"
done
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "usr/share/doc/tallidex/copyright is not in the machine-readable format"
grep -q '^License: MIT$' "$doc/copyright" || fail "usr/share/doc/tallidex/copyright names no MIT licence"
changelog_version="$(dpkg-parsechangelog -l "$doc/changelog.gz" -S Version 2>"$scratch/changelog.err")" ||
  fail "dpkg-parsechangelog cannot read changelog.gz: $(cat "$scratch/changelog.err")"
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's newest entry is $changelog_version, the package is $version"
grep -qF '{ cd /bbs/pcb && /usr/bin/tallidex; echo "exit status $?"; } 2>&1 |' "$doc/README" ||
  fail "the package's README holds no cron example"
# Bytes 4 to 7 of a gzip file are its time stamp; gzip -n leaves them 0.
for gz in "$manual" "$doc/changelog.gz"; do
  [ "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' \n')" = 00000000 ] ||
    fail "${gz#"$root"/} carries a time stamp"
done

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

# The version, in an empty folder of its own so that nothing can be counted.
mkdir "$scratch/empty"
said="$(cd "$scratch/empty" && setsid -w "$program" --version </dev/null 2>&1)" ||
  fail "tallidex --version exited with status $?: $said"
first="$(printf '%s\n' "$said" | head -n 1)"
[ "$first" = "tallidex $version" ] || fail "tallidex --version begins '$first', not 'tallidex $version'"

totals="$(tr -d '\r' <"$bulletin" | grep 'SYSTEM TOTALS:' | sed 's/^ *//; s/  */ /g')"
printf 'package test passed: %s is reproducible, lintian-clean (%d accepted notes) and holds the program, its manual page and usr/share/doc/tallidex; cron-style demo run: %s\n' \
  "$(basename "$deb")" "${#accepted_notes[@]}" "$totals"
