#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A list line of 200 MB is counted in flat memory.

Runs the program unattended twice in a folder of generated lists: once as
they are, once with a list whose second line is 200 MB long (ended by a bare
line feed). The long line counts by its first bytes, the entry after it
counts too, and the run's peak resident memory stays within a few MB of the
plain run's.

Usage: long_line_test.py PROGRAM GENERATOR
"""

import os
import re
import subprocess
import sys
import tempfile

LINE_MB = 200
ALLOWED_GROWTH_KB = 8 * 1024


def run(program, folder):
    """Exit status and peak RSS in KiB of one counting run in `folder`."""
    rss_file = os.path.join(folder, "..", "rss.txt")
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file, program], cwd=folder,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            start_new_session=True).returncode
    with open(rss_file) as f:
        return status, int(f.read().split()[-1])


def history(folder):
    with open(os.path.join(folder, "OLDCOUNT.DAT"), "rb") as f:
        lines = f.read().split(b"\r\n")
    return [tuple(int(n) for n in re.findall(rb"-?\d+", line)) for line in lines[:2]]


def main():
    program, generator = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "bbs")
        subprocess.run([sys.executable, generator, "--files", "2", "--size-mb", "0.02", "--out",
                        folder], check=True, stdout=subprocess.DEVNULL)
        status, plain_rss = run(program, folder)
        if status != 0:
            sys.exit("the plain run ended with status %d" % status)
        with open(os.path.join(folder, "DIR2"), "wb") as f:
            f.write(b"FIRST.ZIP         10  01-01-94  before\r\n")
            f.write(b"LONG.ZIP          20  01-01-94  ")
            block = b"x" * (1 << 20)
            for _ in range(LINE_MB):
                f.write(block)
            f.write(b"\nAFTER.ZIP         30  01-01-94  after\r\n")
        status, long_rss = run(program, folder)
        if status != 0:
            sys.exit("the run with the long line ended with status %d" % status)
        counts = history(folder)
        print("peak RSS: %d KiB plain, %d KiB with a %d MB line; DIR2 counts %s"
              % (plain_rss, long_rss, LINE_MB, counts[1]))
        if counts[1] != (3, 60):
            sys.exit("DIR2 should count 3 files of 60 bytes, not %s" % (counts[1],))
        if long_rss > plain_rss + ALLOWED_GROWTH_KB:
            sys.exit("memory grew with the long line: %d KiB over the plain run"
                     % (long_rss - plain_rss))


main()
