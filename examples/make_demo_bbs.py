#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the demo BBS in examples/demo-bbs: twelve file-area lists, a
TALLIDX.CFG naming them, an OLDCOUNT.DAT from an earlier run, AREAS.TXT,
the areas' descriptions for the JSON report and the web page (tallidex
--names), and WEB/runs.csv, the run history (tallidex --history) of five
weeks of nightly runs that ends with the run OLDCOUNT.DAT holds.

The output is committed; run this again only to change the demo."""

import datetime
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "demo-bbs")
CRLF = "\r\n"

AREAS = [
    ("GAMES", "Games and Diversions", [
        ("DOOM19S.ZIP", "Shareware episode of the famous first-person shooter,", "version 1.9. Needs a 386 and 4 MB of memory."),
        ("TETRIS.ARC", "Falling blocks, the classic. EGA/VGA.", None),
        ("NETHACK.ZIP", "Dungeon exploration game, 3.1.3 for DOS.", "Source code is in the PROGRAMS area."),
        ("CHESS88.ZIP", "Chess with a 2400-rated engine and opening book.", None),
        ("SOLITR12.ZIP", "Eleven patience games in one, mouse driven.", None),
        ("LORD401.ZIP", "Legend of the Red Dragon door game for your BBS.", "Registered version available from the author."),
        ("STARTREK.ZIP", "Text-mode space strategy, BASIC source included.", None),
        ("MINES.ZIP", "Mine sweeper for DOS, colour or mono.", None),
    ]),
    ("UTILS", "Disk and File Utilities", [
        ("PKZ204G.EXE", "PKZIP 2.04g archiver, self-extracting.", "The archiver everyone uses. Get this first."),
        ("ARJ241A.EXE", "ARJ archiver 2.41a with multi-volume support.", None),
        ("LIST90H.ZIP", "File viewer for text and hex, very fast.", None),
        ("4DOS55.ZIP", "Command interpreter that replaces COMMAND.COM.", "Aliases, history, file descriptions."),
        ("DISKED.ZIP", "Sector editor for floppy and hard disks.", None),
        ("UNDEL23.ZIP", "Recover deleted files from FAT disks.", None),
    ]),
    ("COMMS", "Communications and Terminals", [
        ("TELIX322.ZIP", "Telix terminal program, ZMODEM built in.", None),
        ("QMPRO16.ZIP", "Qmodem Pro terminal with scripting.", "Supports 14400 bps modems."),
        ("FOSSIL5.ZIP", "X00 FOSSIL driver for door games.", None),
        ("DSZ0920.ZIP", "ZMODEM protocol driver for BBS use.", None),
    ]),
    ("GRAPHICS", "Graphics and Pictures", [
        ("PSHOP30.ZIP", "Paint Shop picture converter and viewer.", None),
        ("POVRAY22.ZIP", "Persistence of Vision ray tracer 2.2.", "Includes sample scenes and the manual."),
        ("FRACTINT.ZIP", "Fractal generator with over 80 fractal types.", None),
        ("SUNSET.GIF", "Sunset over the harbour, 640x480x256.", None),
        ("EARTH.GIF", "The earth from orbit, 1024x768.", None),
    ]),
    ("MUSIC", "Music and Sound", [
        ("MODPLAY.ZIP", "Module player for Sound Blaster and GUS.", None),
        ("SCREAM3.ZIP", "Scream Tracker 3 music editor.", "Four to sixteen channels."),
        ("OVERTURE.MOD", "An overture in four channels, 6 minutes.", None),
        ("MIDIJAZZ.ZIP", "Jazz standards as MIDI files.", None),
    ]),
    ("PROGRAMS", "Programming", [
        ("DJGPP2.ZIP", "32-bit C and C++ compiler for DOS.", "Needs a 386. Docs are in DJDOC.ZIP."),
        ("NASM098.ZIP", "Netwide assembler, free and portable.", None),
        ("QB45FAQ.TXT", "Answers to the common QuickBASIC questions.", None),
        ("TCPP30.ZIP", "Sample code for the Turbo C++ 3.0 compiler.", None),
        ("NH313SRC.ZIP", "Source code of the dungeon game.", None),
        ("RALF40.ZIP", "Interrupt list, release 40.", "The reference for DOS and BIOS calls."),
    ]),
    ("TEXTS", "Text Files and Magazines", [
        ("FIDONEWS.TXT", "Latest issue of the network newsletter.", None),
        ("MODEMFAQ.ZIP", "How to choose and set up a modem.", None),
        ("BBSLIST.ZIP", "Local BBS list, updated monthly.", None),
    ]),
    ("DOSAPPS", "DOS Applications", [
        ("GALAXY.ZIP", "Galaxy word processor with spelling checker.", None),
        ("AS-EASY.ZIP", "As-Easy-As spreadsheet, Lotus compatible.", "Reads WK1 files."),
        ("PCFILE.ZIP", "Flat file database for small lists.", None),
        ("CHECKBK.ZIP", "Balance your cheque book.", None),
    ]),
    ("WINDOWS", "Windows 3.1 Programs", [
        ("WINZIP55.ZIP", "Archive manager for Windows.", None),
        ("MOSAIC2.ZIP", "Web browser for Windows, needs Winsock.", "Try it with the SLIP driver in COMMS."),
        ("PAINTWIN.ZIP", "Icon and bitmap editor.", None),
        ("WIN32S.ZIP", "32-bit extension for Windows 3.1.", None),
        ("TOOLBAR.ZIP", "Launch bar for program manager.", None),
    ]),
    ("SYSOP", "SysOp Utilities", [
        ("QMAIL44.ZIP", "Offline mail door.", None),
        ("TOPUSERS.ZIP", "Top callers bulletin maker.", None),
        ("NODELIST.ZIP", "This week's network node list.", "Compiled with the nodelist compiler."),
    ]),
    ("NEWUPLDS", "New Uploads", [
        ("UPLOAD01.ZIP", "New this week, not yet sorted.", None),
        ("UPLOAD02.ZIP", "New this week, not yet sorted.", None),
        ("CDROMCAT.ZIP", "Catalogue of the shareware CD-ROM.", None),
    ]),
    ("ARCHIVE", "CD-ROM Archive", [
        ("SIMTEL1.ISO", "Disc image of the first shareware CD-ROM.", "Mounted read-only; ask the SysOp to copy."),
        ("GAMESCD.ISO", "Disc image of the games CD-ROM.", None),
    ]),
]


def size_for(rng, name):
    ext = name.rsplit(".", 1)[-1]
    if ext == "ISO":
        return rng.randint(150_000_000, 450_000_000)
    if ext in ("TXT",):
        return rng.randint(900, 90_000)
    if ext in ("GIF", "MOD"):
        return rng.randint(40_000, 900_000)
    return rng.randint(8_000, 4_500_000)


def date_for(rng):
    return "%02d-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(90, 94))


def entry_lines(rng, name, first, second):
    lines = ["%-12s%9d  %s  %s" % (name, size_for(rng, name), date_for(rng), first)]
    if second:
        lines.append(" " * 31 + "| " + second)
    return lines


def main():
    rng = random.Random(1994)
    lists = os.path.join(OUT, "lists")
    os.makedirs(lists, exist_ok=True)
    os.makedirs(os.path.join(OUT, "BULLETIN"), exist_ok=True)
    history = []
    for number, (area, title, entries) in enumerate(AREAS, start=1):
        lines = [
            " " * 20 + "=" * 40,
            " " * 20 + ("Area %d: %s" % (number, title)).center(40),
            " " * 20 + "=" * 40,
            "",
            "Filename       Size  Date      Description",
            "------------ -------- --------  " + "-" * 40,
        ]
        # The earlier run saw all but the last one or two files.
        seen = len(entries) - (number % 3)
        old_bytes = 0
        for index, (name, first, second) in enumerate(entries):
            block = entry_lines(rng, name, first, second)
            if index < seen:
                old_bytes += int(block[0][12:21])
            lines.extend(block)
        lines.append("")
        with open(os.path.join(lists, area), "w", newline="") as f:
            f.write(CRLF.join(lines) + CRLF)
        history.append((seen, old_bytes))

    def quoted(text):
        return '"' + text + '"' + CRLF

    config = (
        "Configuration File for TALLIDEX v 1.00 - July 1990" + CRLF
        + "      ******** DO NOT ALTER THIS FILE ********" + CRLF
        + "To make changes - run TALLIDEX with the CF switch." + CRLF
        + " " + CRLF
        + quoted("The Harbour Lights BBS")
        + quoted("Pat Keeper")
        + quoted("LISTS\\")
        + quoted("BULLETIN\\")
        # Seven characters leave room for the G of the graphics bulletin
        # (FILEBLTG), which callers in ANSI mode get.
        + quoted("FILEBLT")
    )
    for area, _, _ in AREAS:
        config += quoted(area)
    for _ in range(len(AREAS), 40):
        config += quoted("\xFA\xFA\xFA")
    config += " %d " % (len(AREAS) + 1) + CRLF
    with open(os.path.join(OUT, "TALLIDX.CFG"), "wb") as f:
        f.write(config.encode("latin-1"))

    with open(os.path.join(OUT, "OLDCOUNT.DAT"), "w", newline="") as f:
        for slot in range(40):
            files, size = history[slot] if slot < len(history) else (0, 0)
            first = " %d " % files
            f.write(first + " " * (14 - len(first)) + " %d " % size + CRLF)

    with open(os.path.join(OUT, "AREAS.TXT"), "w", encoding="utf-8", newline="") as f:
        f.write("# The areas' descriptions for tallidex --names: list name, description." + CRLF)
        for area, title, _ in AREAS:
            f.write("%-9s %s" % (area, title) + CRLF)

    write_run_history(history)


def write_run_history(last_run):
    """Nightly runs over five weeks, each area growing towards the counts of
    the last one (`last_run`, a (files, bytes) pair per area), in the
    history file's CSV form."""
    rng = random.Random(1990)
    nights = 35
    last = datetime.datetime(2027, 1, 3, 4, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
    # Walk back from the last run: each night before it an area had a file
    # fewer now and then, and the bytes that file took.
    runs = [list(last_run)]
    for _ in range(nights - 1):
        earlier = []
        for files, size in runs[-1]:
            if files > 1 and rng.random() < 0.09:
                share = size // files
                files, size = files - 1, size - rng.randint(share // 2, share)
            earlier.append((files, size))
        runs.append(earlier)
    runs.reverse()
    lines = ["run_time,area,list_name,files,bytes"]
    for night, counts in enumerate(runs):
        when = (last - datetime.timedelta(days=nights - 1 - night)).isoformat()
        for number, ((area, _, _), (files, size)) in enumerate(zip(AREAS, counts), start=1):
            lines.append("%s,%d,%s,%d,%d" % (when, number, area, files, size))
        lines.append("%s,total,,%d,%d" % (when, sum(c[0] for c in counts), sum(c[1] for c in counts)))
    os.makedirs(os.path.join(OUT, "WEB"), exist_ok=True)
    with open(os.path.join(OUT, "WEB", "runs.csv"), "w", newline="") as f:
        f.write(CRLF.join(lines) + CRLF)


if __name__ == "__main__":
    main()
