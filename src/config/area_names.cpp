// SPDX-License-Identifier: MIT
#include "config/area_names.h"

#include "textio/malformed_file.h"
#include "textio/text_ops.h"
#include "textio/utf8_text.h"

namespace tallidex {
namespace {

// Turns the names file's bytes into a map from upper-cased list name to description, and looks
// descriptions up in it. The reader checks the encoding of the whole text first, then takes one
// line at a time off the front of the view. The first fault throws, so a caller gets either the
// complete map or none. Lookups fold the name with the same upperCase as the reader, which is what
// makes the match case-blind.
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kTab = '\t';
constexpr char kBlank = ' ';
constexpr char kCommentMark = '#';
constexpr unsigned char kDelete = 0x7F;
// The longest name a reason shows whole; a longer one is cut short there.
constexpr std::size_t kShownNameLength = 40;
constexpr std::string_view kCutShort = "...";

bool isBlank(char c) { return c == kBlank || c == kTab; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first control character in `line` other than a tab, if any.
std::optional<unsigned char> controlCharacterIn(std::string_view line) {
  for (const char c : line) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // for values below 0x20 without this cast.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != kTab) || u == kDelete) return u;
  }
  return std::nullopt;
}

// `name` for a reason: at most kShownNameLength bytes of it, cut between
// two characters. REQUIRES: `name` is UTF-8.
std::string shownName(std::string_view name) {
  if (name.size() <= kShownNameLength) return std::string(name);
  std::size_t end = 0;
  for (;;) {
    const std::size_t length = utf8CharacterLength(name, end);
    // A name of 39 ASCII letters and then a two-byte character stops at 39, since 39 + 2 exceeds
    // 40. The length 0 test keeps the loop from standing still.
    if (length == 0 || end + length > kShownNameLength) break;
    end += length;
  }
  return std::string(name.substr(0, end)) + std::string(kCutShort);
}

}  // namespace

AreaNames readAreaNames(std::string_view bytes, const std::string& hostPath) {
  auto malformed = [&](std::size_t line, std::string reason) {
    throw MalformedFileEnd(hostPath, line, std::move(reason));
  };
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  // This has to precede the line loop, because shownName relies on UTF-8. Names are cut only at
  // ASCII bytes, so they stay valid.
  if (const std::size_t bad = firstNonUtf8Byte(bytes); bad != bytes.size()) {
    malformed(lineOfByte(bytes, bad), "byte " + hexByte(static_cast<unsigned char>(bytes[bad])) +
                                          " is not UTF-8 text; save the file as UTF-8");
  }

  AreaNames names;
  std::map<std::string, std::size_t, std::less<>> firstLines;
  std::size_t lineNumber = 0;
  while (!bytes.empty()) {
    ++lineNumber;
    const std::size_t end = bytes.find(kLineFeed);
    std::string_view line = bytes.substr(0, end);
    // A last line without a line feed gives npos, and npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // Only one carriage return is dropped, and before the control character check, which rejects
    // any other in the line.
    if (line.ends_with(kCarriageReturn)) line.remove_suffix(1);

    if (line.find(kUtf8ByteOrderMark) != std::string_view::npos) {
      // Left where two files were joined; before a name, it would keep the
      // name from ever matching.
      malformed(lineNumber,
                "a byte order mark (U+FEFF) after the start of the file, as joining two files "
                "leaves it; remove it");
    }
    if (const auto control = controlCharacterIn(line)) {
      malformed(lineNumber, "a control character (byte " + hexByte(*control) +
                                "); the file holds only text, blanks and tabs");
    }
    line = trimmed(line);
    if (line.empty() || line.front() == kCommentMark) continue;

    std::size_t nameEnd = 0;
    while (nameEnd < line.size() && !isBlank(line[nameEnd])) ++nameEnd;
    const std::string_view name = line.substr(0, nameEnd);
    const std::string_view description = trimmed(line.substr(nameEnd));
    if (description.empty()) {
      malformed(lineNumber,
                shownName(name) + " has no description (a line reads: LISTNAME description)");
    }
    std::string key = upperCase(name);
    if (const auto first = firstLines.find(key); first != firstLines.end()) {
      malformed(lineNumber, shownName(name) + " is described twice (first on line " +
                                std::to_string(first->second) + ")");
    }
    // The key is copied here and moved from on the next line, so the two insertions cannot change
    // places.
    firstLines.emplace(key, lineNumber);
    names.descriptions.emplace(std::move(key), std::string(description));
  }
  return names;
}

std::optional<std::string> areaDescription(const AreaNames& names, std::string_view listName) {
  const auto found = names.descriptions.find(upperCase(listName));
  if (found == names.descriptions.end()) return std::nullopt;
  return found->second;
}

}  // namespace tallidex
