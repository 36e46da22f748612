#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes realistic file-area list files and a TALLIDX.CFG that names them.

Every list looks like one a SysOp's BBS keeps: a header block, then one line
per file -- the 8.3 name in columns 1 to 12, the size right-aligned in
columns 13 to 21, the date, the description -- with description continuation
lines that begin with blanks and "|", section headers, separator rules and
blank lines, all ending in CR LF. A few kinds of line sit where a careless
counter goes wrong: zero-byte files, offline entries, names in lower case or
beginning with a digit, and a "Last updated" header whose size columns read
as a number, so the program counts it.

The output is the same for the same options on every machine (each list
draws from its own generator seeded by the seed and its number), so a
benchmark folder can be rebuilt at will. The lists are written in parallel.

    make_lists.py --files 40 --size-mb 25 --out /tmp/tdxbench/l1g

Other shapes, for the speed of the odd cases (each list --size-mb of one
pattern, cut at a pattern's end):

    --shape nul     nothing but bytes 0
    --shape tabs    64-byte entry lines full of tabs
    --shape crlf    nothing but empty CR LF lines
    --first-mb N    list 1 of N MB, the others of --size-mb (one big list
                    among small ones)
"""

import argparse
import multiprocessing
import os
import random
import sys

CRLF = b"\r\n"
MAX_AREAS = 40
AREA_FILLER = b"\xfa\xfa\xfa"
BULLETIN_NAME = b"FILEBULL"

EXTENSIONS = (
    ["ZIP"] * 30 + ["ARJ"] * 8 + ["LZH"] * 6 + ["EXE"] * 5 + ["TXT"] * 5 + ["GIF"] * 4
    + ["ARC", "ZOO", "PAK", "DOC", "COM", "BAT", "JPG", "MOD", "WAV", "LHA", "RAR", "DAT"]
    + [""] * 2
)
SYLLABLES = [
    "AB", "AR", "BA", "BBS", "CAD", "CHK", "COM", "DB", "DIR", "DOS", "ED", "FAX", "FIX",
    "FON", "GAM", "GO", "HD", "IN", "JET", "KEY", "LAN", "LOG", "MAC", "MAX", "MEM", "MOD",
    "NET", "NOR", "OS", "PC", "PK", "QMD", "QB", "RAM", "RUN", "SCR", "SYS", "TAX", "TD",
    "TEL", "TOP", "UT", "VGA", "WIN", "WP", "X", "ZIP", "ZM",
]
WORDS = (
    "utility shareware freeware version update patch driver game adventure arcade "
    "graphics viewer editor text compressor archive modem terminal door BBS mail "
    "offline reader packer unpacker disk cache memory manager menu system DOS "
    "Windows OS/2 VGA EGA CGA SoundBlaster music player tracker demo source code "
    "Pascal C assembler library fonts printer laser clip art pictures database "
    "spreadsheet finance tax home inventory checkbook calendar scheduler virus "
    "scanner cleaner backup restore network LAN tools for the with and new fast "
    "small improved registered upload from of by in requires 286 386 486 hard drive "
    "mouse joystick support full screen help files documentation included"
).split()
MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]

# How often each kind of line follows an entry, per thousand entries.
CONTINUATION_PER_MILLE = 450
SECTION_PER_MILLE = 4
BLANK_PER_MILLE = 6
ZERO_SIZE_PER_MILLE = 3
OFFLINE_PER_MILLE = 4
LOWER_CASE_PER_MILLE = 20
DIGIT_FIRST_PER_MILLE = 30


def file_name(rng):
    """A varied 8.3 name: syllables and digits, sometimes with no extension."""
    stem = ""
    while len(stem) < rng.randint(3, 8):
        stem += rng.choice(SYLLABLES) if rng.random() < 0.75 else str(rng.randint(0, 99))
    stem = stem[:8]
    roll = rng.randrange(1000)
    if roll < DIGIT_FIRST_PER_MILLE:
        stem = (str(rng.randint(1, 9)) + stem)[:8]
    ext = rng.choice(EXTENSIONS)
    name = stem + "." + ext if ext else stem
    if rng.randrange(1000) < LOWER_CASE_PER_MILLE:
        name = name.lower()
    return name


def file_size(rng):
    """Bytes to hundreds of megabytes; most files between 10 KB and 5 MB."""
    roll = rng.random()
    if roll < 0.02:
        return rng.randint(1, 999)
    if roll < 0.85:
        return int(10 ** rng.uniform(4.0, 6.7))
    if roll < 0.99:
        return int(10 ** rng.uniform(6.7, 8.0))
    return int(10 ** rng.uniform(8.0, 8.95))


def date_text(rng):
    month = rng.randint(1, 12)
    day = rng.randint(1, MONTH_DAYS[month - 1])
    return "%02d-%02d-%02d" % (month, day, rng.randint(88, 99))


def description(rng, width):
    words = []
    length = 0
    target = rng.randint(width // 3, width)
    while True:
        word = rng.choice(WORDS)
        if length + len(word) + 1 > target:
            break
        words.append(word)
        length += len(word) + 1
    text = " ".join(words) or "No description"
    return text[0].upper() + text[1:]


def entry_line(rng):
    name = file_name(rng)
    roll = rng.randrange(1000)
    if roll < ZERO_SIZE_PER_MILLE:
        size = "0"
    elif roll < ZERO_SIZE_PER_MILLE + OFFLINE_PER_MILLE:
        size = "Offline"
    else:
        size = str(file_size(rng))
    return "%-12s%9s  %s  %s" % (name, size, date_text(rng), description(rng, 45))


def continuation_line(rng):
    return " " * 31 + "| " + description(rng, 45)


def header_lines(rng, area):
    title = "** File area %d - %s **" % (area, description(rng, 30))
    return [
        "",
        title.center(76).rstrip(),
        "",
        "Last updated %s by the SysOp" % date_text(rng),
        "Filename       Size      Date    Description of File Contents",
        "============ ========  ========  " + "=" * 43,
        "",
    ]


def section_lines(rng):
    return ["", "----- Uploads for the week of %s -----" % date_text(rng), ""]


def write_list(job):
    """Writes list number `area` to `path`: `size` bytes cut at a line end, at
    least the header block."""
    path, area, size, seed = job
    rng = random.Random("tallidex-lists-%d-%d" % (seed, area))
    written = 0
    with open(path, "wb", buffering=1 << 20) as out:
        chunk = header_lines(rng, area)
        while True:
            data = ("\r\n".join(chunk) + "\r\n").encode("ascii")
            if written + len(data) >= size:
                cut = data.rfind(CRLF, 0, size - written)
                if cut >= 0:
                    data = data[: cut + len(CRLF)]
                elif written > 0:
                    data = b""
                out.write(data)
                return written + len(data)
            out.write(data)
            written += len(data)
            chunk = []
            for _ in range(500):
                chunk.append(entry_line(rng))
                while rng.randrange(1000) < CONTINUATION_PER_MILLE:
                    chunk.append(continuation_line(rng))
                roll = rng.randrange(1000)
                if roll < SECTION_PER_MILLE:
                    chunk.extend(section_lines(rng))
                elif roll < SECTION_PER_MILLE + BLANK_PER_MILLE:
                    chunk.append("")


SHAPES = {
    "nul": b"\0" * 64,
    "tabs": b"TABS.ZIP\t\t\t\t 12345\t01-01-94\tA\tfile\twith\ttabs\tand\tmore\t\t\t\t\t\t\tx\t\r\n",
    "crlf": b"\r\n",
}


def write_shape(job):
    """A list of one pattern over and over; its size in bytes."""
    path, pattern, size = job
    count = max(1, size // len(pattern))
    block = pattern * max(1, (1 << 20) // len(pattern))
    written = 0
    with open(path, "wb") as out:
        while written + len(block) <= count * len(pattern):
            out.write(block)
            written += len(block)
        rest = count * len(pattern) - written
        out.write(block[:rest])
        written += rest
    return written


def area_name(area):
    return "DIR%d" % area


def configuration(areas):
    """TALLIDX.CFG naming `areas` lists, listed and reported from the current folder."""
    lines = [
        b"Configuration File for TALLIDEX v 1.00 - July 1990",
        b"      ******** DO NOT ALTER THIS FILE ********",
        b"To make changes - run TALLIDEX with the CF switch.",
        b" ",
        b'"Benchmark BBS"',
        b'"Bench Sysop"',
        b'""',
        b'""',
        b'"' + BULLETIN_NAME + b'"',
    ]
    for slot in range(1, MAX_AREAS + 1):
        name = area_name(slot).encode("ascii") if slot <= areas else AREA_FILLER
        lines.append(b'"' + name + b'"')
    lines.append(b" %d " % (areas + 1))
    return CRLF.join(lines) + CRLF


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=MAX_AREAS, help="number of lists, 1 to 40")
    parser.add_argument("--size-mb", type=float, default=25.0,
                        help="size of each list in MB of 1,000,000 bytes (cut at a line end)")
    parser.add_argument("--out", required=True, help="folder for the lists and TALLIDX.CFG")
    parser.add_argument("--seed", type=int, default=1990)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--shape", choices=["lists"] + sorted(SHAPES), default="lists")
    parser.add_argument("--first-mb", type=float, default=None,
                        help="size of list 1 in MB, when it differs from the others")
    args = parser.parse_args()
    if not 1 <= args.files <= MAX_AREAS:
        parser.error("--files must be 1 to %d" % MAX_AREAS)
    size = max(1, int(args.size_mb * 1_000_000))

    os.makedirs(args.out, exist_ok=True)
    sizes = [size] * args.files
    if args.first_mb is not None:
        sizes[0] = max(1, int(args.first_mb * 1_000_000))
    paths = [os.path.join(args.out, area_name(area)) for area in range(1, args.files + 1)]
    with multiprocessing.Pool(min(args.jobs, args.files)) as pool:
        if args.shape == "lists":
            jobs = [(paths[k], k + 1, sizes[k], args.seed) for k in range(args.files)]
            total = sum(pool.map(write_list, jobs))
        else:
            jobs = [(paths[k], SHAPES[args.shape], sizes[k]) for k in range(args.files)]
            total = sum(pool.map(write_shape, jobs))
    with open(os.path.join(args.out, "TALLIDX.CFG"), "wb") as out:
        out.write(configuration(args.files))
    print("wrote %d lists, %d bytes, to %s" % (args.files, total, args.out), file=sys.stderr)


if __name__ == "__main__":
    main()
