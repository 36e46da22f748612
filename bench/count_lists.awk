# SPDX-License-Identifier: MIT
# Counts the file entries of file-area lists and adds up their sizes, the way
# TALLIDEX does, as a yardstick for its speed and a second opinion on its
# counts. One output line per list given, in order:
#     area <TAB> files <TAB> bytes <TAB> list name
#
#     mawk -f count_lists.awk DIR1 DIR2 ...
#
# Lines: a carriage return ends a line and a line feed directly after it is
# taken with it; a line feed alone stays inside the line, and so does a
# carriage return that directly follows one (a byte 0 between them breaks
# that); a byte 26 ends the list; bytes 0 are dropped. Entries: a line of two
# characters or more that begins with a letter or digit and whose columns 13
# to 21 read as a number that rounds (nearest, ties to even) to anything but
# 0. Reading the number skips blanks, tabs, line feeds and carriage returns,
# takes a sign, digits with one point, an exponent (E or D), or a radix
# number (&H, &O, &), and stops at the first character that cannot continue
# it. A size beyond 32 bits, or a type mark the number breaks, stops the
# count with the program's error number and exit status 2.
#
# Counts are kept in awk's doubles, exact up to 2^53, and printed whole.

BEGIN {
  RS = "\r"
  area = 0
  held = 0        # a line that ended in a line feed waits for what follows its carriage return
  failed = 0
}

# A new list: the previous one is done.
FNR == 1 {
  if (held) { countLine(heldLine); held = 0 }
  if (area) report()
  area++
  name = FILENAME
  files = 0
  bytes = 0
}

# The plain case, nearly every line of a list: a line after a CR LF, with no
# byte 0 or 26 and no line feed at its end. The size field is columns 13 to
# 21 of the line, past the line feed that ended the line before.
FNR > 1 && !held && !/[\0\032]|\n$/ {
  if ($0 ~ /^\n[A-Za-z0-9]./) {
    field = substr($0, 14, 9)
    if (field ~ /^ *[0-9]+$/) size = field + 0
    else size = roundToInt32(readNumber(field))
    if (size != 0) {
      files++
      bytes += size
    }
  } else if ($0 !~ /^\n/) {
    countLine($0)
  }
  next
}

# Every other line, by the full rules.
{
  line = $0
  if (held) {
    line = heldLine "\r" line
    held = 0
  } else if (FNR > 1 && substr(line, 1, 1) == "\n") {
    line = substr(line, 2)
  }
  stop = index(line, "\032")
  if (stop) {
    countLine(substr(line, 1, stop - 1))
    nextfile
  }
  # A byte 0 between the line feed and the CR breaks the pair: the CR ends the line.
  if (line ~ /\n$/) {
    heldLine = line
    held = 1
    next
  }
  countLine(line)
}

END {
  if (failed) exit 2
  if (held) countLine(heldLine)
  if (area) report()
}

function report() {
  printf "%d\t%.0f\t%.0f\t%s\n", area, files, bytes, name
}

function fail(error) {
  printf "%s: error %d at line %d\n", FILENAME, error, FNR > "/dev/stderr"
  failed = 1
  exit 2
}

function countLine(text,    field, size) {
  if (index(text, "\0")) gsub(/\0/, "", text)
  if (text !~ /^[A-Za-z0-9]./) return
  field = substr(text, 13, 9)
  if (field ~ /^ *[0-9]+$/) size = field + 0
  else size = roundToInt32(readNumber(field))
  if (size != 0) {
    files++
    bytes += size
  }
}

# The number at the start of `text`, with the type-mark tests.
function readNumber(text,    c, sign, mantissa, digits, point, exponent, expSign, i, n, v) {
  n = length(text)
  i = 1
  while (i <= n && index(" \t\n", substr(text, i, 1))) i++
  if (substr(text, i, 1) == "&") return readRadix(text, i + 1, n)

  sign = ""
  mantissa = ""
  digits = 0
  point = 0
  exponent = ""
  for (; i <= n; i++) {
    c = substr(text, i, 1)
    if (index(" \t\n\r", c)) continue
    if (c == "+" || c == "-") {
      if (sign != "" || mantissa != "") break
      sign = c
    } else if (c ~ /[0-9]/) {
      mantissa = mantissa c
      digits++
    } else if (c == "." && !point) {
      mantissa = mantissa c
      point = 1
    } else break
  }
  if (sign == "") sign = "+"
  if (i <= n && index("EeDd", substr(text, i, 1))) {
    expSign = ""
    for (i++; i <= n; i++) {
      c = substr(text, i, 1)
      if (index(" \t\n\r", c)) continue
      if ((c == "+" || c == "-") && expSign == "" && exponent == "") expSign = c
      else if (c ~ /[0-9]/) exponent = exponent c
      else break
    }
    if (exponent == "") exponent = "0"
    exponent = expSign exponent
    point = 1
  }
  # Without a digit there is no number, and nothing for a type mark to test.
  if (digits == 0) return 0
  while (i <= n && index(" \t\n\r", substr(text, i, 1))) i++
  c = substr(text, i, 1)
  v = (sign mantissa "e" (exponent == "" ? "0" : exponent)) + 0
  if (c == "%" && (point || v < -32768 || v > 32767)) fail(13)
  if (c == "&" && (point || v < -2147483648 || v > 2147483647)) fail(13)
  return v
}

function readRadix(text, i, n,    c, base, v, any) {
  c = substr(text, i, 1)
  base = 8
  if (c == "H" || c == "h") { base = 16; i++ }
  else if (c == "O" || c == "o") i++
  v = 0
  for (; i <= n; i++) {
    c = index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1
    if (c < 0 || c >= base) break
    v = v * base + c
  }
  if (v <= 65535 && substr(text, i, 1) != "&" && v >= 32768) v -= 65536
  return v
}

function roundToInt32(v,    f, d) {
  f = int(v)
  if (f > v) f--
  d = v - f
  if (d > 0.5 || (d == 0.5 && f % 2 != 0)) f++
  if (f < -2147483648 || f > 2147483647) fail(6)
  return f
}
