#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (build-fuzz/) and runs them side
# by side, one process (one core) each and at most one per core at once, for
# FUZZ_SECONDS seconds (default 20), each from its kept inputs: fuzz/seeds/<target>/ (a small minimized
# set), fuzz/regressions/<target>/ (named inputs behind past fixes) and the
# soak corpus build-fuzz/corpus/<target>/ when there is one. Prints the
# executions and executions per second per target and exits non-zero when
# any target finds a crash, a hang or a failed check; its input is kept
# under build-fuzz/fuzz-artifacts/ (copy it to fuzz/regressions/<target>/
# under a name that says what it shows, and every test run replays it).
#
#   tools/run-fuzzers.sh                       # every target, 20 s
#   FUZZ_SECONDS=600 tools/run-fuzzers.sh      # longer runs
#   tools/run-fuzzers.sh number_reader         # chosen targets only
#   tools/run-fuzzers.sh --soak 900            # every target for 900 s, the new
#                                              # inputs kept in build-fuzz/corpus/
#   tools/run-fuzzers.sh --soak 300 key_decoder screen_model
#
# The short runs (CI's) change no kept input. A soak afterwards merges what
# it found into build-fuzz/corpus/<target>/ and minimizes that folder (a
# failing input is kept among the artifacts, not merged). The soak corpus
# stays out of git. To add what a soak found to a target's seeds, keeping
# them few (an input only for an edge no seed reaches):
#   build-fuzz/fuzz/<target>_fuzzer -merge=1 -use_counters=0 \
#     fuzz/seeds/<target> build-fuzz/corpus/<target>
#
# CXX picks the compiler (default: the newest clang++-NN installed, else
# clang++); FUZZ_FLAGS adds libFuzzer options (after a target's own, in
# fuzz/<target>.flags), FUZZ_CMAKE_ARGS configure options.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

seconds="${FUZZ_SECONDS:-20}"
soak=0
if [ "${1:-}" = "--soak" ]; then
  if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: tools/run-fuzzers.sh --soak SECONDS [TARGET...]" >&2
    exit 2
  fi
  soak=1
  seconds="$2"
  shift 2
fi

build="build-fuzz"
artifacts="$PWD/$build/fuzz-artifacts"
soak_corpus="$PWD/$build/corpus"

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
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log"; echo "run-fuzzers: build failed" >&2; exit 2; }

if [ $# -gt 0 ]; then
  targets=("$@")
else
  read -r -a targets <"$build/fuzz/targets.txt"
fi

scratch="$(mktemp -d)"
pids=()
stop_targets() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap 'stop_targets; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$artifacts"

# Runs one target: new inputs go to its scratch folder, the kept folders
# are only read. Its exit status goes to a file.
run_target() {
  local target="$1"
  local corpus="$scratch/$target"
  local kept=("fuzz/seeds/$target")
  [ -d "fuzz/regressions/$target" ] && kept+=("fuzz/regressions/$target")
  [ -d "$soak_corpus/$target" ] && kept+=("$soak_corpus/$target")
  mkdir -p "$corpus"
  # A target's own libFuzzer options: fuzz/<target>.flags, "#" lines left out.
  local own=""
  [ -f "fuzz/$target.flags" ] && own="$(grep -v '^#' "fuzz/$target.flags" | tr '\n' ' ')"
  # shellcheck disable=SC2086
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" $own ${FUZZ_FLAGS:-} "$corpus" "${kept[@]}" \
    >"$artifacts/$target.log" 2>&1
  echo "$?" >"$scratch/$target.status"
}

# Side by side, but never more at once than there are cores.
cores="$(nproc)"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$cores" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  pids+=("$!")
  running=$((running + 1))
done
wait "${pids[@]}"
pids=()

failed=0
rows=()
for target in "${targets[@]}"; do
  log="$artifacts/$target.log"
  status="$(cat "$scratch/$target.status" 2>/dev/null || echo 2)"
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
  if [ "$soak" -eq 1 ]; then
    # The soak corpus and what this soak found, minimized into a fresh folder.
    mkdir -p "$soak_corpus/$target"
    before="$(find "$soak_corpus/$target" -type f | wc -l)"
    merged="$scratch/$target.merged"
    mkdir -p "$merged"
    if "$build/fuzz/${target}_fuzzer" -merge=1 "$merged" "$soak_corpus/$target" "$scratch/$target" \
      >"$artifacts/$target.merge.log" 2>&1; then
      rm -rf "$soak_corpus/$target"
      mv "$merged" "$soak_corpus/$target"
    else
      result="$result; merge FAILED (see $artifacts/$target.merge.log)"
      failed=1
    fi
    after="$(find "$soak_corpus/$target" -type f | wc -l)"
    result="$result, soak corpus $before -> $after inputs"
  fi
  rows+=("$(printf '%-16s %14s %10s  %s' "$target" "${executions:-?}" "${speed:-?}" "$result")")
done

printf '%-16s %14s %10s  %s\n' "target" "executions" "exec/s" "result"
printf '%s\n' "${rows[@]}"
printf 'the targets ran side by side, one core each, for %s s\n' "$seconds"
exit "$failed"
