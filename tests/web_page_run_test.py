#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The built program's --html, as a SysOp meets it.

1. A run with --html, --json, --names and --history, twice: the page holds
   every figure of the JSON report in its table, the names escaped, and
   after the second run the charts of the history.
2. -n --html=- prints the page and changes no file; --html=- on a real run
   prints it and writes the run's files.
3. A page that would be the bulletin (55), a page in a folder that is not
   there, and --json=- beside --html=-: the run stops with one line on
   standard error and every file as it was.

Usage: web_page_run_test.py PROGRAM
Exits 1 on the first failure.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outputs_test import (check, configuration, history_line, list_file,  # noqa: E402
                          run, run_in_scratch, snapshot)

BBS = b"Caf\x82 <script>alert(1)</script>"  # "Café" in code page 437
NAMES = "GAMES Games & \"Doors\" <for DOS>\nUTILS Utilities\n"


def write_bbs(folder):
    for sub in ("LISTS", "BULL", "WEB"):
        os.makedirs(os.path.join(folder, sub))
    with open(os.path.join(folder, "TALLIDX.CFG"), "wb") as f:
        f.write(configuration(BBS, b"Pat & Sam", [b"GAMES", b"UTILS", b"EMPTY"]))
    # Over 10 GB in all: the bulletin's megabytes overflow their column
    # (12347.3262 there, in single precision, against an exact 12347.3264).
    for name, sizes in ((b"GAMES", [995_821_000] * 13 + [1_234_567]), (b"UTILS", [202_574]),
                        (b"EMPTY", [])):
        with open(os.path.join(folder, "LISTS", name.decode()), "wb") as f:
            f.write(list_file(sizes))
    with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
        f.write(b"".join(history_line(files, total)
                         for files, total in [(1, 1_234_567), (1, 100)] + [(0, 0)] * 38))
    with open(os.path.join(folder, "names.txt"), "w", encoding="utf-8") as f:
        f.write(NAMES)
    with open(os.path.join(folder, "BULL", "FILEBULL"), "wb") as f:
        f.write(b"old bulletin\r\n")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


EVERY = ["--html=WEB/index.html", "--json=WEB/report.json", "--names=names.txt",
         "--history=WEB/runs.csv"]


def every_output(program, folder):
    for number in (1, 2):
        done = run(program, EVERY, folder)
        check(done.returncode == 0, "run %d: %r" % (number, done))
    page = read(folder, "WEB/index.html").decode("utf-8")
    report = json.loads(read(folder, "WEB/report.json"))
    check(page.startswith("<!DOCTYPE html>"), "the page: %r" % page[:80])
    check("<script" not in page and "Caf\u00e9 &lt;script&gt;alert(1)&lt;/script&gt;" in page,
          "the BBS name is not escaped as it should be")
    check("Games &amp; &quot;Doors&quot; &lt;for DOS&gt;" in page, "the description, escaped")
    for area in report["areas"]:
        for column, label in (("previous", "Previous"), ("new", "New"), ("current", "Total")):
            for key in ("files", "bytes"):
                cell = 'data-label="{} {}">{:,}</td>'.format(label, key, area[column][key])
                check(cell in page, "area %d: %s %s %s not in the page"
                      % (area["number"], column, key, cell))
    totals = report["totals"]
    check('<tfoot>' in page and page.split('<tfoot>')[1].count(
        'data-label="Total files">{:,}</td>'.format(totals["files"])) == 1, "the total files")
    check('data-label="Total bytes">{:,}</td>'.format(totals["bytes"]) in page.split('<tfoot>')[1],
          "the total bytes")
    check("{:,.4f} megabytes".format(totals["megabytes"]) in page, "the megabytes")
    check(page.count('role="img"') == 3, "a bar chart and two history charts")
    check("The last 2 runs" in page, "the history of two runs")
    print("ok: the page of a run with every output, twice")


def standard_output(program, folder):
    before = snapshot(folder)
    done = run(program, ["-n", "--html=-", "--history=WEB/runs.csv"], folder)
    check(done.returncode == 0 and done.stdout.startswith(b"<!DOCTYPE html>")
          and done.stdout.endswith(b"</html>\n"), "-n --html=-: %r" % done.stdout[-80:])
    check(snapshot(folder) == before, "-n --html=- changed a file")
    done = run(program, ["--html=-"], folder)
    check(done.returncode == 0 and done.stdout.startswith(b"<!DOCTYPE html>"),
          "--html=-: %r" % done.stdout[:80])
    check(read(folder, "BULL/FILEBULL") != before["BULL/FILEBULL"], "--html=- wrote no bulletin")
    print("ok: -n --html=- and --html=- print the page")


def refusals(program, folder):
    for arguments, status in ((["--html=BULL/FILEBULL"], 1), (["--html=LISTS/GAMES"], 1),
                              (["--html=NOWHERE/index.html", "--json=WEB/new.json"], 1),
                              (["--json=-", "--html=-"], 2)):
        before = snapshot(folder)
        done = run(program, arguments, folder)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == status and len(lines) == 1 and lines[0].startswith("tallidex:"),
              "%r: %r" % (arguments, done))
        check(snapshot(folder) == before, "%r changed a file" % arguments)
    print("ok: a page where it cannot go changes no file")


def main():
    program = os.path.abspath(sys.argv[1])

    def every_test(scratch):
        for test in (every_output, standard_output, refusals):
            folder = os.path.join(scratch, test.__name__)
            write_bbs(folder)
            test(program, folder)

    return run_in_scratch("tallidex-web-page.", every_test)


if __name__ == "__main__":
    sys.exit(main())
