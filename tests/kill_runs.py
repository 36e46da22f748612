#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Kills TALLIDEX at random moments and checks that nothing is ever half written.

1. Counting runs on a generated file base, killed with SIGKILL at random
   moments, with the bulletin in a folder of its own and beside the history:
   afterwards OLDCOUNT.DAT and the bulletin are each either the old file or a
   complete new run's, never partial, and both old or both new unless the
   kill fell between the two renames (counted and reported). A hidden file a
   kill leaves is removed by the next run; the last, finished run must leave
   none and give the right result. One layout writes every output at once
   (also the JSON report and the run history, in a folder of their own):
   each of the four files is then old or complete, and all four are old or
   all new unless the kill fell between the renames. Two layouts run with -g:
   the graphics bulletin goes with the pair. Every other kill is a SIGTERM
   instead: a run it ends must leave every file old and never say otherwise;
   a run that finishes anyway (the signal came after the last rename) must
   leave every file new and exit 0.
2. SIGTERM during the set-up dialogue on a pseudo-terminal: the terminal's
   modes come back as they were, TALLIDX.CFG and OLDCOUNT.DAT (the run is
   started with CF) stay as they were, and no
   temporary file is left.
3. CF runs on a pseudo-terminal, killed (SIGKILL or SIGTERM) at a random
   moment after the last answer: while TALLIDX.CFG is the old one,
   OLDCOUNT.DAT is the old one byte for byte, and no hidden file is left
   once the next run has been.

Usage: kill_runs.py PROGRAM [--kills N] [--megabytes-per-list M] [--layouts L,..]
                    [--setup-kills N] [--seed S]
Prints how many kills the files survived; exits 1 on any damage.
"""

import argparse
import json
import os
import random
import re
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


def write_file_base(folder, megabytes, rng, bulletin_path, bulletin_name=b"FILEBULL"):
    lists = os.path.join(folder, "LISTS")
    os.makedirs(lists)
    os.makedirs(os.path.join(folder, "BULL"))
    config = (b"Configuration File for TALLIDEX v 1.00 - July 1990" + CRLF
              + b"      ******** DO NOT ALTER THIS FILE ********" + CRLF
              + b"To make changes - run TALLIDEX with the CF switch." + CRLF + b" " + CRLF
              + quoted(b"Kill Test BBS") + quoted(b"Tester") + quoted(b"LISTS\\")
              + quoted(bulletin_path) + quoted(bulletin_name))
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


def run(program, folder, timeout=120, arguments=()):
    return subprocess.run([program] + list(arguments), cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True, timeout=timeout).returncode


def leftovers(folder):
    found = []
    for sub in (".", "BULL", "WEB"):
        for name in os.listdir(os.path.join(folder, sub)):
            if name not in ("LISTS", "BULL", "WEB", "TALLIDX.CFG", "OLDCOUNT.DAT", "FILEBULL",
                            "BLT", "BLTG", "names.txt", "report.json", "runs.csv",
                            "index.html"):
                found.append(os.path.join(sub, name))
    return found


def inode(path):
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None


# Where the bulletin lies, and the outputs asked for on the command line.
EVERY_OUTPUT = ["--json=WEB/report.json", "--history=WEB/runs.csv", "--names=names.txt",
                "--html=WEB/index.html"]
LAYOUTS = {"own-folder": (b"BULL\\", "BULL", []), "beside": (b"", ".", []),
           "every-output": (b"BULL\\", "BULL", EVERY_OUTPUT),
           "graphics-own-folder": (b"BULL\\", "BULL", ["-g"]),
           "graphics-beside": (b"", ".", ["-g"])}
SGR_OR_EL = re.compile(rb"\x1b\[[0-9;]*[mK]")


def is_complete_report(data, expected):
    """A complete JSON report of the run: every area's current counts."""
    try:
        document = json.loads(data)
    except (TypeError, ValueError):
        return False
    return [(a["current"]["files"], a["current"]["bytes"]) for a in document["areas"]] == expected


def is_complete_page(data, expected):
    """A whole web page of the run: its table holds every area's current bytes."""
    if data is None or not data.startswith(b"<!DOCTYPE html>") or not data.endswith(b"</html>\n"):
        return False
    return all(b'data-label="Total bytes">%s</td>' % format(total, ",").encode() in data
               for _, total in expected)


def run_history_runs(data):
    """The runs a run history holds, each as its rows; None when it is not whole."""
    if data is None or not data.startswith(b"run_time,") or not data.endswith(CRLF):
        return None
    runs, rows = [], []
    for line in data.split(CRLF)[1:-1]:
        rows.append(line)
        if line.split(b",")[1] == b"total":
            runs.append(rows)
            rows = []
    return runs if not rows else None


def kill_counting_runs(program, kills, megabytes, rng, layout):
    folder = tempfile.mkdtemp(prefix="tallidex-kill.")
    bulletin_path, bulletin_folder, arguments = LAYOUTS[layout]
    graphics = "-g" in arguments
    name = "BLT" if graphics else "FILEBULL"
    bulletin_file = os.path.join(folder, bulletin_folder, name)
    graphics_file = os.path.join(folder, bulletin_folder, name + "G")
    report_file = os.path.join(folder, "WEB", "report.json")
    runs_file = os.path.join(folder, "WEB", "runs.csv")
    page_file = os.path.join(folder, "WEB", "index.html")
    try:
        expected = write_file_base(folder, megabytes, rng, bulletin_path, name.encode())
        os.makedirs(os.path.join(folder, "WEB"))
        with open(os.path.join(folder, "names.txt"), "w") as f:
            f.write("AREA01 The first area\n")
        new_history = history_bytes(expected)
        zero_history = history_bytes([(0, 0)] * 40)
        # A first finished run makes the "old" files; time one for the kill window.
        start = time.monotonic()
        if run(program, folder, arguments=arguments) != 0:
            raise SystemExit("the first run did not finish")
        duration = time.monotonic() - start
        survived = damaged = leftover_runs = mixed = terms_ended = terms_finished = 0
        for attempt in range(kills):
            old_history = read(os.path.join(folder, "OLDCOUNT.DAT"))
            old_bulletin = read(bulletin_file)
            # A file put in place is a new inode: that tells old from new
            # even when the bytes are alike.
            old_inodes = (inode(os.path.join(folder, "OLDCOUNT.DAT")), inode(bulletin_file))
            old_report, old_runs, old_page = read(report_file), read(runs_file), read(page_file)
            old_extra_inodes = (inode(report_file), inode(runs_file), inode(page_file))
            old_graphics, old_graphics_inode = read(graphics_file), inode(graphics_file)
            by_term = attempt % 2 == 1
            child = subprocess.Popen([program] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=True)
            time.sleep(rng.uniform(0, duration * 1.1))
            if by_term:
                child.send_signal(signal.SIGTERM)
            else:
                child.kill()
            _, stderr = child.communicate()
            history = read(os.path.join(folder, "OLDCOUNT.DAT"))
            bulletin = read(bulletin_file)
            ok_history = history in (old_history, new_history)
            ok_bulletin = bulletin == old_bulletin or is_complete_bulletin(bulletin, expected)
            replaced = (inode(os.path.join(folder, "OLDCOUNT.DAT")) != old_inodes[0],
                        inode(bulletin_file) != old_inodes[1])
            if graphics:
                now_graphics = read(graphics_file)
                graphics_new = inode(graphics_file) != old_graphics_inode
                ok_bulletin = ok_bulletin and (now_graphics == old_graphics or (
                    graphics_new and SGR_OR_EL.sub(b"", now_graphics) == bulletin))
                replaced += (graphics_new,)
            elif arguments:
                report, runs, page = read(report_file), read(runs_file), read(page_file)
                old_count = len(run_history_runs(old_runs) or [])
                now = run_history_runs(runs)
                ok_bulletin = ok_bulletin and (
                    report == old_report or is_complete_report(report, expected))
                ok_bulletin = ok_bulletin and (page == old_page or is_complete_page(page, expected))
                ok_bulletin = ok_bulletin and now is not None and (
                    runs == old_runs or (runs.startswith(old_runs) and len(now) == old_count + 1))
                replaced += (inode(report_file) != old_extra_inodes[0],
                             inode(runs_file) != old_extra_inodes[1],
                             inode(page_file) != old_extra_inodes[2])
            if ok_history and ok_bulletin:
                survived += 1
            else:
                damaged += 1
                print("kill %d left damage: history ok %s, bulletin ok %s"
                      % (attempt + 1, ok_history, ok_bulletin))
            if len(set(replaced)) > 1:
                mixed += 1
                print("kill %d fell between the renames: bulletin new %s, history new %s%s"
                      % (attempt + 1, replaced[1], replaced[0],
                         ", others new %s" % (replaced[2:],) if arguments else ""))
            if by_term and child.returncode == -signal.SIGTERM:
                terms_ended += 1
                # A signal before the handlers are in place ends the run with no line.
                if any(replaced) or (stderr and b"nothing was written" not in stderr):
                    damaged += 1
                    print("SIGTERM %d ended the run with new files %s, saying %r"
                          % (attempt + 1, replaced, stderr))
            elif by_term:
                terms_finished += 1
                if child.returncode != 0 or not all(replaced) or stderr:
                    damaged += 1
                    print("SIGTERM %d: status %s, new files %s, saying %r"
                          % (attempt + 1, child.returncode, replaced, stderr))
            # What a kill leaves is for the next run to remove.
            if leftovers(folder):
                leftover_runs += 1
            # Every other time, start from the zero history so old and new differ.
            if attempt % 2 == 0:
                with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
                    f.write(zero_history)
        if (run(program, folder, arguments=arguments) != 0
                or read(os.path.join(folder, "OLDCOUNT.DAT")) != new_history
                or (not graphics and arguments
                    and not is_complete_report(read(report_file), expected))
                or (not graphics and arguments
                    and not is_complete_page(read(page_file), expected))):
            damaged += 1
            print("the run after the kills did not give the right history")
        if leftovers(folder):
            damaged += 1
            print("the run after the kills left %s" % leftovers(folder))
        print("SIGKILL and SIGTERM, bulletin %s: %d of %d kills survived with whole files, %d "
              "between the renames; %d SIGTERMs ended a run with every file old, %d came after "
              "the last rename and the run finished (a run takes %.2f s; %d kills left a hidden "
              "file, removed by the next run)"
              % (layout, survived, kills, mixed, terms_ended, terms_finished, duration,
                 leftover_runs))
        return damaged == 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


ESCAPE_OR_BLANK = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\s")


def drain(master, until, deadline):
    """Reads the pseudo-terminal until `until` is shown (or the deadline); returns what was read.

    The screen moves the cursor over blanks, so the text is matched without
    its escape sequences and blanks."""
    seen = b""
    wanted = ESCAPE_OR_BLANK.sub(b"", until)
    while wanted not in ESCAPE_OR_BLANK.sub(b"", seen) and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
    return seen


SETUP_ANSWERS = [(b"Continue", b" "), (b"name of your BBS", b"New BBS\r"),
                 (b"Sysop's Name", b"Pat\r"), (b"to your file lists", b"LISTS\\\r"),
                 (b"Bulletin Area", b"BULL\\\r"), (b"for this Bulletin", b"\r"),
                 (b"Directory No.", b"AREA01\rAREA02\r\r")]


def kill_setup_runs(program, kills, rng):
    """CF on a pseudo-terminal, killed at a random moment after its last answer."""
    folder = tempfile.mkdtemp(prefix="tallidex-cfkill.")
    try:
        expected = write_file_base(folder, 0.2, rng, b"BULL\\")
        os.makedirs(os.path.join(folder, "WEB"))
        old_config = read(os.path.join(folder, "TALLIDX.CFG"))
        old_history = history_bytes([(7, 700)] * 40)
        survived = damaged = forgotten = kept = 0
        window = 0.1  # a CF run ends some 60 ms after its last answer
        for attempt in range(kills):
            with open(os.path.join(folder, "TALLIDX.CFG"), "wb") as f:
                f.write(old_config)
            with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
                f.write(old_history)
            master, slave = os.openpty()
            env = dict(os.environ, TERM="xterm-256color")
            child = subprocess.Popen([program, "CF"], cwd=folder, stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True, env=env)
            deadline = time.monotonic() + 20
            for prompt, answer in SETUP_ANSWERS:
                drain(master, prompt, deadline)
                os.write(master, answer)
            start = time.monotonic()
            # Half the kills aim at the set-up's own commit, right after the answer.
            end = start + rng.uniform(0, window if attempt % 4 < 2 else 0.003)
            while time.monotonic() < end and child.poll() is None:
                drain(master, b"\0never", min(end, deadline))
            if attempt % 2 == 0:
                child.kill()
            else:
                child.send_signal(signal.SIGTERM)
            while child.poll() is None:
                drain(master, b"\0never", time.monotonic() + 0.05)
            child.wait()
            os.close(master)
            os.close(slave)
            config = read(os.path.join(folder, "TALLIDX.CFG"))
            history = read(os.path.join(folder, "OLDCOUNT.DAT"))
            if config == old_config:
                ok = history == old_history
                kept += 1
            else:
                # The new set-up is whole, and the old history went with the old one.
                ok = config is not None and config.count(b'"AREA0') == 2 and history != old_history
                forgotten += 1
            if ok:
                survived += 1
            else:
                damaged += 1
                print("CF kill %d: set-up old %s, history %r..."
                      % (attempt + 1, config == old_config, (history or b"")[:40]))
            if run(program, folder) != 0 or leftovers(folder):
                damaged += 1
                print("the run after CF kill %d failed or left %s" % (attempt + 1, leftovers(folder)))
        print("SIGKILL and SIGTERM after CF's last answer: %d of %d left TALLIDX.CFG and "
              "OLDCOUNT.DAT whole and together (%d with the old set-up and history, %d with the "
              "new set-up)" % (survived, kills, kept, forgotten))
        del expected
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
    parser.add_argument("--layouts",
                        default="own-folder,beside,every-output,graphics-own-folder,graphics-beside",
                        help="where the bulletin lies: own-folder, beside (the history), "
                             "every-output (in its own folder, with the JSON report and the "
                             "run history), graphics-own-folder and graphics-beside (with -g)")
    parser.add_argument("--setup-kills", type=int, default=20)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    print("seed %d" % args.seed)
    rng = random.Random(args.seed)
    program = os.path.abspath(args.program)
    ok = True
    for layout in args.layouts.split(","):
        ok = kill_counting_runs(program, args.kills, args.megabytes_per_list, rng, layout) and ok
    ok = term_during_setup(program, args.terms, rng) and ok
    ok = kill_setup_runs(program, args.setup_kills, rng) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
