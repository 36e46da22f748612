// SPDX-License-Identifier: MIT
// Fuzzes the names file reader on arbitrary bytes.
//
// A read either ends in a MalformedFileEnd whose line lies within the file
// and whose reason is one printable line, or gives descriptions that keep
// the file's rules: each under its name upper-cased, found again by the
// name in any case, UTF-8 without control characters other than a tab,
// neither empty nor with blanks at its ends. Written back as a names file,
// they read as the same descriptions.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/area_names.h"
#include "textio/malformed_file.h"
#include "textio/text_ops.h"
#include "textio/utf8_text.h"

#include "fuzz_support.h"

namespace {

using tallidex::AreaNames;
using tallidex::MalformedFileEnd;

const std::string kPath = "/srv/bbs/names.txt";

[[noreturn]] void fail(const std::string& what, std::string_view bytes) {
  tallidex::fuzzing::abortWithBytes("area_names: " + what, "file", bytes);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void checkDescriptions(const AreaNames& names, std::string_view bytes) {
  for (const auto& [name, description] : names.descriptions) {
    if (name.empty() || name != tallidex::upperCase(name)) fail("a name not upper-cased", bytes);
    for (const char c : name) {
      if (isBlank(c) || c == '\r' || c == '\n') fail("a name with a blank or line end", bytes);
    }
    if (name.front() == '#') fail("a comment taken for a name", bytes);
    if (description.empty() || isBlank(description.front()) || isBlank(description.back())) {
      fail("an empty description or one with blanks at its ends", bytes);
    }
    for (const char c : description) {
      if (c != '\t' && !tallidex::fuzzing::printableLine(std::string_view(&c, 1))) {
        fail("a control character in a description", bytes);
      }
    }
    if (tallidex::firstNonUtf8Byte(description) != description.size()) {
      fail("a description not in UTF-8", bytes);
    }
    std::string lower = name;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (tallidex::areaDescription(names, lower) != description) {
      fail("a description not found by its name in lower case", bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  AreaNames names;
  try {
    names = tallidex::readAreaNames(bytes, kPath);
  } catch (const MalformedFileEnd& end) {
    tallidex::fuzzing::checkMalformedEnd(end, bytes, kPath, "area_names");
    return 0;
  } catch (...) {
    fail("an exception other than MalformedFileEnd", bytes);
  }
  checkDescriptions(names, bytes);

  std::string written;
  for (const auto& [name, description] : names.descriptions) {
    written += name + " " + description + "\r\n";
  }
  try {
    if (tallidex::readAreaNames(written, kPath).descriptions != names.descriptions) {
      fail("the descriptions written back read differently", bytes);
    }
  } catch (...) {
    fail("the descriptions written back do not read", bytes);
  }
  return 0;
}
