#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the web page of every scenario of web_page_fixture with the Nu HTML
# Checker: no error and no warning.
#
#   check_html.sh FIXTURE VNU_JAR OUTPUT_DIR [JAVA]
set -euo pipefail
fixture=$1 vnu=$2 out=$3 java=${4:-java}
mkdir -p "$out"
pages=()
for scenario in $("$fixture" --list); do
  page="$out/web-page-$scenario.html"
  "$fixture" "$scenario" > "$page"
  pages+=("$page")
done
# --Werror: a warning fails the check as an error does.
"$java" -jar "$vnu" --Werror --format gnu "${pages[@]}"
echo "${#pages[@]} pages: no error, no warning"
