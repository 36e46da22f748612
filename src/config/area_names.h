// SPDX-License-Identifier: MIT
// The names file: a description for each area's list, kept by hand.
//
// Plain UTF-8 text, one area a line: the list name, one or more blanks or
// tabs, the description to the end of the line. A line whose first
// non-blank character is "#" is a comment; blank lines are allowed, and so
// are a byte order mark at the start and CR LF line ends. A "#" later in a
// line belongs to the description. List names match case-blind as the
// program's names do (a to z as A to Z); a line for a list no area uses is
// kept and never asked for.
//
//   # list      description
//   GAMES       Games for DOS and Windows
//   utils       Utilities, archivers & disk tools
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tallidex {

struct AreaNames {
  // Each description as written, blanks around it left out, under its list
  // name upper-cased.
  std::map<std::string, std::string, std::less<>> descriptions;
};

// Reads the names file's `bytes`; `hostPath` is where they were read, for
// the line that reports a fault. A line with a name but no description, a
// name given twice (in any case), a control character other than a tab, a
// byte order mark after the start of the file, or bytes that are not UTF-8
// end the program with a MalformedFileEnd naming the line.
AreaNames readAreaNames(std::string_view bytes, const std::string& hostPath);

// The description of the list `listName` (any case), if the file gives one.
std::optional<std::string> areaDescription(const AreaNames& names, std::string_view listName);

}  // namespace tallidex
