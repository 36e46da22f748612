#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the whole program on lists of odd shapes, side by side with `cat`.

Each shape is a folder of lists and a TALLIDX.CFG written by make_lists.py
(kept in SCRATCH and reused): one list of 1 GB, 1 GB of bytes 0, 1 GB of
64-byte lines full of tabs, 1 GB of empty CR LF lines, one 1 GB list among
39 of 20 KB, 40 lists of 100 KB and 40 of 20 KB. For each, medians of
interleaved runs of the program, the program on one thread (the read-ahead
switched off), the program built from an earlier commit when one is given,
and `cat` of the lists; with the peak RSS of the program's runs.

    shape_benchmark.py --program build/tallidex --scratch /tmp/tdxbench \\
        [--baseline OLD/tallidex] [--repeat 5] [--small-repeat 41]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "make_lists.py")


def generate(folder, *options):
    stamp = os.path.join(folder, "PARAMS.TXT")
    wanted = " ".join(options) + "\n"
    try:
        with open(stamp) as f:
            if f.read() == wanted:
                return
    except OSError:
        pass
    print("writing %s ..." % folder, flush=True)
    subprocess.run([sys.executable, GENERATOR, "--out", folder] + list(options), check=True,
                   stderr=subprocess.DEVNULL)
    with open(stamp, "w") as f:
        f.write(wanted)


def one_list(scratch):
    """One realistic list of 1 GB: forty lists of 25 MB end to end."""
    parts = os.path.join(scratch, "shape-parts")
    generate(parts, "--files", "40", "--size-mb", "25")
    folder = os.path.join(scratch, "shape-one")
    generate(folder, "--files", "1", "--size-mb", "0.001")
    target = os.path.join(folder, "DIR1")
    if os.path.getsize(target) < 900_000_000:
        with open(target, "wb") as out:
            for area in range(1, 41):
                with open(os.path.join(parts, "DIR%d" % area), "rb") as part:
                    out.write(part.read())
    return folder


def one_among_small(scratch, big):
    """The 1 GB list as area 20 among 39 lists of 20 KB."""
    folder = os.path.join(scratch, "shape-mixed")
    generate(folder, "--files", "40", "--size-mb", "0.02")
    target = os.path.join(folder, "DIR20")
    if os.stat(target).st_ino != os.stat(big).st_ino:
        os.remove(target)
        os.link(big, target)
    return folder


def lists_of(folder):
    names = []
    for area in range(1, 41):
        path = os.path.join(folder, "DIR%d" % area)
        if os.path.exists(path):
            names.append(path)
    return names


def warm(folder):
    for path in lists_of(folder):
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def peak_rss_mb(program, folder):
    """The program's peak RSS in one run, from /usr/bin/time (a child that
    Python starts itself would carry Python's own high-water mark)."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    report = os.path.join(folder, "..", "shape_rss.txt")
    run(["/usr/bin/time", "-f", "%M", "-o", report, program], folder)
    with open(report) as f:
        return int(f.read().split()[-1]) * 1024 / 1e6


def run(program, folder, env=None):
    for name in ("OLDCOUNT.DAT", "FILEBULL"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    null = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                   (os.POSIX_SPAWN_DUP2, null, 2)]
        os.chdir(folder)
        start = time.perf_counter()
        pid = os.posix_spawn(program[0], program, env or os.environ, file_actions=actions,
                             setsid=True)
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s in %s ended with status %d" % (program[0], folder,
                                                     os.waitstatus_to_exitcode(status)))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", default=None)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--small-repeat", type=int, default=41)
    parser.add_argument("--only", default=None, help="comma-separated shape names")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    scratch = args.scratch

    one = one_list(scratch)
    shapes = [("one list of 1 GB", "one", one, args.repeat)]
    for shape, label in (("nul", "1 GB of bytes 0 (one list)"),
                         ("tabs", "1 GB of tab-heavy 64-byte lines"),
                         ("crlf", "1 GB of empty CR LF lines")):
        folder = os.path.join(scratch, "shape-" + shape)
        generate(folder, "--files", "1", "--size-mb", "1000", "--shape", shape)
        shapes.append((label, shape, folder, args.repeat))
    shapes.append(("one 1 GB list among 39 of 20 KB", "mixed",
                   one_among_small(scratch, os.path.join(one, "DIR1")), args.repeat))
    for size, name in (("0.1", "100k"), ("0.02", "20k")):
        folder = os.path.join(scratch, "shape-" + name)
        generate(folder, "--files", "40", "--size-mb", size)
        shapes.append(("40 lists of %s KB" % name[:-1], name, folder, args.small_repeat))
    if args.only:
        wanted = args.only.split(",")
        shapes = [s for s in shapes if s[1] in wanted]

    one_thread = dict(os.environ, TALLIDEX_READ_AHEAD="never")
    print("%-34s %10s %10s %10s %10s %9s %9s" % ("shape", "tallidex", "1 thread", "baseline",
                                                  "cat", "vs base", "RSS MB"), flush=True)
    for label, _, folder, repeat in shapes:
        warm(folder)
        cat = ["/bin/cat"] + lists_of(folder)
        contenders = [("tallidex", [program], None), ("one", [program], one_thread),
                      ("cat", cat, None)]
        if baseline:
            contenders.append(("baseline", [baseline], None))
        times = {name: [] for name, _, _ in contenders}
        for _ in range(repeat):
            for name, command, env in contenders:
                times[name].append(run(command, folder, env))
        rss = peak_rss_mb(program, folder)
        med = {name: statistics.median(values) for name, values in times.items()}
        base = med.get("baseline")
        print("%-34s %9.4fs %9.4fs %10s %9.4fs %9s %9.2f" % (
            label, med["tallidex"], med["one"], "%.4fs" % base if base else "-", med["cat"],
            "%.2fx" % (base / med["tallidex"]) if base else "-", rss or 0.0), flush=True)


if __name__ == "__main__":
    main()
