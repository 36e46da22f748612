#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The built program's JSON report, run history and -C, as a SysOp meets them.

1. A table of BBS scenarios, each run with --json, --names and --history:
   the JSON must be valid by doc/tallidex-report.schema.json under a real
   JSON Schema validator (python3-jsonschema), and its figures must be the
   bulletin's: every row's previous, new and current files and bytes, the
   totals, the megabytes, the date and time. The run history must hold the
   same figures for every run so far. `-n --json=-` must print the same
   document and change no file.
2. -C: a run started elsewhere writes where -C points; a folder that cannot
   be entered gives one line on standard error, exit status 1, and nothing
   is read or written.
3. Value options given twice or without their value: exit status 2, one
   line on standard error, nothing written.

Usage: outputs_test.py PROGRAM SCHEMA
Exits 1 on the first failure.
"""

import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import jsonschema

CRLF = b"\r\n"
FILLER = b"\xfa\xfa\xfa"


def quoted(text):
    return b'"' + text + b'"' + CRLF


def configuration(bbs, sysop, areas, bulletin=b"FILEBULL"):
    text = (b"Configuration File for TALLIDEX v 1.00 - July 1990" + CRLF
            + b"      ******** DO NOT ALTER THIS FILE ********" + CRLF
            + b"To make changes - run TALLIDEX with the CF switch." + CRLF + b" " + CRLF
            + quoted(bbs) + quoted(sysop) + quoted(b"LISTS\\") + quoted(b"BULL\\")
            + quoted(bulletin))
    for name in areas:
        text += quoted(name)
    for _ in range(len(areas), 40):
        text += quoted(FILLER)
    return text + b" %d " % (len(areas) + 1) + CRLF


def history_line(files, total):
    first = b" %d " % files
    return first + b" " * (14 - len(first)) + b" %d " % total + CRLF


def list_file(sizes):
    """A list with an entry for each size: the name in columns 1 to 12, the
    size right-aligned in columns 13 to 21 (at most 999,999,999)."""
    lines = [b"            An area of the test" + CRLF]
    for n, size in enumerate(sizes):
        assert 0 <= size <= 999_999_999, size
        lines.append(b"FILE%04d.ZIP%9d  01-02-93  A file" % (n, size) + CRLF)
        lines.append(b"                               | its second line" + CRLF)
    return b"".join(lines)


# Each scenario: the BBS's names, its areas (list name and entry sizes), the
# previous run's counts per slot (None: no OLDCOUNT.DAT) and the names file.
SCENARIOS = [
    {
        "name": "three areas with a history and descriptions",
        "bbs": b"The Harbour Lights BBS", "sysop": b"Pat Keeper",
        "areas": [(b"GAMES", [2345678, 45678, 100]), (b"utils", [202574]), (b"EMPTY1", [])],
        "previous": [(1, 2345678), (5, 300000), (0, 0)],
        "names": "# list  description\nGAMES\tGames \"for DOS\" \\ Windows\n\nutils Utilities – ✓\n"
                 "NOTHERE Not configured\n",
    },
    {
        "name": "no areas at all",
        "bbs": b"", "sysop": b"Nobody", "areas": [], "previous": None, "names": "",
    },
    {
        "name": "a first run, code page 437 names",
        "bbs": b"Caf\x82 \xcd\xcd\xb3 BBS", "sysop": b"J\x94rg \\ \x01",
        "areas": [(b"GAMES", [1, 2, 3])], "previous": None, "names": "games Spiele für DOS\n",
    },
    {
        "name": "figures beyond the bulletin's columns and 32 bits",
        "bbs": b"Big BBS", "sysop": b"Sam",
        "areas": [(b"HUGE", [999_999_999] * 5 + [5]), (b"SHRUNK", [10])],
        "previous": [(3, 2147483647), (9, 4000000000)],
        "names": "HUGE Two big files\n",
    },
    {
        "name": "forty areas",
        "bbs": b"Full BBS", "sysop": b"Sam",
        "areas": [(b"AREA%02d" % n, [n * 1000] * (n % 4)) for n in range(1, 41)],
        "previous": [(n % 3, n * 999) for n in range(1, 41)],
        "names": "".join("AREA%02d Area number %d\n" % (n, n) for n in range(1, 41, 2)),
    },
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_in_scratch(prefix, body):
    """Runs body(scratch) in a new scratch folder, removed afterwards.

    Returns the exit status: 1 (and the failure printed) when a check
    failed, else 0.
    """
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        body(scratch)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


def write_bbs(folder, scenario):
    os.makedirs(os.path.join(folder, "LISTS"))
    os.makedirs(os.path.join(folder, "BULL"))
    os.makedirs(os.path.join(folder, "WEB"))
    names = [name for name, _ in scenario["areas"]]
    with open(os.path.join(folder, "TALLIDX.CFG"), "wb") as f:
        f.write(configuration(scenario["bbs"], scenario["sysop"], names))
    for name, sizes in scenario["areas"]:
        with open(os.path.join(folder, "LISTS", name.upper().decode()), "wb") as f:
            f.write(list_file(sizes))
    if scenario["previous"] is not None:
        with open(os.path.join(folder, "OLDCOUNT.DAT"), "wb") as f:
            slots = scenario["previous"] + [(0, 0)] * (40 - len(scenario["previous"]))
            f.write(b"".join(history_line(files, total) for files, total in slots))
    with open(os.path.join(folder, "names.txt"), "w", encoding="utf-8") as f:
        f.write(scenario["names"])


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def run(program, arguments, cwd, env=None):
    return subprocess.run([program] + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=True, timeout=60, env=env)


def bulletin_figures(bulletin, count):
    """The rows and totals of a bulletin: eight figures an area, as printed."""
    text = bulletin.decode("cp437")
    heading = "===  ========    =================    =================    =================\r\n"
    body, totals = text.split(heading, 1)[1].split("SYSTEM TOTALS:", 1)
    tokens = body.split()
    check(len(tokens) == 8 * count, "the bulletin's rows: %r" % tokens)
    rows = []
    for i in range(count):
        number, name, *figures = tokens[8 * i:8 * i + 8]
        rows.append((int(number), name, [int(f.lstrip("%").replace(",", "")) for f in figures]))
    match = re.match(r"\s+(-?\d+)\s+Files -\s+(%?)([-0-9.]+) Megs", totals)
    check(match is not None, "the bulletin's totals: %r" % totals)
    date = re.search(r"Date: (\d\d)-(\d\d)-(\d{4})    Time: (\d\d:\d\d:\d\d)", text)
    return rows, int(match.group(1)), float(match.group(3)), date


def check_report(document, schema, scenario, folder, bulletin):
    jsonschema.validate(document, schema, format_checker=jsonschema.FormatChecker())
    count = len(scenario["areas"])
    rows, total_files, megabytes, date = bulletin_figures(bulletin, count)
    check(document["bbs_name"] == scenario["bbs"].decode("cp437").replace("\x01", "☺"),
          "bbs_name %r" % document["bbs_name"])
    check(len(document["areas"]) == count, "areas")
    descriptions = {}
    for line in scenario["names"].splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            name, text = line.split(None, 1)
            descriptions[name.upper()] = text.strip()
    for area, (number, name, figures) in zip(document["areas"], rows):
        check(area["number"] == number and area["list_name"] == name, "area %r" % area)
        check(area["description"] == descriptions.get(name), "description %r" % area)
        check(area["host_path"] == os.path.join(folder, "LISTS", name), "host_path %r" % area)
        got = [area[part][kind] for part in ("previous", "new", "current")
               for kind in ("files", "bytes")]
        check(got == figures, "area %d: JSON %r, bulletin %r" % (number, got, figures))
    totals = document["totals"]
    check(totals["files"] == total_files, "total files")
    check(totals["files"] == sum(a["current"]["files"] for a in document["areas"]), "sum")
    check(totals["bytes"] == sum(a["current"]["bytes"] for a in document["areas"]), "bytes")
    check(abs(totals["megabytes"] - megabytes) < 1e-9, "megabytes %r" % totals)
    month, day, year, clock = date.groups()
    check(document["local_time"].startswith("%s-%s-%sT%s" % (year, month, day, clock)),
          "local_time %s against %r" % (document["local_time"], date.group(0)))


def check_history(path, documents):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    check(rows[0] == ["run_time", "area", "list_name", "files", "bytes"], "header")
    rows = rows[1:]
    for document in documents:
        areas = rows[:len(document["areas"]) + 1]
        rows = rows[len(areas):]
        for row, area in zip(areas, document["areas"]):
            check(row == [document["local_time"], str(area["number"]), area["list_name"],
                          str(area["current"]["files"]), str(area["current"]["bytes"])],
                  "history row %r" % row)
        totals = document["totals"]
        check(areas[-1] == [document["local_time"], "total", "", str(totals["files"]),
                            str(totals["bytes"])], "totals row %r" % areas[-1])
    check(rows == [], "rows left over: %r" % rows)


def without_time(document):
    document = dict(document)
    document.pop("local_time")
    return document


def scenarios(program, schema, scratch):
    # A zone with a half-hour offset shows the offset is the host's own.
    env = dict(os.environ, TZ="Asia/Kolkata")
    for scenario in SCENARIOS:
        folder = os.path.join(scratch, re.sub(r"\W+", "-", scenario["name"]))
        write_bbs(folder, scenario)
        arguments = ["--json=WEB/report.json", "--names", "names.txt", "--history=WEB/runs.csv"]
        before = snapshot(folder)
        dry = run(program, ["-n"] + arguments[1:] + ["--json=-"], folder, env)
        check(dry.returncode == 0 and dry.stderr == b"", "%s: dry run %r" % (scenario["name"], dry))
        check(snapshot(folder) == before, scenario["name"] + ": the dry run changed a file")
        documents = []
        for _ in range(2):
            real = run(program, arguments, folder, env)
            check(real.returncode == 0 and real.stderr == b"",
                  "%s: run %r" % (scenario["name"], real))
            with open(os.path.join(folder, "WEB", "report.json"), "rb") as f:
                raw = f.read()
            check(raw.endswith(b"\n"), "the document ends in a line feed")
            document = json.loads(raw.decode("utf-8"))
            with open(os.path.join(folder, "BULL", "FILEBULL"), "rb") as f:
                bulletin = f.read()
            check_report(document, schema, scenario, folder, bulletin)
            check(document["local_time"].endswith("+05:30"), document["local_time"])
            documents.append(document)
        check(without_time(json.loads(dry.stdout)) == without_time(documents[0]),
              scenario["name"] + ": the dry run's JSON is not the run's")
        check_history(os.path.join(folder, "WEB", "runs.csv"), documents)
        # The second run's "new" figures are against the first run's counts.
        for area in documents[1]["areas"]:
            check(area["new"] == {"files": 0, "bytes": 0}, "second run new %r" % area)
        print("ok: %s: %d areas, JSON valid, figures as the bulletin's, %d bytes of history"
              % (scenario["name"], len(documents[0]["areas"]),
                 os.path.getsize(os.path.join(folder, "WEB", "runs.csv"))))


def directory_option(program, scratch):
    scenario = SCENARIOS[0]
    nodes = [os.path.join(scratch, "node%d" % n) for n in (1, 2)]
    for node in nodes:
        write_bbs(node, scenario)
    elsewhere = os.path.join(scratch, "elsewhere")
    os.makedirs(elsewhere)
    for node in nodes:
        for arguments in (["-C", node], ["--directory=" + node], ["-C" + node]):
            done = run(program, arguments + ["--json=WEB/report.json"], elsewhere)
            check(done.returncode == 0 and done.stderr == b"", "-C %r" % done)
            check(os.path.exists(os.path.join(node, "WEB", "report.json")), "-C report")
    check(os.listdir(elsewhere) == [], "-C wrote where it was started")
    # A relative folder is taken from where the program starts.
    done = run(program, ["-C", "node1", "-n", "--json=-"], scratch)
    check(done.returncode == 0 and json.loads(done.stdout)["bbs_name"] == "The Harbour Lights BBS",
          "-C relative %r" % done)

    with open(os.path.join(scratch, "a-file"), "w") as f:
        f.write("not a folder\n")
    for folder, reason in (("no-such-node", "No such file or directory"),
                           ("a-file", "Not a directory")):
        before = snapshot(scratch)
        done = run(program, ["-C", folder, "--json=out.json", "--history=runs.csv"], scratch)
        check(done.returncode == 1, "-C %s: status %d" % (folder, done.returncode))
        check(done.stdout == b"", "-C %s: standard output %r" % (folder, done.stdout))
        lines = done.stderr.decode().splitlines()
        check(len(lines) == 1 and folder in lines[0] and reason in lines[0],
              "-C %s: %r" % (folder, done.stderr))
        check(snapshot(scratch) == before, "-C %s changed a file" % folder)
    print("ok: -C and --directory, from elsewhere and relative; a folder that cannot be entered")


def option_errors(program, scratch):
    folder = os.path.join(scratch, "options")
    write_bbs(folder, SCENARIOS[0])
    before = snapshot(folder)
    for arguments in (["--json"], ["--json="], ["--json=a", "--json", "b"], ["-C"],
                      ["--names=names.txt", "--names=names.txt"], ["--history"],
                      ["-C", folder, "--directory", folder]):
        done = run(program, arguments, folder)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == 2 and len(lines) == 1 and lines[0].startswith("tallidex: option"),
              "%r: %r" % (arguments, done))
        check(snapshot(folder) == before, "%r changed a file" % arguments)
    print("ok: value options twice or without a value are usage errors")


def main():
    program = os.path.abspath(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)

    def every_check(scratch):
        scenarios(program, schema, scratch)
        directory_option(program, scratch)
        option_errors(program, scratch)

    return run_in_scratch("tallidex-outputs.", every_check)


if __name__ == "__main__":
    sys.exit(main())
