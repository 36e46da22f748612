#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the program alone configures and builds with nothing but the
# compiler, CMake and the terminfo library's headers: the README's build
# command, in a clean folder, with every test tool made unfindable
# (GoogleTest, pkg-config and so libvterm, Python). The configure must say
# that the tests are off, and the program must build without any of the
# testing libraries; asking for the tests then fails at configure time.
#
#   bash tools/program-alone-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="$PWD/build-alone"
jobs="${JOBS:-$(nproc)}"

fail() {
  printf 'program-alone test FAILED: %s\n' "$*"
  exit 1
}

rm -rf "$build"
mkdir -p "$build"
empty="$build/no-pkg-config-files"
mkdir -p "$empty"
PKG_CONFIG_LIBDIR="$empty" PKG_CONFIG_PATH="" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; fail "the configure failed without the test tools"; }
grep -q -- '-- Tests: off, not found: GoogleTest' "$build/configure.log" ||
  { cat "$build/configure.log"; fail "the configure did not say that the tests are off"; }
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log"; fail "the build failed without the test tools"; }
[ -x "$build/tallidex" ] || fail "no program $build/tallidex"
# The test doubles are no part of the program: without the tests their
# libraries are not even defined.
if find "$build" -name 'lib*_testing.a' | grep -q .; then
  fail "a testing library was built with the program alone: $(find "$build" -name 'lib*_testing.a')"
fi
if ctest --test-dir "$build" -N 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
  fail "tests were configured although their tools are missing"
fi

# And the other way round: asking for the tests makes their tools required
# (here libvterm, which pkg-config cannot find in an empty search path).
if PKG_CONFIG_LIBDIR="$empty" PKG_CONFIG_PATH="" cmake -S . -B "$build-required" \
  -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_TESTS=ON >"$build/required.log" 2>&1; then
  fail "-DTALLIDEX_TESTS=ON configured although libvterm cannot be found"
fi
grep -q "Package 'vterm'.*not found" "$build/required.log" ||
  { cat "$build/required.log"; fail "-DTALLIDEX_TESTS=ON failed, but not for the missing libvterm"; }
rm -rf "$build-required"

printf 'program-alone test passed: no test tool found, "%s", program built\n' \
  "$(sed -n 's/^-- \(Tests: off\).*/\1/p' "$build/configure.log")"
