#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What writing the web page adds to a small run, and the page's size.

Builds nothing: give it a release build of the program. In a scratch folder
it writes 40 lists of 20 KB (make_lists.py), a names file and a run history
of 364 earlier runs, then times two kinds of run, interleaved, each from the
same history file:

  - with --names and --history,
  - the same with --html as well,
  - the same with --json instead, for the cost of any further file,

and prints the median of each against the first, and the size of the
page of 40 areas and 365 runs.

    bench/web_page_cost.py build/tallidex [--repeat 41] [--scratch DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def spawn_seconds(program, arguments, folder):
    """Seconds of one run in `folder`, with no terminal and nothing to read."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                   (os.POSIX_SPAWN_DUP2, null, 2)]
        cwd = os.getcwd()
        os.chdir(folder)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(program, [program] + arguments, os.environ,
                                 file_actions=actions, setsid=True)
            _, status = os.waitpid(pid, 0)
            seconds = time.perf_counter() - start
        finally:
            os.chdir(cwd)
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s %s ended with status %d" % (program, " ".join(arguments),
                                                  os.waitstatus_to_exitcode(status)))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--repeat", type=int, default=41)
    parser.add_argument("--scratch", default="/tmp/tdxbench-web")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    folder = os.path.join(args.scratch, "l20k")
    shutil.rmtree(args.scratch, ignore_errors=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make_lists.py"), "--files", "40",
                    "--size-mb", "0.02", "--out", folder], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "names.txt"), "w") as f:
        for area in range(1, 41):
            f.write("DIR%d Files of area %d, sorted by upload date\n" % (area, area))
    # A year of runs: 364 before the timed one.
    runs = os.path.join(folder, "runs.csv")
    for _ in range(364):
        spawn_seconds(program, ["--history=runs.csv"], folder)
    kept = os.path.join(args.scratch, "runs-364.csv")
    shutil.copyfile(runs, kept)

    plain = ["--names=names.txt", "--history=runs.csv"]
    kinds = (("plain", plain), ("page", plain + ["--html=index.html"]),
             ("json", plain + ["--json=report.json"]))
    times = {name: [] for name, _ in kinds}
    for _ in range(args.repeat):
        for name, arguments in kinds:
            shutil.copyfile(kept, runs)
            times[name].append(spawn_seconds(program, arguments, folder))
    plain_ms = statistics.median(times["plain"]) * 1e3
    page_ms = statistics.median(times["page"]) * 1e3
    json_ms = statistics.median(times["json"]) * 1e3
    size = os.path.getsize(os.path.join(folder, "index.html"))
    print("40 lists of 20 KB, a history of 365 runs, medians of %d interleaved runs:" % args.repeat)
    print("  --names --history            %7.2f ms" % plain_ms)
    print("  the same with --html         %7.2f ms  (%+.1f %%)"
          % (page_ms, (page_ms / plain_ms - 1) * 100))
    print("  the same with --json instead %7.2f ms  (%+.1f %%)"
          % (json_ms, (json_ms / plain_ms - 1) * 100))
    print("  the page                     %7d bytes (%.1f KB)" % (size, size / 1000))


if __name__ == "__main__":
    main()
