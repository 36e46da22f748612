#!/usr/bin/env python3
"""Kills TALLIDEX at random moments and checks that nothing is ever half written.

1. Counting runs on a generated file base, killed with SIGKILL at random
   moments: afterwards OLDCOUNT.DAT and the bulletin are each either the old
   file or a complete new run's, never partial. New files have no name until
   they are complete; any file a kill leaves beside them is counted and
   reported, and the next finished run must still give the right result.
2. SIGTERM during the set-up dialogue on a pseudo-terminal: the terminal's
   modes come back as they were, TALLIDX.CFG and OLDCOUNT.DAT (the run is
   started with CF) stay as they were, and no
   temporary file is left.

Usage: kill_runs.py PROGRAM [--kills N] [--megabytes-per-list M] [--seed S]
Prints how many kills the files survived; exits 1 on any damage.
"""

import argparse
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

CRLF = b"\r\n"


def quoted(text):
    return b'"' + text + b'"' + CRLF


def write_file_base(folder, megabytes, rng):
    lists = os.path.join(folder, "LISTS")
    os.makedirs(lists)
    os.makedirs(os.path.join(folder, "BULL"))
    config = (b"Configuration File for TALLIDEX v 1.00 - July 1990" + CRLF
              + b"      ******** DO NOT ALTER THIS FILE ********" + CRLF
              + b"To make changes - run TALLIDEX with the CF switch." + CRLF + b" " + CRLF
              + quoted(b"Kill Test BBS") + quoted(b"Tester") + quoted(b"LISTS\\")
              + quoted(b"BULL\\") + quoted(b"FILEBULL"))
    expected = []
    for area in range(1, 41):
        name = b"AREA%02d" % area
        config += quoted(name)
        files = total = 0
        lines = []
        size_so_far = 0
        while size_so_far < megabytes * 1024 * 1024:
            size = rng.randint(1, 29_999)  # keeps every total within the bulletin's columns
            line = b"FILE%04d.ZIP%9d  01-02-93  A file for the kill test" % (files % 10000, size)
            lines.append(line + CRLF)
            lines.append(b"                               | with a second line" + CRLF)
            size_so_far += len(lines[-1]) + len(lines[-2])
            files += 1
            total += size
        with open(os.path.join(lists, name.decode()), "wb") as f:
            f.write(b"".join(lines))
        expected.append((files, total))
    config += b" 41 " + CRLF
    with open(os.path.join(folder, "TALLIDX.CFG"), "wb") as f:
        f.write(config)
    return expected


def history_bytes(counts):
    out = b""
    for files, total in counts:
        first = b" %d " % files
        out += first + b" " * (14 - len(first)) + b" %d " % total + CRLF
    return out


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def is_complete_bulletin(data, expected):
    """A complete bulletin: every area's row with its totals, then the totals line."""
    if data is None or not data.endswith(b" Megs" + CRLF + CRLF):
        return False
    rows = [line for line in data.split(CRLF) if line[:4].strip().isdigit()]
    if len(rows) != 40:
        return False
    for row, (files, total) in zip(rows, expected):
        if int(row[58:66]) != files or row[66:].strip().replace(b",", b"").lstrip(b"%") != b"%d" % total:
            return False
    return b"SYSTEM TOTALS:" in data


def run(program, folder, timeout=120):
    return subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True, timeout=timeout).returncode


def leftovers(folder):
    found = []
    for sub in (".", "BULL"):
        for name in os.listdir(os.path.join(folder, sub)):
            if name not in ("LISTS", "BULL", "TALLIDX.CFG", "OLDCOUNT.DAT", "FILEBULL"):
                found.append(os.path.join(sub, name))
    return found


def kill_counting_runs(program, kills, megabytes, rng):
    folder = tempfile.mkdtemp(prefix="tallidex-kill.")
    try:
        expected = write_file_base(folder, megabytes, rng)
        new_history = history_bytes(expected)
        zero_history = history_bytes([(0, 0)] * 40)
        # A first finished run makes the "old" files; time one for the kill window.
        start = time.monotonic()
        if run(program, folder) != 0:
            raise SystemExit("the first run did not finish")
        duration = time.monotonic() - start
        survived = damaged = leftover_runs = 0
        for attempt in range(kills):
            old_history = read(os.path.join(folder, "OLDCOUNT.DAT"))
            old_bulletin = read(os.path.join(folder, "BULL", "FILEBULL"))
            child = subprocess.Popen([program], cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
            time.sleep(rng.uniform(0, duration * 1.1))
            child.kill()
            child.wait()
            history = read(os.path.join(folder, "OLDCOUNT.DAT"))
            bulletin = read(os.path.join(folder, "BULL", "FILEBULL"))
            ok_history = history in (old_history, new_history)
            ok_bulletin = bulletin == old_bulletin or is_complete_bulletin(bulletin, expected)
            if ok_history and ok_bulletin:
                survived += 1
            else:
                damaged += 1
                print("kill %d left damage: history ok %s, bulletin ok %s"
                      % (attempt + 1, ok_history, ok_bulletin))
            stray = leftovers(folder)
            if stray:
                leftover_runs += 1
                for name in stray:
                    os.unlink(os.path.join(folder, name))
            # Every other time, start from the zero history so old and new differ.
            if attempt % 2 == 0:
                with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
                    f.write(zero_history)
        if run(program, folder) != 0 or read(os.path.join(folder, "OLDCOUNT.DAT")) != new_history:
            damaged += 1
            print("the run after the kills did not give the right history")
        print("SIGKILL: %d of %d kills survived with whole files (a run takes %.2f s; "
              "%d kills left a temporary file, removed before the next)"
              % (survived, kills, duration, leftover_runs))
        return damaged == 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def term_during_setup(program, tries, rng):
    """SIGTERM while the set-up waits for keys or draws its questions."""
    survived = 0
    for attempt in range(tries):
        folder = tempfile.mkdtemp(prefix="tallidex-term.")
        try:
            old_config = b"old configuration, kept" + CRLF
            with open(os.path.join(folder, "TALLIDX.CFG"), "wb") as f:
                f.write(old_config)
            # CF forgets the history only when the new set-up is complete.
            old_history = b"old history, kept" + CRLF
            with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
                f.write(old_history)
            master, slave = os.openpty()
            before = termios.tcgetattr(slave)
            env = dict(os.environ, TERM="xterm-256color")
            child = subprocess.Popen([program, "CF"], cwd=folder, stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True, env=env)
            deadline = time.monotonic() + 10
            seen = b""
            while b"Continue" not in seen and time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.05)
                if ready:
                    seen += os.read(master, 65536)
            if attempt % 2 == 1:  # go on to the questions first
                os.write(master, b" ")
                end = time.monotonic() + rng.uniform(0.05, 0.3)
                while time.monotonic() < end:
                    ready, _, _ = select.select([master], [], [], 0.02)
                    if ready:
                        os.read(master, 65536)
            child.send_signal(signal.SIGTERM)
            while child.poll() is None:
                ready, _, _ = select.select([master], [], [], 0.02)
                if ready:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        break
            child.wait()
            after = termios.tcgetattr(slave)
            os.close(master)
            os.close(slave)
            names = sorted(os.listdir(folder))
            if (after == before and read(os.path.join(folder, "TALLIDX.CFG")) == old_config
                    and read(os.path.join(folder, "OLDCOUNT.DAT")) == old_history
                    and names == ["OLDCOUNT.DAT", "TALLIDX.CFG"]
                    and child.returncode == -signal.SIGTERM):
                survived += 1
            else:
                print("SIGTERM %d: modes restored %s, names %s, status %s"
                      % (attempt + 1, after == before, names, child.returncode))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("SIGTERM during the set-up: %d of %d left the terminal, TALLIDX.CFG and OLDCOUNT.DAT"
          " as they were"
          % (survived, tries))
    return survived == tries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--megabytes-per-list", type=float, default=6.0)
    parser.add_argument("--terms", type=int, default=10)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    print("seed %d" % args.seed)
    rng = random.Random(args.seed)
    program = os.path.abspath(args.program)
    ok = kill_counting_runs(program, args.kills, args.megabytes_per_list, rng)
    ok = term_during_setup(program, args.terms, rng) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
