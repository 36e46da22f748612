#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every source file of the repository names its licence in an
# SPDX line near its top ("SPDX-License-Identifier: MIT", after a #! line
# where there is one): C++ sources and headers, shell and Python scripts,
# CMake files, the CI script. Fixtures, corpora and documents are not
# source files and are not checked.
#
#   bash tools/check-licence-headers.sh
#
# Lists each file without the line and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted='SPDX-License-Identifier: MIT'

# The files in git when this is a checkout, else every file on disk.
list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local pattern
    for pattern in "$@"; do find . -path "./$pattern" -type f | sed 's|^\./||'; done
  fi
}

is_source() {
  case "$1" in
    */corpus/* | */fixtures/*) return 1 ;;
    src/* | tests/* | fuzz/* | bench/* | tools/*)
      case "$1" in
        *.cpp | *.h | *.sh | *.py | *.awk | *.cmake | */CMakeLists.txt) return 0 ;;
      esac
      ;;
    .ci/*) return 0 ;;
    examples/*.py | CMakeLists.txt | cmake/*.cmake) return 0 ;;
  esac
  return 1
}

missing=()
checked=0
while IFS= read -r file; do
  is_source "$file" || continue
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  # The line belongs in the first three lines: after a #! line, or after
  # an editor's or a tool's line that must come first.
  head -n 3 "$file" | grep -q "$wanted" || missing+=("$file")
done < <(list_files src tests fuzz bench tools .ci examples CMakeLists.txt cmake | sort -u)

if [ ${#missing[@]} -gt 0 ]; then
  printf 'no "%s" line at the top of:\n' "$wanted"
  printf '  %s\n' "${missing[@]}"
  printf 'licence headers: %d of %d source files lack the line\n' "${#missing[@]}" "$checked"
  exit 1
fi
printf 'licence headers: all %d source files name the MIT licence\n' "$checked"
