#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every include in src/ keeps the layers one-way:
#
#   run     may include config, report, count, console, textio
#   config  may include console, textio
#   report  may include count, console, textio
#   count   may include textio
#   console may include textio
#   textio  only its own headers (and the C++ library and POSIX)
#
# A folder always includes its own headers. An include that climbs out of
# its folder ("../") is refused too: headers are reached as "<folder>/x.h".
# Tests beside the code are held to their folder's layer. Prints one line
# per include against the layers, naming the file, the line and what it
# includes, and exits 1 when there is any.
#
#   tools/check-layering.sh [SOURCE_ROOT]     # default: src/ of this repository
set -uo pipefail
root="${1:-$(dirname "$0")/../src}"
root="${root%/}"

declare -A allowed=(
  [run]="config report count console textio"
  [config]="console textio"
  [report]="count console textio"
  [count]="textio"
  [console]="textio"
  [textio]=""
)

faults=0
checked=0
for folder in "${!allowed[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    # "number:target" for each #include "..." or #include <...>
    while IFS=: read -r number target; do
      [ -n "$target" ] || continue
      where="${file#"$root"/}"
      if [[ "$target" == *../* ]]; then
        echo "check-layering: src/$where:$number: $folder includes $target, climbing out of its folder (include \"<folder>/x.h\")"
        faults=$((faults + 1))
        continue
      fi
      layer="${target%%/*}"
      [ "$layer" != "$target" ] || continue      # no folder: the C++ library, POSIX or a test tool
      [ -n "${allowed[$layer]+x}" ] || continue  # not one of the layers
      [ "$layer" != "$folder" ] || continue
      if [[ " ${allowed[$folder]} " != *" $layer "* ]]; then
        may="${allowed[$folder]// /, }"
        echo "check-layering: src/$where:$number: $folder includes $target, but $folder may include only ${may:-its own headers}"
        faults=$((faults + 1))
      fi
    done < <(awk '
      match($0, /^[ \t]*#[ \t]*include[ \t]*["<][^">]+[">]/) {
        target = substr($0, RSTART, RLENGTH)
        sub(/^[^"<]*["<]/, "", target)
        sub(/[">]$/, "", target)
        print FNR ":" target
      }' "$file")
  done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$checked" -eq 0 ]; then
  echo "check-layering: no source files under $root" >&2
  exit 2
fi
if [ "$faults" -gt 0 ]; then
  echo "check-layering: $faults include(s) against the layers" >&2
  exit 1
fi
echo "check-layering: all includes of $checked files keep the layers one-way"
