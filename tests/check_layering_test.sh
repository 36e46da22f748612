#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/check-layering.sh passes the source tree as it is, and on a copy of
# it with includes planted against the layers fails with one line for each,
# naming the file, the line and what it includes.
#
# Usage: check_layering_test.sh REPOSITORY
set -uo pipefail
repo="$1"
check="$repo/tools/check-layering.sh"
fail() {
  echo "check_layering_test: $*" >&2
  exit 1
}

bash "$check" "$repo/src" >/dev/null || fail "the source tree as it is does not pass"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -R "$repo/src" "$scratch/src"
# Allowed edges and outside headers, then one fault per kind.
printf '#include "textio/text_ops.h"\n#include <sys/stat.h>\n#include "vterm_screen.h"\n' \
  >>"$scratch/src/count/list_scan.cpp"
printf '#include "console/text_screen.h"\n' >>"$scratch/src/report/report.cpp"
bash "$check" "$scratch/src" >/dev/null || fail "allowed includes were refused"

printf '#include "run/program.h"\n' >>"$scratch/src/textio/text_ops.cpp"
printf '  #  include <config/configuration.h>\n' >>"$scratch/src/count/list_scan.h"
printf '#include "report/report.h"\n' >>"$scratch/src/config/configuration_test.cpp"
printf '#include "../run/program.h"\n' >>"$scratch/src/console/cp437.cpp"
status=0
said="$(bash "$check" "$scratch/src" 2>/dev/null)" || status=$?
[ "$status" -eq 1 ] || fail "planted faults gave exit status $status, not 1"
for want in "src/textio/text_ops.cpp:[0-9]*: textio includes run/program.h" \
  "src/count/list_scan.h:[0-9]*: count includes config/configuration.h" \
  "src/config/configuration_test.cpp:[0-9]*: config includes report/report.h" \
  "src/console/cp437.cpp:[0-9]*: console includes ../run/program.h"; do
  grep -q "$want" <<<"$said" || fail "no line '$want' in: $said"
done
[ "$(wc -l <<<"$said")" -eq 4 ] || fail "not one line per fault: $said"
echo "check_layering_test: passed"
