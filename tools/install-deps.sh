#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages TALLIDEX needs, for one of two purposes:
#
#   bash tools/install-deps.sh          what building the program needs
#   bash tools/install-deps.sh test     that, and what the tests, the fuzz
#                                       targets, the benchmarks and the
#                                       package test need
#
# Runs apt-get as root, or through sudo for an ordinary user; does nothing
# when every package is there already.
set -euo pipefail

# The compiler, the build tools and the terminfo library's headers.
build_packages=(g++ cmake make libncurses-dev)

# GoogleTest, libvterm (through pkg-config) and Python for the tests, with
# python3-jsonschema to check the JSON report against its schema; clang
# and its runtimes for the fuzz targets; Google Benchmark and mawk for the
# benchmarks; the package tools, man and file for the package test;
# util-linux gives setsid to the tests that run the program without a
# terminal; less for the documents' examples, which the tests run as written;
# Chromium, Node.js and a Java runtime for the web page's tests in a browser
# and with the HTML checker (their npm packages come from
# tests/browser/package-lock.json, installed by the tests themselves).
test_packages=(
  googletest libgtest-dev libgmock-dev pkg-config libvterm-dev python3 util-linux
  python3-jsonschema
  clang-16 libclang-rt-16-dev
  libbenchmark-dev mawk
  dpkg-dev lintian file man-db groff-base git time less
  chromium nodejs default-jre-headless
)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test)
    packages=("${build_packages[@]}" "${test_packages[@]}")
    # Debian's npm is a package of its own; a Node.js from elsewhere may
    # bring its npm with it, and Debian's would then clash with it.
    command -v npm > /dev/null || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
