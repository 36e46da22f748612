#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds TALLIDEX and its list-scan benchmark in release form and prints the
# speed and memory figures, each a ratio of two things measured side by side
# in this one run (medians of interleaved runs):
#   - the whole program on 40 lists of 25 MB (1 GB) in the page cache, against
#     `cat` of the same files and against its own one-thread path (the
#     read-ahead switched off), and against mawk running count_lists.awk, with
#     a check that mawk and the program give every area the same files and
#     bytes (read back from the OLDCOUNT.DAT the program writes);
#   - the same with only the lists evicted from the page cache (cold);
#   - 40 lists of 20 KB, as a BBS has them, against the program built from
#     BASELINE_COMMIT (built in SCRATCH, outside the source tree), with the
#     system calls of each run when strace is installed;
#   - LISTSCAN alone on one core (list_scan_benchmark) against `wc -l`, and
#     reads into a transfer block set off from its page boundary;
#   - the program's peak resident memory on 1 GB and on 40 lists of 100 MB (4 GB);
#   - lists of odd shapes (shape_benchmark.py): one list of 1 GB, 1 GB of
#     bytes 0, of tab-heavy lines, of empty lines, one 1 GB list among 39
#     small ones, 40 lists of 100 KB and of 20 KB, against cat, the one-thread
#     path and the program of BASELINE_COMMIT.
# It prints figures and judges none of them; it exits non-zero only when the
# program and mawk disagree on a count (or the program does not finish).
#
#   bench/run_benchmarks.sh
#
# Settings, from the environment:
#   QUICK=1          skip the 4 GB memory run
#   SHAPES=0         skip the odd shapes
#   SCRATCH=DIR      where the lists are kept and reused (default /tmp/tdxbench)
#   REPEAT=N         interleaved runs of each large timing, the median shown (default 5)
#   SMALL_REPEAT=N   interleaved runs of each small timing (default 41)
#   LIST_MB=N        size of each list for the timings (default 25)
#   BIG_LIST_MB=N    size of each list for the memory run (default 100)
#   BUILD=DIR        build folder (default build-bench in the source tree)
#   BASELINE_COMMIT  the commit the small runs are compared with (default ea9c5d6)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ROOT
export BUILD=${BUILD:-$ROOT/build-bench}
export SCRATCH=${SCRATCH:-/tmp/tdxbench}
export QUICK=${QUICK:-0}
export SHAPES=${SHAPES:-1}
export REPEAT=${REPEAT:-5}
export SMALL_REPEAT=${SMALL_REPEAT:-41}
export LIST_MB=${LIST_MB:-25}
export BIG_LIST_MB=${BIG_LIST_MB:-100}
export BASELINE_COMMIT=${BASELINE_COMMIT:-ea9c5d6}

mkdir -p "$BUILD" "$SCRATCH"
log=$BUILD/run_benchmarks_build.log
if ! { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_BENCHMARKS=ON \
  -DTALLIDEX_TESTS=OFF && cmake --build "$BUILD" -j8 --target tallidex list_scan_benchmark; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "run_benchmarks.sh: the build failed (log: $log)" >&2
  exit 1
fi

# The program as it was at BASELINE_COMMIT, built once outside the source tree.
export BASELINE=$SCRATCH/baseline-$BASELINE_COMMIT
if [ ! -x "$BASELINE/build/tallidex" ]; then
  rm -rf "$BASELINE" && mkdir -p "$BASELINE"
  if ! { git -C "$ROOT" archive "$BASELINE_COMMIT" | tar -x -C "$BASELINE" &&
    cmake -S "$BASELINE" -B "$BASELINE/build" -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_TESTS=OFF &&
    cmake --build "$BASELINE/build" -j8 --target tallidex; } >"$BASELINE.log" 2>&1; then
    echo "run_benchmarks.sh: could not build $BASELINE_COMMIT (log: $BASELINE.log); small runs skipped" >&2
  fi
fi

exec python3 -u - <<'PYTHON'
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.environ["ROOT"]
BUILD = os.environ["BUILD"]
SCRATCH = os.environ["SCRATCH"]
QUICK = os.environ["QUICK"] not in ("", "0")
REPEAT = max(1, int(os.environ["REPEAT"]))
SMALL_REPEAT = max(1, int(os.environ["SMALL_REPEAT"]))
BASELINE_PROGRAM = os.path.join(os.environ["BASELINE"], "build", "tallidex")
BASELINE_COMMIT = os.environ["BASELINE_COMMIT"]
LIST_MB = float(os.environ["LIST_MB"])
BIG_LIST_MB = float(os.environ["BIG_LIST_MB"])
AREAS = 40
PROGRAM = os.path.join(BUILD, "tallidex")
SCANNER = os.path.join(BUILD, "bench", "list_scan_benchmark")
GENERATOR = os.path.join(ROOT, "bench", "make_lists.py")
AWK_SCRIPT = os.path.join(ROOT, "bench", "count_lists.awk")
LIST_NAMES = ["DIR%d" % area for area in range(1, AREAS + 1)]
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def lists_folder(name, size_mb):
    """The folder of 40 lists of `size_mb`, written unless already there."""
    folder = os.path.join(SCRATCH, name)
    stamp = os.path.join(folder, "PARAMS.TXT")
    wanted = "files=%d size_mb=%g\n" % (AREAS, size_mb)
    try:
        with open(stamp) as f:
            if f.read() == wanted:
                return folder
    except OSError:
        pass
    print("writing 40 lists of %g MB to %s ..." % (size_mb, folder), flush=True)
    subprocess.run([sys.executable, GENERATOR, "--files", str(AREAS), "--size-mb",
                    str(size_mb), "--out", folder], check=True)
    with open(stamp, "w") as f:
        f.write(wanted)
    return folder


def list_paths(folder):
    return [os.path.join(folder, name) for name in LIST_NAMES]


def warm(folder):
    """Reads every list once, so that the timings see the page cache."""
    for path in list_paths(folder):
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def run_program(folder, program=None, threads=True):
    """One counting run in `folder`: seconds, peak RSS in KiB, exit status, output.

    No terminal: standard input is /dev/null, standard output a pipe, and the
    run has a session of its own (setsid), so it has no screen to draw on.
    The peak RSS comes from /usr/bin/time, which forks the program from its
    own small process; a child that Python starts would carry Python's own
    high-water mark through its exec."""
    for name in ("OLDCOUNT.DAT", "FILEBULL"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    rss_file = os.path.join(SCRATCH, "peak_rss.txt")
    command = [program or PROGRAM]
    env = dict(os.environ)
    if not threads:
        # The test switch of the read-ahead: every list scanned at its turn.
        env["TALLIDEX_READ_AHEAD"] = "never"
    if TIME:
        command = [TIME, "-f", "%M", "-o", rss_file] + command
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True, env=env)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    rss = usage.ru_maxrss
    if TIME:
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    return seconds, rss, os.waitstatus_to_exitcode(status), output


def best_time(command, cwd):
    best = None
    for _ in range(REPEAT):
        start = time.perf_counter()
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit("%s failed: %s" % (command[0], result.stderr.decode(errors="replace")))
        best = seconds if best is None else min(best, seconds)
    return best, result.stdout.decode()


def history_counts(folder):
    """(files, bytes) of the 40 slots of the OLDCOUNT.DAT the program wrote."""
    with open(os.path.join(folder, "OLDCOUNT.DAT"), "rb") as f:
        lines = f.read().split(b"\r\n")
    counts = []
    for line in lines[:AREAS]:
        numbers = [int(n) for n in re.findall(rb"-?\d+", line)]
        counts.append(tuple(numbers) if len(numbers) == 2 else None)
    return counts


def awk_counts(output):
    counts = {}
    for line in output.splitlines():
        area, files, size = line.split("\t")[:3]
        counts[int(area)] = (int(files), int(size))
    return [counts.get(area, None) for area in range(1, AREAS + 1)]


def gb_per_s(size, seconds):
    return size / seconds / 1e9


def megabytes(kib):
    return kib * 1024 / 1e6


def evict(folder):
    """Drops the lists (only they) from the page cache."""
    for path in list_paths(folder):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def timed(command, cwd):
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (command[0], result.stderr.decode(errors="replace")))
    return seconds


def program_seconds(folder, program=None, threads=True):
    seconds, rss, status, output = run_program(folder, program, threads)
    if status != 0 or b"rror" in output:
        print("the program did not finish: exit status %d, output %r" % (status, output[-300:]))
        sys.exit(1)
    return seconds, rss


def spawn_seconds(folder, program):
    """Seconds of one counting run in `folder`, spawned as lightly as Python can
    (no time(1), no pipe), for runs so short that the harness would show."""
    for name in ("OLDCOUNT.DAT", "FILEBULL"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    null = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                   (os.POSIX_SPAWN_DUP2, null, 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(program, [program], os.environ, file_actions=actions, setsid=True)
        _, status = os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s ended with status %d" % (program, os.waitstatus_to_exitcode(status)))
    return seconds


def interleaved(contenders, repeat, before=None):
    """Median seconds of each contender, run in turn `repeat` times."""
    times = {name: [] for name, _ in contenders}
    for _ in range(repeat):
        for name, run in contenders:
            if before:
                before()
            times[name].append(run())
    return {name: statistics.median(values) for name, values in times.items()}


def system_calls(program, folder):
    """The system calls of one run, threads included, as strace -c -f counts them."""
    if not shutil.which("strace"):
        return None
    report = os.path.join(SCRATCH, "strace.txt")
    for name in ("OLDCOUNT.DAT", "FILEBULL"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    subprocess.run(["strace", "-c", "-f", "-o", report, program], cwd=folder,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   start_new_session=True)
    with open(report) as f:
        for line in f:
            fields = line.split()
            if fields[-1:] == ["total"]:
                return int(fields[3])  # % time, seconds, usecs/call, calls
    return None


def row(label, value, unit="", note=""):
    print("  %-46s %10s %-4s %s" % (label, value, unit, note))


def main():
    print()
    print("load average before: %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    folder = lists_folder("l1g", LIST_MB)
    paths = list_paths(folder)
    size = sum(os.path.getsize(path) for path in paths)
    cat = ["cat"] + LIST_NAMES
    warm(folder)
    warm(folder)

    print()
    print("TALLIDEX benchmark: %d lists, %d bytes in all (%.2f GB), medians of %d interleaved runs"
          % (AREAS, size, size / 1e9, REPEAT))
    print()

    # The whole program, warm.
    rss = {}

    def ours():
        seconds, rss["1g"] = program_seconds(folder)
        return seconds

    warm_times = interleaved([
        ("tallidex", ours),
        ("one thread", lambda: program_seconds(folder, threads=False)[0]),
        ("cat", lambda: timed(cat, folder)),
    ], REPEAT)
    program_best = warm_times["tallidex"]
    print("page cache warm:")
    row("tallidex, whole counting run", "%.3f" % program_best, "s",
        "%.2f GB/s" % gb_per_s(size, program_best))
    row("tallidex on one thread (read-ahead off)", "%.3f" % warm_times["one thread"], "s")
    row("cat of the same lists", "%.3f" % warm_times["cat"], "s")
    row("one thread / tallidex", "%.2f" % (warm_times["one thread"] / program_best), "x",
        "(aim: at least 5 x on 15 cores)")
    row("cat / tallidex", "%.2f" % (warm_times["cat"] / program_best), "x",
        "(aim: at least 1 x)")

    awk_best, awk_output = best_time(["mawk", "-f", AWK_SCRIPT] + LIST_NAMES, folder)
    run_program(folder)
    ours_counts = history_counts(folder)
    theirs = awk_counts(awk_output)
    disagree = [area for area in range(1, AREAS + 1)
                if ours_counts[area - 1] != theirs[area - 1]]
    row("mawk -f count_lists.awk (best)", "%.3f" % awk_best, "s")
    row("mawk / tallidex", "%.1f" % (awk_best / program_best), "x")
    if disagree:
        for area in disagree:
            print("  area %2d: tallidex %s, mawk %s"
                  % (area, ours_counts[area - 1], theirs[area - 1]))
        print("  COUNTS DISAGREE in %d of %d areas" % (len(disagree), AREAS))
    else:
        files = sum(c[0] for c in ours_counts)
        total = sum(c[1] for c in ours_counts)
        row("counts agree with mawk in all 40 areas:", "", "",
            "%s files, %s bytes" % (format(files, ","), format(total, ",")))
    print()

    # Cold: the lists evicted before every run.
    cold_times = interleaved([
        ("tallidex", lambda: program_seconds(folder)[0]),
        ("one thread", lambda: program_seconds(folder, threads=False)[0]),
        ("cat", lambda: timed(cat, folder)),
    ], REPEAT, before=lambda: evict(folder))
    print("lists evicted from the page cache before each run (cold):")
    row("tallidex, whole counting run", "%.3f" % cold_times["tallidex"], "s")
    row("tallidex on one thread", "%.3f" % cold_times["one thread"], "s")
    row("cat of the same lists", "%.3f" % cold_times["cat"], "s")
    row("one thread / tallidex", "%.2f" % (cold_times["one thread"] / cold_times["tallidex"]), "x")
    row("cat / tallidex", "%.2f" % (cold_times["cat"] / cold_times["tallidex"]), "x")
    warm(folder)
    print()

    # Small lists, as a BBS has them, against the program before this work.
    small = lists_folder("l20k", 0.02)
    warm(small)
    print("40 lists of 20 KB, medians of %d interleaved runs:" % SMALL_REPEAT)
    if os.access(BASELINE_PROGRAM, os.X_OK):
        os.chdir(small)  # posix_spawn starts the program in the current folder
        small_times = interleaved([
            ("tallidex", lambda: spawn_seconds(small, PROGRAM)),
            ("baseline", lambda: spawn_seconds(small, BASELINE_PROGRAM)),
        ], SMALL_REPEAT)
        os.chdir(ROOT)
        row("tallidex", "%.2f" % (small_times["tallidex"] * 1e3), "ms")
        row("the program of %s" % BASELINE_COMMIT, "%.2f" % (small_times["baseline"] * 1e3), "ms")
        row("tallidex / %s" % BASELINE_COMMIT,
            "%.2f" % (small_times["tallidex"] / small_times["baseline"]), "x", "(aim: at most 0.8 x)")
        ours_calls = system_calls(PROGRAM, small)
        their_calls = system_calls(BASELINE_PROGRAM, small)
        if ours_calls and their_calls:
            row("system calls (strace -c -f)", "%d" % ours_calls, "",
                "against %d: %.2f x" % (their_calls, ours_calls / their_calls))
    else:
        row("skipped: no program built from %s" % BASELINE_COMMIT, "")
    print()

    # The scanner alone, on one core, against wc -l.
    report = os.path.join(SCRATCH, "list_scan_benchmark.json")
    subprocess.run([SCANNER, "--lists=" + folder, "--benchmark_repetitions=%d" % REPEAT,
                    "--benchmark_min_time=1", "--benchmark_out=" + report,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(report) as f:
        runs = json.load(f)["benchmarks"]
    speeds = {}
    for run in runs:
        if run.get("run_type") == "iteration" and "bytes_per_second" in run:
            name = run["run_name"].replace("/real_time", "")
            speeds[name] = max(speeds.get(name, 0.0), run["bytes_per_second"] / 1e9)
    wc_best, _ = best_time(["wc", "-l"] + LIST_NAMES, folder)
    wc_speed = gb_per_s(size, wc_best)
    scan_speed = speeds.get("BM_LISTSCAN", 0.0)
    print("one core:")
    row("LISTSCAN alone", "%.2f" % scan_speed, "GB/s", "(aim: at least 2 GB/s)")
    row("wc -l", "%.2f" % wc_speed, "GB/s")
    row("LISTSCAN speed / wc -l speed", "%.2f" % (scan_speed / wc_speed))
    row("bare 64 KiB read + memchr loop", "%.2f" % speeds.get("BM_readLoopFloor", 0.0), "GB/s")
    row("entrySize on lines in memory", "%.2f" % speeds.get("BM_entrySize", 0.0), "GB/s")
    aligned = speeds.get("BM_readIntoBlockAt/0", 0.0)
    for offset in (8, 16, 64):
        off = speeds.get("BM_readIntoBlockAt/%d" % offset, 0.0)
        row("read into a block %d bytes past a page" % offset, "%.2f" % off, "GB/s",
            "(on the page: %.2f GB/s, %.2f x)" % (aligned, aligned / off if off else 0.0))
    print()

    # Peak memory.
    row("peak RSS, 40 lists of %g MB" % LIST_MB, "%.2f" % megabytes(rss["1g"]), "MB")
    if QUICK:
        row("peak RSS, 40 lists of %g MB" % BIG_LIST_MB, "skipped (QUICK=1)")
    else:
        big = lists_folder("l4g", BIG_LIST_MB)
        warm(big)
        seconds, big_rss = program_seconds(big)
        big_size = sum(os.path.getsize(path) for path in list_paths(big))
        row("peak RSS, 40 lists of %g MB" % BIG_LIST_MB, "%.2f" % megabytes(big_rss), "MB",
            "(the run took %.3f s for %.2f GB)" % (seconds, big_size / 1e9))
    print()
    if os.environ["SHAPES"] not in ("", "0"):
        print("lists of other shapes, medians of %d interleaved runs (%d for the small ones):"
              % (REPEAT, SMALL_REPEAT))
        command = [sys.executable, os.path.join(ROOT, "bench", "shape_benchmark.py"),
                   "--program", PROGRAM, "--scratch", SCRATCH, "--repeat", str(REPEAT),
                   "--small-repeat", str(SMALL_REPEAT)]
        if os.access(BASELINE_PROGRAM, os.X_OK):
            command += ["--baseline", BASELINE_PROGRAM]
        subprocess.run(command, check=True)
        print()
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())
    sys.exit(1 if disagree else 0)


main()
PYTHON
