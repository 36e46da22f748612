#!/usr/bin/env bash
# Builds TALLIDEX and its list-scan benchmark in release form and prints the
# speed and memory figures, side by side, on generated list files in the page
# cache:
#   - the whole program against mawk running count_lists.awk on 40 lists of
#     25 MB (1 GB), with a check that both give every area the same files
#     and bytes (read back from the OLDCOUNT.DAT the program writes);
#   - LISTSCAN alone on one core (list_scan_benchmark) against `wc -l`;
#   - the program's peak resident memory on 40 lists of 100 MB (4 GB).
# It prints figures and judges none of them; it exits non-zero only when the
# program and mawk disagree on a count (or the program does not finish).
#
#   bench/run_benchmarks.sh
#
# Settings, from the environment:
#   QUICK=1        skip the 4 GB memory run
#   SCRATCH=DIR    where the lists are kept and reused (default /tmp/tdxbench)
#   REPEAT=N       runs of each timing, the best one shown (default 3)
#   LIST_MB=N      size of each list for the timings (default 25)
#   BIG_LIST_MB=N  size of each list for the memory run (default 100)
#   BUILD=DIR      build folder (default build-bench in the source tree)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ROOT
export BUILD=${BUILD:-$ROOT/build-bench}
export SCRATCH=${SCRATCH:-/tmp/tdxbench}
export QUICK=${QUICK:-0}
export REPEAT=${REPEAT:-3}
export LIST_MB=${LIST_MB:-25}
export BIG_LIST_MB=${BIG_LIST_MB:-100}

mkdir -p "$BUILD"
log=$BUILD/run_benchmarks_build.log
if ! { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALLIDEX_BENCHMARKS=ON \
  -DTALLIDEX_TESTS=OFF && cmake --build "$BUILD" -j"$(nproc)" --target tallidex list_scan_benchmark; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "run_benchmarks.sh: the build failed (log: $log)" >&2
  exit 1
fi

exec python3 -u - <<'PYTHON'
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.environ["ROOT"]
BUILD = os.environ["BUILD"]
SCRATCH = os.environ["SCRATCH"]
QUICK = os.environ["QUICK"] not in ("", "0")
REPEAT = max(1, int(os.environ["REPEAT"]))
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


def run_program(folder):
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
    command = [PROGRAM]
    if TIME:
        command = [TIME, "-f", "%M", "-o", rss_file] + command
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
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


def main():
    folder = lists_folder("l1g", LIST_MB)
    paths = list_paths(folder)
    size = sum(os.path.getsize(path) for path in paths)
    warm(folder)
    warm(folder)

    print()
    print("TALLIDEX benchmark: %d lists, %d bytes in all (%.2f GB), page cache warm, "
          "best of %d" % (AREAS, size, size / 1e9, REPEAT))
    print()

    # The whole program against mawk.
    program_best = None
    program_rss = None
    for _ in range(REPEAT):
        seconds, rss, status, output = run_program(folder)
        if status != 0 or b"rror" in output:
            print("the program did not finish: exit status %d, output %r"
                  % (status, output[-300:]))
            sys.exit(1)
        program_best = seconds if program_best is None else min(program_best, seconds)
        program_rss = rss
    awk_best, awk_output = best_time(["mawk", "-f", AWK_SCRIPT] + LIST_NAMES, folder)
    ours = history_counts(folder)
    theirs = awk_counts(awk_output)
    disagree = [area for area in range(1, AREAS + 1) if ours[area - 1] != theirs[area - 1]]

    print("  %-40s %9.3f s %8.2f GB/s" % ("tallidex, whole counting run", program_best,
                                          gb_per_s(size, program_best)))
    print("  %-40s %9.3f s %8.2f GB/s" % ("mawk -f count_lists.awk", awk_best,
                                          gb_per_s(size, awk_best)))
    print("  %-40s %9.1f x     (aim: at least 15 x)" % ("mawk time / tallidex time",
                                                        awk_best / program_best))
    if disagree:
        for area in disagree:
            print("  area %2d: tallidex %s, mawk %s" % (area, ours[area - 1], theirs[area - 1]))
        print("  COUNTS DISAGREE in %d of %d areas" % (len(disagree), AREAS))
    else:
        files = sum(c[0] for c in ours)
        total = sum(c[1] for c in ours)
        print("  %-40s %s files, %s bytes" % ("counts agree in all 40 areas:",
                                              format(files, ","), format(total, ",")))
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
            name = run["run_name"].split("/")[0]
            speeds[name] = max(speeds.get(name, 0.0), run["bytes_per_second"] / 1e9)
    wc_best, _ = best_time(["wc", "-l"] + LIST_NAMES, folder)
    wc_speed = gb_per_s(size, wc_best)
    scan_speed = speeds.get("BM_LISTSCAN", 0.0)
    print("  %-40s %8.2f GB/s   (aim: at least 2 GB/s)" % ("LISTSCAN alone, one core", scan_speed))
    print("  %-40s %8.2f GB/s" % ("wc -l", wc_speed))
    print("  %-40s %8.2f" % ("LISTSCAN speed / wc -l speed", scan_speed / wc_speed))
    print("  %-40s %8.2f GB/s" % ("bare 64 KiB read + memchr loop", speeds.get("BM_readLoopFloor", 0.0)))
    print("  %-40s %8.2f GB/s" % ("entrySize on lines in memory", speeds.get("BM_entrySize", 0.0)))
    print()

    # Peak memory.
    print("  %-40s %8.2f MB" % ("peak RSS, 40 lists of %g MB" % LIST_MB, megabytes(program_rss)))
    if QUICK:
        print("  %-40s %s" % ("peak RSS, 40 lists of %g MB" % BIG_LIST_MB, "skipped (QUICK=1)"))
    else:
        big = lists_folder("l4g", BIG_LIST_MB)
        warm(big)
        seconds, rss, status, output = run_program(big)
        if status != 0 or b"rror" in output:
            print("the program did not finish on the large lists: exit status %d, output %r"
                  % (status, output[-300:]))
            sys.exit(1)
        big_size = sum(os.path.getsize(path) for path in list_paths(big))
        print("  %-40s %8.2f MB     (aim: under 8 MB; the run took %.3f s for %.2f GB)"
              % ("peak RSS, 40 lists of %g MB" % BIG_LIST_MB, megabytes(rss), seconds,
                 big_size / 1e9))
    print()
    sys.exit(1 if disagree else 0)


main()
PYTHON
