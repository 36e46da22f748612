#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The examples in the README, the manual page and the package's README work
as written.

Each example is run, word for word as the documents give it, on a scratch
copy of the demo BBS in examples/demo-bbs: the cron line (under cron's own
conditions: /bin/sh, no terminal, a bare environment), the test of the
configuration, the dry run through a pipe, and the graphics examples. The
documented row of a billion-byte area is compared with the row the program
writes for it.

Usage: docs_examples_test.py PROGRAM REPOSITORY
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = ""
REPOSITORY = ""

CRON_LINE = ('15 4 * * * { cd /bbs/pcb && /usr/bin/tallidex; echo "exit status $?"; } 2>&1 | '
             'sed -e \'s/\\r$//\' -e \'/^$/d\' -e "s/^/$(date -Is) /" >>"$HOME/tallidex.log"')
# Two nodes from one crontab, each in its own folder through -C, each
# writing the JSON report for its web page and adding to its run history.
NODE_LINES = tuple(
    ('%s 4 * * * { /usr/bin/tallidex -C /bbs/%s --json=/var/www/bbs/%s.json --names=AREAS.TXT '
     '--history=runs.csv; echo "%s: exit status $?"; } 2>&1 | sed -e \'s/\\r$//\' -e \'/^$/d\' '
     '-e "s/^/$(date -Is) /" >>"$HOME/tallidex.log"') % (minute, node, node, node)
    for minute, node in (("15", "node1"), ("20", "node2")))
CONFIGURATION_TEST = "tallidex -n >/dev/null"
DRY_RUN_PIPE = "tallidex -n | iconv -f CP437 -t UTF-8 | less"
GRAPHICS_LOOK = "iconv -f CP437 -t UTF-8 BULLETIN/FILEBLTG"
GRAPHICS_DRY_RUN = "tallidex -n -g"

DOCUMENTS = ("README.md", "man/tallidex.1", "doc/README")
# Which examples each document must hold, word for word.
EXAMPLES_IN = {
    "README.md": (CRON_LINE, CONFIGURATION_TEST, DRY_RUN_PIPE, GRAPHICS_LOOK, GRAPHICS_DRY_RUN)
    + NODE_LINES,
    "man/tallidex.1": (CRON_LINE, CONFIGURATION_TEST, DRY_RUN_PIPE) + NODE_LINES,
    "doc/README": (CRON_LINE, CONFIGURATION_TEST, DRY_RUN_PIPE),
}

# A crontab entry: five time fields, then the command.
CRONTAB_ENTRY = re.compile(r"^\s*(?:[0-9*/,-]+\s+){5}\S")
# The date `date -Is` puts in front of each log line.
LOG_LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d) (\S.*)$")


def document(name):
    """A document's text, the manual page's escapes turned into what they print."""
    with open(os.path.join(REPOSITORY, name), encoding="utf-8") as f:
        text = f.read()
    if name.endswith(".1"):
        for escape, printed in (("\\-", "-"), ("\\e", "\\"), ("\\%", ""), ("\\(aq", "'"),
                                ("\\(dq", '"'), ("\\&", "")):
            text = text.replace(escape, printed)
    return text


def snapshot(folder):
    """Every file and folder under `folder` with its bytes and times."""
    seen = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            data = None
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
            seen[os.path.relpath(path, folder)] = (data, info.st_mtime_ns, info.st_ctime_ns)
    seen["."] = (None, os.stat(folder).st_mtime_ns, None)
    return seen


class ScratchBbs(unittest.TestCase):
    """A scratch copy of the demo BBS, a home folder and `tallidex` on PATH."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tallidex-docs-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.bbs = os.path.join(self.scratch, "bbs")
        shutil.copytree(os.path.join(REPOSITORY, "examples", "demo-bbs"), self.bbs, symlinks=True)
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)
        bin_folder = os.path.join(self.scratch, "bin")
        os.mkdir(bin_folder)
        os.symlink(os.path.abspath(PROGRAM), os.path.join(bin_folder, "tallidex"))
        self.env = {"HOME": self.home, "PATH": bin_folder + ":/usr/bin:/bin", "SHELL": "/bin/sh",
                    "LOGNAME": "sysop", "LANG": "C.UTF-8"}

    def shell(self, command, cwd=None):
        """`command` run by /bin/sh with no terminal, as cron runs it."""
        return subprocess.run(["setsid", "-w", "/bin/sh", "-c", command], cwd=cwd or self.bbs,
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)

    def set_bulletin_name(self, name):
        path = os.path.join(self.bbs, "TALLIDX.CFG")
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[8] = b'"' + name + b'"'
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines))


class TheDocuments(unittest.TestCase):
    def test_each_document_holds_its_examples_word_for_word(self):
        for name in DOCUMENTS:
            text = document(name)
            for example in EXAMPLES_IN[name]:
                with self.subTest(document=name, example=example):
                    self.assertIn(example, text)

    def test_there_is_one_cron_line_and_no_log_under_var_log(self):
        for name in DOCUMENTS:
            text = document(name)
            entries = [line.strip() for line in text.splitlines() if CRONTAB_ENTRY.match(line)]
            with self.subTest(document=name):
                self.assertIn(CRON_LINE, entries)
                self.assertLessEqual(set(entries), {CRON_LINE} | set(NODE_LINES))
                self.assertNotIn("/var/log/tallidex", text)


class TheCronLine(ScratchBbs):
    def cron(self, graphics=False):
        """The cron line's command, run in the scratch BBS; the log's lines."""
        command = CRON_LINE.split(None, 5)[5]
        program = shlex.quote(os.path.abspath(PROGRAM)) + (" --graphics" if graphics else "")
        command = command.replace("/usr/bin/tallidex", program).replace("/bbs/pcb",
                                                                        shlex.quote(self.bbs))
        done = self.shell(command, cwd=self.home)
        # Cron mails whatever the line itself writes: it writes nothing.
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(os.path.join(self.home, "tallidex.log"), "rb") as f:
            log = f.read()
        self.assertNotIn(b"\r", log)
        lines = log.decode().splitlines()
        for line in lines:
            self.assertRegex(line, LOG_LINE)
        return [LOG_LINE.match(line).group(2) for line in lines]

    def test_a_good_night_logs_its_exit_status_alone(self):
        self.assertEqual(self.cron(), ["exit status 0"])
        self.assertTrue(os.path.getsize(os.path.join(self.bbs, "BULLETIN", "FILEBLT")) > 0)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "BULLETIN", "FILEBLTG")))
        self.assertEqual(self.cron(graphics=True), ["exit status 0", "exit status 0"])
        self.assertTrue(os.path.getsize(os.path.join(self.bbs, "BULLETIN", "FILEBLTG")) > 0)

    def test_a_failed_night_logs_why_and_its_exit_status(self):
        def missing_list(bbs):
            os.remove(os.path.join(bbs.bbs, "lists", "COMMS"))

        def cut_configuration(bbs):
            os.truncate(os.path.join(bbs.bbs, "TALLIDX.CFG"), 100)

        def default_bulletin_name(bbs):
            bbs.set_bulletin_name(b"FILEBULL")

        cases = (
            (missing_list, False, ["area 3", "COMMS"], "exit status 1"),
            # The numbered report on standard output, then the line on standard error.
            (cut_configuration, False, ["Error 62 occurred", "error 62", "TALLIDX.CFG"],
             "exit status 1"),
            (default_bulletin_name, True, ["FILEBULL"], "exit status 2"),
        )
        for mend, graphics, said, status in cases:
            with self.subTest(case=mend.__name__):
                self.setUp()
                mend(self)
                before = snapshot(self.bbs)
                lines = self.cron(graphics)
                self.assertEqual(lines[-1], status)
                for words in said:
                    self.assertTrue(any(words in line for line in lines[:-1]), (words, lines))
                self.assertEqual(snapshot(self.bbs), before)


class TheNodeLines(ScratchBbs):
    def nights(self):
        """Both node lines' commands, run as cron would; the log's lines."""
        www = os.path.join(self.scratch, "www")
        os.makedirs(www, exist_ok=True)
        for line in NODE_LINES:
            command = line.split(None, 5)[5]
            command = (command.replace("/usr/bin/tallidex", shlex.quote(os.path.abspath(PROGRAM)))
                       .replace("/var/www/bbs", shlex.quote(www))
                       .replace(" /bbs/", " " + shlex.quote(self.scratch) + "/"))
            done = self.shell(command, cwd=self.home)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(os.path.join(self.home, "tallidex.log"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in lines:
            self.assertRegex(line, LOG_LINE)
        return [LOG_LINE.match(line).group(2) for line in lines], www

    def test_each_node_writes_its_own_report_and_history(self):
        for node in ("node1", "node2"):
            shutil.copytree(self.bbs, os.path.join(self.scratch, node), symlinks=True)
        lines, www = self.nights()
        self.assertEqual(lines, ["node1: exit status 0", "node2: exit status 0"])
        for node in ("node1", "node2"):
            with open(os.path.join(www, node + ".json"), encoding="utf-8") as f:
                self.assertIn('"description": "Games and Diversions"', f.read())
            self.assertTrue(os.path.exists(os.path.join(self.scratch, node, "runs.csv")))
        # A node whose folder is gone says so; the other goes on.
        shutil.rmtree(os.path.join(self.scratch, "node2"))
        os.remove(os.path.join(self.home, "tallidex.log"))
        lines, _ = self.nights()
        self.assertEqual(lines[0], "node1: exit status 0")
        self.assertIn("tallidex: cannot work in the folder", lines[1])
        self.assertIn("No such file or directory", lines[1])
        self.assertEqual(lines[2], "node2: exit status 1")


class TheDryRun(ScratchBbs):
    def test_the_configuration_test_tells_and_changes_nothing(self):
        before = snapshot(self.bbs)
        done = self.shell(CONFIGURATION_TEST)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertEqual(snapshot(self.bbs), before)

        os.remove(os.path.join(self.bbs, "lists", "COMMS"))
        before = snapshot(self.bbs)
        done = self.shell(CONFIGURATION_TEST)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"area 3", done.stderr)
        self.assertEqual(snapshot(self.bbs), before)

    def test_through_the_pipe_it_reads_as_the_screen_shows_it(self):
        before = snapshot(self.bbs)
        done = self.shell(DRY_RUN_PIPE)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode("utf-8")
        self.assertIn("\u2550" * 76, text)  # the double rule
        self.assertIn("SYSTEM TOTALS:", text)
        self.assertNotIn("<CD>", text)
        self.assertEqual(snapshot(self.bbs), before)

    def test_the_graphics_examples(self):
        done = self.shell(GRAPHICS_DRY_RUN)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"\x1b[", done.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "BULLETIN", "FILEBLTG")))
        self.assertEqual(self.shell("tallidex -g").returncode, 0)
        done = self.shell(GRAPHICS_LOOK)
        self.assertEqual(done.returncode, 0)
        self.assertIn("\x1b[", done.stdout.decode("utf-8"))
        self.assertIn("\u2550", done.stdout.decode("utf-8"))

    def test_the_documented_billion_byte_row_is_the_one_written(self):
        # Area 12 had three files of 1,469,921,377 bytes; a fourth came in.
        with open(os.path.join(self.bbs, "lists", "ARCHIVE"), "ab") as f:
            f.write(b"WIN95CD.ISO 650000000  08-24-95  Disc image of the Windows 95 CD-ROM.\r\n")
            f.write(b"OS2WARP.ISO 123456789  11-01-94  Disc image of OS/2 Warp.\r\n")
        path = os.path.join(self.bbs, "OLDCOUNT.DAT")
        with open(path, "rb") as f:
            history = f.read().split(b"\r\n")
        history[11] = b" 3             1469921377 "
        with open(path, "wb") as f:
            f.write(b"\r\n".join(history))

        done = self.shell("tallidex -n")
        self.assertEqual(done.returncode, 0)
        written = done.stdout.decode("cp437").split("\r\n")
        start = next(i for i, line in enumerate(written) if line.startswith(" 12  ARCHIVE"))
        row = written[start:start + 2]
        self.assertEqual([len(line) for line in row], [38, 80])

        readme = document("README.md").splitlines()
        at = next(i for i, line in enumerate(readme) if line.startswith("       12  ARCHIVE"))
        self.assertEqual([line[6:] for line in readme[at:at + 2]], row)
        manual = document("man/tallidex.1").splitlines()
        at = manual.index(row[0])
        self.assertEqual(manual[at:at + 2], row)


if __name__ == "__main__":
    PROGRAM, REPOSITORY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
