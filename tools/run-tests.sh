#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and testing need, builds TALLIDEX with its tests,
# and runs them all. The tests are required here: a missing test tool stops
# the configure instead of leaving the tests out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
