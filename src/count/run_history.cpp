// SPDX-License-Identifier: MIT
#include "count/run_history.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <optional>
#include <stdexcept>

#include "textio/malformed_file.h"
#include "textio/utf8_text.h"

namespace tallidex {
namespace {

// Converts the run history between CSV text and rows, adds runs to it and picks out their totals.
// Reading strips a byte order mark, checks the whole text as UTF-8, then pulls records one at a
// time through RecordReader and validates their fields; a fault leaves as an exception that names
// a line. Two things carry over from row to row: the time of the open run and the set of areas it
// has used, both cleared by a totals row. appendRun makes similar checks on a new run before it
// adds any row, and runHistoryText writes the rows in stored order.
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFieldCount = 5;
constexpr int kLastArea = 40;
// Longest field text a reason quotes; longer ones are only named.
constexpr std::size_t kShownFieldLength = 40;

// The values index a record's fields, so their order must stay that of kHeaderFields and of the
// columns runHistoryText writes.
enum Column { kRunTimeColumn, kAreaColumn, kListNameColumn, kFilesColumn, kBytesColumn };
constexpr std::string_view kHeaderFields[kFieldCount] = {"run_time", "area", "list_name", "files",
                                                         "bytes"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the decimal digits of `text` when it is nothing but digits
// and the value lies within `limit` (which may be the magnitude of the most
// negative 64-bit integer).
std::optional<std::uint64_t> digitsValue(std::string_view text, std::uint64_t limit) {
  // Without this, an empty field would pass the loop untouched and read as 0.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit > limit without computing it, so nothing overflows. With limit 40,
    // "41" reaches value 4 and digit 1: (40 - 1) / 10 is 3, and 4 > 3 refuses it; "40" gives 40 /
    // 10 = 4 and passes. `limit` must be at least 9, or limit - digit could wrap below zero.
    // Leading zeros do no harm: "03" is 3.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A text is quoted in a reason when it is short and prints on one line.
std::string shownField(std::string_view name, std::string_view text) {
  std::string shown = "the " + std::string(name) + " field";
  if (text.size() > kShownFieldLength) return shown;
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as negative where
    // char is signed, which would hide such texts from the reason.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return shown;
  }
  return shown + " \"" + std::string(text) + "\"";
}

bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return !text.empty();
}

// Reads the records of the file's text one at a time: each a list of
// fields and the line it begins on.
class RecordReader {
 public:
  // Keeps a view of the text and a reference to the path, copying neither, so both must outlive
  // the reader.
  RecordReader(std::string_view bytes, const std::string& hostPath)
      : bytes_(bytes), hostPath_(hostPath) {}

  bool atEnd() const { return at_ >= bytes_.size(); }
  std::size_t line() const { return line_; }
  [[noreturn]] void malformed(std::size_t line, std::string reason) const {
    throw MalformedFileEnd(hostPath_, line, std::move(reason));
  }

  // Fills `fields` with the next record's. REQUIRES: !atEnd().
  void read(std::vector<std::string>& fields) {
    std::size_t count = 0;
    for (;;) {
      // Strings from the previous record are reused, and clear() also gives those the caller has
      // moved from a known state. Surplus ones are cut off by the resize at the end.
      if (count == fields.size()) fields.emplace_back();
      std::string& field = fields[count++];
      field.clear();
      if (at_ < bytes_.size() && bytes_[at_] == kQuote) {
        readQuoted(field);
      } else {
        readPlain(field);
      }
      // Both field readers stop in front of the character that ends the field and leave it to be
      // consumed here. Running out of text at this point means the record has no line end, even
      // when its fields look complete.
      if (at_ >= bytes_.size()) {
        malformed(line_, "the last line has no line end: the file may have been cut short");
      }
      const char c = bytes_[at_++];
      // After a comma another field always follows, so "a," and a line end give two fields, the
      // second one empty.
      if (c == kComma) continue;
      if (c == kCarriageReturn) {
        if (at_ >= bytes_.size() || bytes_[at_] != kLineFeed) {
          malformed(line_, "a carriage return that is not followed by a line feed");
        }
        ++at_;
      }
      ++line_;  // the line end after the record's last field
      break;
    }
    fields.resize(count);
  }

 private:
  void readPlain(std::string& field) {
    const std::size_t start = at_;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      if (c == kComma || c == kCarriageReturn || c == kLineFeed) break;
      if (c == kQuote) {
        malformed(line_,
                  "a double quote inside a field that does not begin with one "
                  "(a quote in a field is doubled, the field put between quotes)");
      }
      ++at_;
    }
    field.assign(bytes_.substr(start, at_ - start));
  }

  void readQuoted(std::string& field) {
    // The field may span lines, so the line of its opening quote is kept: an unclosed quote
    // swallows the text to the end, and line_ would then name a place far from the cause.
    const std::size_t firstLine = line_;
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= bytes_.size()) {
        malformed(firstLine, "a field opens with a double quote that is never closed");
      }
      const char c = bytes_[at_++];
      if (c == kQuote) {
        // A doubled quote stands for one quote of text; a single one closes the field. The field
        // \"A\"\"B\" therefore reads as A\"B.
        if (at_ < bytes_.size() && bytes_[at_] == kQuote) {
          field.push_back(kQuote);
          ++at_;
          continue;
        }
        break;
      }
      if (c == kLineFeed) ++line_;
      field.push_back(c);
    }
    // At the end of the text nothing is reported here, since read() then finds the missing line
    // end itself.
    if (at_ < bytes_.size()) {
      const char next = bytes_[at_];
      if (next != kComma && next != kCarriageReturn && next != kLineFeed) {
        malformed(line_, "text after the closing double quote of a field");
      }
    }
  }

  std::string_view bytes_;
  const std::string& hostPath_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

// An empty field goes unquoted, which gives a totals row its bare ",,"; returning early also keeps
// front() and back() off an empty view, where they are undefined.
bool needsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.front() == kBlank || field.front() == kTab || field.back() == kBlank ||
      field.back() == kTab) {
    return true;
  }
  return field.find_first_of("\",\r\n") != std::string_view::npos;
}

void appendField(std::string& out, std::string_view field) {
  if (!needsQuotes(field)) {
    out.append(field);
    return;
  }
  out.push_back(kQuote);
  for (const char c : field) {
    if (c == kQuote) out.push_back(kQuote);
    out.push_back(c);
  }
  out.push_back(kQuote);
}

// Two digits at `at` of `text` with a value from `low` to `high`.
bool twoDigits(std::string_view text, std::size_t at, int low, int high) {
  if (!isDigit(text[at]) || !isDigit(text[at + 1])) return false;
  const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value >= low && value <= high;
}

}  // namespace

bool isRunTime(std::string_view text) {
  // YYYY-MM-DDThh:mm:ss then Z or +hh:mm / -hh:mm.
  constexpr std::size_t kLocalLength = 19;
  // The length check comes first because the lines below index up to position 18 unchecked. It
  // lets through 20 characters (with Z) and 25 (with a signed offset).
  if (text.size() != kLocalLength + 1 && text.size() != kLocalLength + 6) return false;
  // Seconds run to 60 to admit a leap second.
  if (!allDigits(text.substr(0, 4)) || text[4] != '-' || !twoDigits(text, 5, 1, 12) ||
      text[7] != '-' || !twoDigits(text, 8, 1, 31) || text[10] != 'T' ||
      !twoDigits(text, 11, 0, 23) || text[13] != ':' || !twoDigits(text, 14, 0, 59) ||
      text[16] != ':' || !twoDigits(text, 17, 0, 60)) {
    return false;
  }
  const std::string_view offset = text.substr(kLocalLength);
  if (offset == "Z") return true;
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') &&
         twoDigits(offset, 1, 0, 23) && offset[3] == ':' && twoDigits(offset, 4, 0, 59);
}

RunHistory readRunHistory(std::string_view bytes, const std::string& hostPath) {
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  RecordReader reader(bytes, hostPath);
  // The mark is already removed, so the first field starts at the header's own text. As the check
  // covers the whole file before any record is read, a bad byte near the end is reported ahead of
  // a malformed row above it.
  if (const std::size_t bad = firstNonUtf8Byte(bytes); bad != bytes.size()) {
    reader.malformed(
        lineOfByte(bytes, bad),
        "byte " + hexByte(static_cast<unsigned char>(bytes[bad])) + " is not UTF-8 text");
  }

  RunHistory history;
  if (reader.atEnd()) return history;
  std::vector<std::string> fields;
  reader.read(fields);
  const bool header =
      fields.size() == kFieldCount && std::equal(fields.begin(), fields.end(), kHeaderFields);
  if (!header) {
    reader.malformed(1, "the first line is not the header " + std::string(kRunHistoryHeader));
  }

  // The run whose rows are being read, up to its totals row.
  std::optional<std::string> runTime;
  // Indexed by the area number itself, so it has kLastArea + 1 bits and bit 0 stays unused.
  std::bitset<kLastArea + 1> areasOfRun;
  std::size_t lastLine = 1;
  while (!reader.atEnd()) {
    const std::size_t line = reader.line();
    lastLine = line;
    // Names the line the record begins on, although a quoted line end may have moved the reader
    // further. It does not return, and the code below relies on that when it dereferences number,
    // files and magnitude after their checks.
    auto malformed = [&](std::string reason) { reader.malformed(line, std::move(reason)); };
    reader.read(fields);
    if (fields.size() != kFieldCount) {
      malformed("a row has " + std::to_string(fields.size()) + " field" +
                (fields.size() == 1 ? "" : "s") + " where 5 belong (" +
                std::string(kRunHistoryHeader) + ")");
    }
    HistoryRow row;
    if (!isRunTime(fields[kRunTimeColumn])) {
      malformed(shownField("run_time", fields[kRunTimeColumn]) +
                " is not a local time such as 2027-01-04T01:38:59+01:00");
    }
    row.runTime = std::move(fields[kRunTimeColumn]);

    const std::string& area = fields[kAreaColumn];
    if (area == kTotalsRowArea) {
      row.area = kTotalsRow;
    } else {
      const auto number = digitsValue(area, kLastArea);
      if (!number || *number == 0) {
        malformed(shownField("area", area) + " is neither an area number from 1 to 40 nor " +
                  std::string(kTotalsRowArea));
      }
      row.area = static_cast<int>(*number);
    }

    row.listName = std::move(fields[kListNameColumn]);
    if (row.area == kTotalsRow && !row.listName.empty()) {
      malformed("a totals row with a list name (its list_name field is left empty)");
    }
    if (row.area != kTotalsRow && row.listName.empty()) {
      malformed("the row of area " + std::to_string(row.area) + " has no list name");
    }

    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto files = digitsValue(fields[kFilesColumn], kMost);
    if (!files) {
      malformed(shownField("files", fields[kFilesColumn]) +
                " is not a whole number from 0 to 9223372036854775807");
    }
    row.files = static_cast<std::int64_t>(*files);
    std::string_view bytesField = fields[kBytesColumn];
    const bool negative = bytesField.starts_with('-');
    if (negative) bytesField.remove_prefix(1);
    // The sign is taken off first because digitsValue accepts digits alone. A negative value may
    // have a magnitude one larger, 2^63 against 2^63 - 1. A lone "-" leaves an empty text and is
    // refused.
    const auto magnitude = digitsValue(bytesField, negative ? kMost + 1 : kMost);
    if (!magnitude) {
      malformed(shownField("bytes", fields[kBytesColumn]) +
                " is not a whole number within 64 bits");
    }
    // Two's complement: the magnitude 2^63 of the most negative value wraps to it.
    row.bytes = negative ? static_cast<std::int64_t>(0 - *magnitude)
                         : static_cast<std::int64_t>(*magnitude);

    // runTime is empty until a run's first area row sets it, and a totals row empties it again. A
    // run made of a totals row alone therefore passes, and the row after a totals row may bring a
    // new time.
    if (runTime && *runTime != row.runTime) {
      malformed("the run time " + row.runTime + " differs from " + *runTime +
                " of the rows above, whose run has no totals row");
    }
    if (row.area != kTotalsRow) {
      if (areasOfRun.test(static_cast<std::size_t>(row.area))) {
        malformed("area " + std::to_string(row.area) + " appears twice in the run of " +
                  row.runTime);
      }
      areasOfRun.set(static_cast<std::size_t>(row.area));
      if (!runTime) runTime = row.runTime;
    } else {
      runTime.reset();
      areasOfRun.reset();
    }
    history.rows.push_back(std::move(row));
  }
  // A time still set here means area rows were read with no totals row after them.
  if (runTime) {
    reader.malformed(lastLine, "the run of " + *runTime + " ends without its totals row");
  }
  return history;
}

void appendRun(RunHistory& history, std::string_view runTime, const std::vector<HistoryArea>& areas,
               std::int64_t totalFiles, std::int64_t totalBytes) {
  if (!isRunTime(runTime)) throw std::invalid_argument("appendRun: a run time not in ISO 8601");
  if (totalFiles < 0) throw std::invalid_argument("appendRun: negative total files");
  // Every check is made before the first row is added, so a refused run leaves `history` as it
  // was.
  std::bitset<kLastArea + 1> seen;
  for (const HistoryArea& area : areas) {
    // The range tests must stand before seen.test, which throws std::out_of_range for a number
    // beyond the set.
    if (area.number < 1 || area.number > kLastArea || seen.test(area.number)) {
      throw std::invalid_argument("appendRun: area number outside 1 to 40 or repeated");
    }
    seen.set(area.number);
    if (area.listName.empty() || firstNonUtf8Byte(area.listName) != area.listName.size()) {
      throw std::invalid_argument("appendRun: an empty list name or one not UTF-8");
    }
    if (area.files < 0) throw std::invalid_argument("appendRun: negative files");
  }
  for (const HistoryArea& area : areas) {
    history.rows.push_back(
        {std::string(runTime), area.number, area.listName, area.files, area.bytes});
  }
  // The totals are stored as given, not added up or compared with the areas.
  history.rows.push_back({std::string(runTime), kTotalsRow, "", totalFiles, totalBytes});
}

std::string runHistoryText(const RunHistory& history) {
  std::string out(kRunHistoryHeader);
  out += kLineEnd;
  for (const HistoryRow& row : history.rows) {
    // Only the run time and list name go through appendField; the other columns are digits, a
    // minus sign or "total", which never need quotes.
    appendField(out, row.runTime);
    out.push_back(kComma);
    if (row.area == kTotalsRow) {
      out.append(kTotalsRowArea);
    } else {
      out.append(std::to_string(row.area));
    }
    out.push_back(kComma);
    appendField(out, row.listName);
    out.push_back(kComma);
    out.append(std::to_string(row.files));
    out.push_back(kComma);
    out.append(std::to_string(row.bytes));
    out += kLineEnd;
  }
  return out;
}

std::vector<RunTotals> runTotals(const RunHistory& history) {
  std::vector<RunTotals> totals;
  for (const HistoryRow& row : history.rows) {
    if (row.area == kTotalsRow) totals.push_back({row.runTime, row.files, row.bytes});
  }
  return totals;
}

}  // namespace tallidex
