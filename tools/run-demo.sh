#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building needs (no test tools), builds TALLIDEX, and runs it
# on a scratch copy of the demo BBS in examples/demo-bbs (the repository
# stays as it is), with the graphics bulletin for ANSI callers beside the
# plain one, the JSON report of the figures (with the areas' descriptions
# from AREAS.TXT), the run history in CSV (WEB/runs.csv, shipped with five
# weeks of earlier runs) and the web page of the file areas with their
# trends (WEB/index.html).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tallidex
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tallidex-demo.XXXXXX")"
cp -R examples/demo-bbs/. "$scratch/"
cd "$scratch"
mkdir -p WEB
status=0
"$OLDPWD/build/tallidex" --graphics --names=AREAS.TXT --json=WEB/report.json \
  --history=WEB/runs.csv --html=WEB/index.html || status=$?
printf '\n\nTALLIDEX exited with status %d in %s\n' "$status" "$scratch"
if [ -f BULLETIN/FILEBLT ]; then
  printf 'The bulletin is %s/BULLETIN/FILEBLT; the new history is %s/OLDCOUNT.DAT\n' "$scratch" "$scratch"
fi
if [ -f BULLETIN/FILEBLTG ]; then
  printf 'The graphics bulletin for ANSI callers is %s/BULLETIN/FILEBLTG; to see it in colour:\n' "$scratch"
  printf '  iconv -f CP437 -t UTF-8 %s/BULLETIN/FILEBLTG\n' "$scratch"
fi
if [ -f WEB/report.json ]; then
  printf 'The JSON report is %s/WEB/report.json; the run history (a row per area and run) is %s/WEB/runs.csv\n' "$scratch" "$scratch"
fi
if [ -f WEB/index.html ]; then
  printf 'The web page is %s/WEB/index.html; open it in a web browser:\n' "$scratch"
  printf '  xdg-open %s/WEB/index.html    (or file://%s/WEB/index.html)\n' "$scratch" "$scratch"
fi
exit "$status"
