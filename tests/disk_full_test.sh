#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run whose bulletin folder is a full disk: the program must stop with
# run-time error 61 on standard output and exit status 1, and leave the old
# bulletin, OLDCOUNT.DAT and TALLIDX.CFG byte for byte as they were, with no
# temporary file left beside them.
#
#   tests/disk_full_test.sh path/to/tallidex
#
# The full disk is a 1 MB tmpfs filled up before the run. Where it cannot be
# mounted (not root, or the sandbox forbids it) the test says why it was
# skipped and passes.
set -uo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/tallidex" >&2
  exit 2
fi
program="$(realpath "$1")"

skip() {
  echo "disk-full test skipped: $1"
  exit 0
}
failures=0
# check DESCRIPTION COMMAND...: runs the command, counts a failure.
check() {
  local description="$1"
  shift
  if "$@"; then
    echo "ok: $description"
  else
    echo "FAILED: $description"
    failures=$((failures + 1))
  fi
}

[ "$(id -u)" -eq 0 ] || skip "not root, so no tmpfs can be mounted"
command -v setsid >/dev/null || skip "setsid is missing"

# The run folder's name keeps to the 8.3 form (td and six characters), so
# the configuration can name it from the root of drive C:.
work="$(mktemp -d /tmp/tdXXXXXX)" || skip "no scratch folder under /tmp"
disk="$work/BULL"
mounted=0
cleanup() {
  if [ "$mounted" -eq 1 ]; then umount "$disk" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$disk" "$work/LISTS"
if ! message="$(mount -t tmpfs -o size=1m tallidex-full "$disk" 2>&1)"; then
  skip "mount -t tmpfs refused: ${message:-no reason given}"
fi
mounted=1

dos="C:\\TMP\\$(basename "$work" | tr '[:lower:]' '[:upper:]')"
crlf() { printf '%s\r\n' "$@"; }
{
  crlf "Configuration File for TALLIDEX v 1.00 - July 1990" \
    "      ******** DO NOT ALTER THIS FILE ********" \
    "To make changes - run TALLIDEX with the CF switch." " "
  crlf '"Disk Full Test BBS"' '"Test SysOp"' "\"$dos\\LISTS\\\"" "\"$dos\\BULL\\\"" '"FILEBULL"'
  crlf '"AREA1"'
  for _ in $(seq 2 40); do printf '"\xFA\xFA\xFA"\r\n'; done
  crlf " 2 "
} >"$work/TALLIDX.CFG"
{
  crlf "PKZ110.EXE     162816  07-15-90  Compression utility" \
    "                               | continued description" \
    "README.TXT       2048  07-16-90  Read this first"
} >"$work/LISTS/AREA1"

cd "$work" || exit 1
run() {
  setsid -w "$program" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt"
}

# A first run with room on the disk shows that the configuration works: it
# writes the bulletin and the history that the full-disk run must keep.
run
status=$?
if [ "$status" -ne 0 ] || [ ! -s "$disk/FILEBULL" ] || [ ! -s OLDCOUNT.DAT ]; then
  echo "FAILED: the run with room on the disk did not finish (exit $status):"
  cat "$work/stdout.txt" "$work/stderr.txt"
  exit 1
fi
echo "ok: a run with room on the disk writes the bulletin and the history"

mkdir "$work/before"
cp -p "$disk/FILEBULL" OLDCOUNT.DAT TALLIDX.CFG "$work/before/"
# Fill the disk to the last byte, then list what is there.
dd if=/dev/zero of="$disk/FILLER" bs=4096 >/dev/null 2>&1
dd if=/dev/zero of="$disk/FILLER2" bs=1 >/dev/null 2>&1
free="$(df --output=avail -B1 "$disk" | tail -n 1 | tr -d ' ')"
[ "$free" = "0" ] || skip "the tmpfs could not be filled ($free bytes left)"
listing() { (cd "$1" && LC_ALL=C ls -A); }
# same_listing FOLDER LISTING: the folder holds exactly the names listed.
same_listing() { [ "$(listing "$1")" = "$2" ]; }
disk_before="$(listing "$disk")"
work_before="$(listing "$work")"

run
status=$?
check "the report names run-time error 61" grep -q "Error 61 occurred" "$work/stdout.txt"
check "exit status 1 (got $status)" [ "$status" -eq 1 ]
check "the old bulletin is byte-identical" cmp -s "$work/before/FILEBULL" "$disk/FILEBULL"
check "OLDCOUNT.DAT is byte-identical" cmp -s "$work/before/OLDCOUNT.DAT" OLDCOUNT.DAT
check "TALLIDX.CFG is byte-identical" cmp -s "$work/before/TALLIDX.CFG" TALLIDX.CFG
check "no temporary file in the bulletin folder" same_listing "$disk" "$disk_before"
check "no temporary file in the run folder" same_listing "$work" "$work_before"
if [ "$failures" -ne 0 ]; then
  echo "standard output of the full-disk run:"
  od -c "$work/stdout.txt" | head -n 20
  echo "bulletin folder: $(listing "$disk" | tr '\n' ' ')"
  exit 1
fi
echo "disk-full test passed"
