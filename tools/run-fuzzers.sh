#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one for
# FUZZ_SECONDS seconds (default 20) on a scratch copy of its seed corpus.
# Prints the executions per target and exits non-zero when any target finds
# a crash, a hang or a failed check; its input is kept under
# build-fuzz/fuzz-artifacts/.
#
#   tools/run-fuzzers.sh                       # every target, 20 s each
#   FUZZ_SECONDS=600 tools/run-fuzzers.sh      # longer runs
#   tools/run-fuzzers.sh number_reader         # chosen targets only
#
# CXX picks the compiler (default: the newest clang++-NN installed, else
# clang++); FUZZ_FLAGS adds libFuzzer options, FUZZ_CMAKE_ARGS configure options.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

seconds="${FUZZ_SECONDS:-20}"
build="build-fuzz"
artifacts="$PWD/$build/fuzz-artifacts"

compiler="${CXX:-}"
if [ -z "$compiler" ]; then
  for version in 19 18 17 16 15; do
    if command -v "clang++-$version" >/dev/null; then
      compiler="clang++-$version"
      break
    fi
  done
  compiler="${compiler:-clang++}"
fi

mkdir -p "$build"
# shellcheck disable=SC2086
CXX="$compiler" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLIDEX_FUZZERS=ON -DTALLIDEX_TESTS=OFF ${FUZZ_CMAKE_ARGS:-} >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "run-fuzzers: configure failed" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log"; echo "run-fuzzers: build failed" >&2; exit 2; }

if [ $# -gt 0 ]; then
  targets=("$@")
else
  read -r -a targets <"$build/fuzz/targets.txt"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"

failed=0
rows=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzzer"
  corpus="$scratch/$target"
  log="$artifacts/$target.log"
  mkdir -p "$corpus"
  cp -r "fuzz/corpus/$target/." "$corpus/"
  # shellcheck disable=SC2086
  "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" ${FUZZ_FLAGS:-} "$corpus" >"$log" 2>&1
  status=$?
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ -z "$executions" ]; then
    executions="$(sed -n 's/^#\([0-9]*\).*DONE.*/\1/p' "$log" | tail -n 1)"
  fi
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  result="ok"
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status, see $log)"
    failed=1
    grep -E "^[a-z_]+: |ERROR: |SUMMARY: |Test unit written" "$log" | head -n 5 >&2
  fi
  rows+=("$(printf '%-16s %14s %10s  %s' "$target" "${executions:-?}" "${speed:-?}" "$result")")
done

printf '%-16s %14s %10s  %s\n' "target" "executions" "exec/s" "result"
printf '%s\n' "${rows[@]}"
printf 'each target ran for %s s\n' "$seconds"
exit "$failed"
