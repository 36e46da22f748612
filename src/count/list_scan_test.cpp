// SPDX-License-Identifier: MIT
#include "count/list_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "textio/error_of.h"
#include "textio/memory_host_files.h"
#include "textio/number_reader.h"

namespace tallidex {
namespace {

// Pins how one list line becomes a size and how a whole list becomes totals. A table of lines and
// a run of random fields drive entrySize directly, the random ones judged against the number
// reader. The later tests go through one helper that puts raw bytes in a folder held in memory and
// runs LISTSCAN over them, so line splitting, byte 26 and the adding up are tested together.
struct EntryCase {
  std::string_view line;
  std::int32_t size;
};

// A size of 0 stands both for a line that is no entry and for an entry of zero bytes, as
// addEntries skips both alike. The names here are mostly 11 characters, so one more character
// comes before the field: in "ZIPFILE.ZIP123456789012" the field starts at the 2 and gives
// 234567890.
constexpr EntryCase kEntryCases[] = {
    {"", 0},
    {"A", 0},                                       // one character
    {"AB", 0},                                      // no size field
    {"ZIPFILE.ZIP", 0},                             // shorter than the size field
    {"ZIPFILE.ZIP       0  07-15-90  Nothing", 0},  // blanks and a zero
    {"ZIPFILE.ZIP   12345  07-15-90  Archive", 12345},
    {"zipfile.zip   12345  07-15-90  lower case", 12345},
    {"9LIVES.ARC      512  01-01-91", 512},
    {" ZIPFILE.ZIP  12345  description line", 0},  // begins with a blank
    {"|           12345  continuation", 0},
    {"-ZIPFILE.ZIP  12345", 0},
    {"\xE9MIGR\xC9.ZIP  12345", 0},  // a letter outside ASCII
    {"ZIPFILE.ZIP    2.5", 2},       // ties go to the even neighbour
    {"ZIPFILE.ZIP    3.5", 4},
    {"ZIPFILE.ZIP    0.4", 0},
    {"ZIPFILE.ZIP   12,345", 12},  // reading stops at the comma
    {"ZIPFILE.ZIP     -50  negative sizes count", -50},
    {"ZIPFILE.ZIP 1 2 3 4 5", 12345},        // blanks inside the number
    {"ZIPFILE.ZIP123456789012", 234567890},  // only columns 13 to 21 are read
    {"ZIPFILE.ZIP 999999999", 999999999},
    {"ZIPFILE.ZIP      &H10", 16},
    {"ZIPFILE.ZIP  07-15-90", 7},   // a date where the size should be
    {"ZIPFILE.ZIP\t\t1000", 1000},  // tab skipped before the number
};

TEST(EntrySizeTest, ClassifiesLines) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(entrySize(c.line), c.size);
  }
}

TEST(EntrySizeTest, SizeBeyondThirtyTwoBitsStopsTheRun) {
  struct Failing {
    std::string_view line;
    int error;
  };
  // Each field holds an E, a % or an &, which mayContinueNumber accepts, so entrySize hands it to
  // the number reader instead of returning the digits read so far. Digits alone cannot fail: nine
  // of them reach 999999999 at most, which fits 32 bits.
  constexpr Failing kFailing[] = {
      {"BIG.ZIP      3E9", 6},
      {"BIG.ZIP      9E999", 6},
      {"BIG.ZIP      40000%", 13},
      {"BIG.ZIP      1.5&", 13},
  };
  for (const Failing& c : kFailing) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(errorOf([&] { entrySize(c.line); }), c.error);
  }
}

TEST(EntrySizeTest, AgreesWithTheNumberReaderOnEveryKindOfField) {
  // The size field is read directly where it is plainly blanks and digits;
  // every field must read as the number reader reads it.
  std::mt19937 random(11);
  // Blanks and digits make up 29 of the 41 characters, so plain fields turn up often beside the
  // odd ones. The fixed seed gives the same fields on every run.
  const std::string alphabet = "          0123456789012345678.E-+%&#!dH,\t";
  for (int i = 0; i < 200000; ++i) {
    // Exactly 12 characters, so whatever is appended starts the size field, and a letter in front,
    // without which entrySize returns 0 unread.
    std::string line = "FILENAME.ZIP";
    // Lengths 0 to 8 give a short field, 9 a full one that rightAlignedSize tries first, and 10 or
    // 11 add characters that must be ignored.
    const std::size_t length = random() % 12;
    for (std::size_t j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
    const std::string_view field = std::string_view(line).substr(12, 9);
    int want = 0;
    const int wantError = errorOf([&] { want = roundToInt32(textToNumber(field)); });
    int got = 0;
    EXPECT_EQ(errorOf([&] { got = entrySize(line); }), wantError) << line;
    if (wantError == 0) {
      EXPECT_EQ(got, want) << line;
    }
    if (HasFailure()) break;
  }
}

// Takes the starting counts by value and returns them with the list's entries added.
ListCounts scan(const std::string& bytes, ListCounts start = {}) {
  MemoryFolder folder;
  folder.write("AREA1.LST", bytes);
  ChannelTable channels(folder.host());
  LISTSCAN(channels, "area1.lst", start);
  EXPECT_FALSE(channels.anyOpen());
  return start;
}

TEST(ListScanTest, CountsEntriesAndBytes) {
  const std::string list =
      "                 Files in the Games area\r\n"
      "\r\n"
      "DOOM.ZIP     2345678  12-10-93  The shareware episode\r\n"
      "                                | id's first-person shooter\r\n"
      "TETRIS.ARC     45678  01-01-90  Falling blocks\r\n"
      "X\r\n"
      "readme.txt       100  02-02-92  Read me first";  // no line end at the last line
  const ListCounts counts = scan(list);
  EXPECT_EQ(counts.files, 3);
  EXPECT_EQ(counts.bytes, 2345678 + 45678 + 100);
}

TEST(ListScanTest, AddsToTheCountsItIsGiven) {
  const ListCounts counts = scan("A.ZIP          10\r\n", ListCounts{5, 1000});
  EXPECT_EQ(counts.files, 6);
  EXPECT_EQ(counts.bytes, 1010);
}

TEST(ListScanTest, LineFeedCarriageReturnAndMixedLineEndsCountAlike) {
  const std::string lines[] = {"             Games", "A.ZIP              10  01-01-94  First",
                               "  | more about A", "B.ZIP              20  01-01-94  Second",
                               "C.ZIP              30  01-01-94  Third"};
  // Taking "\n\r" as two ends would only add an empty line, which counts nothing.
  const std::string ends[] = {"\r\n", "\n", "\r", "\n\r"};
  for (std::size_t mix = 0; mix < 5; ++mix) {
    std::string list;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
      // mix 0 to 3: one kind of end throughout; mix 4: every kind in turn.
      list += lines[i] + ends[mix < 4 ? mix : i % std::size(ends)];
    }
    SCOPED_TRACE(testing::PrintToString(list));
    const ListCounts counts = scan(list);
    EXPECT_EQ(counts.files, 3);
    EXPECT_EQ(counts.bytes, 60);
  }
}

TEST(ListScanTest, ByteTwentySixEndsTheList) {
  // The literal is split after \x1A because the B that follows is a hex digit and would be read as
  // part of the escape.
  const ListCounts counts = scan(
      "A.ZIP          10\r\n\x1A"
      "B.ZIP          20\r\n");
  EXPECT_EQ(counts.files, 1);
  EXPECT_EQ(counts.bytes, 10);
}

TEST(ListScanTest, ByteTwentySixAtEveryPositionCountsWhatComesBefore) {
  const std::string list = "A.ZIP          10\r\nB.ZIP          20\r\n";
  // Runs up to and including the list's end. At 16 the mark cuts the first size in two, so "1" is
  // left of "10" and one file of 1 byte is expected.
  for (std::size_t at = 0; at <= list.size(); ++at) {
    SCOPED_TRACE(at);
    std::string damaged = list;
    damaged.insert(at, 1, '\x1A');
    const std::string before = list.substr(0, at);
    ListCounts expected;
    std::size_t start = 0;
    while (start < before.size()) {
      std::size_t end = before.find('\r', start);
      if (end == std::string::npos) end = before.size();
      const std::int32_t size = entrySize(std::string_view(before).substr(start, end - start));
      if (size != 0) {
        ++expected.files;
        expected.bytes += size;
      }
      // Steps over "\r\n"; when the cut fell between the two, this passes the end and the loop
      // stops.
      start = end + 2;
    }
    const ListCounts counts = scan(damaged);
    EXPECT_EQ(counts.files, expected.files);
    EXPECT_EQ(counts.bytes, expected.bytes);
  }
}

TEST(ListScanTest, ByteZeroIsDroppedFromTheLine) {
  // The zero byte is added as a char, since a string made from a literal would end at it.
  const ListCounts counts = scan(std::string("A.ZIP") + '\0' + std::string(9, ' ') + "10\r\n");
  EXPECT_EQ(counts.files, 1);
  EXPECT_EQ(counts.bytes, 10);
}

TEST(ListScanTest, CountsBeyondSixteenAndThirtyTwoBitsDoNotWrap) {
  std::string list;
  for (int i = 0; i < 40000; ++i) list += "BIG.ZIP     999999999  01-01-99\r\n";
  const ListCounts counts = scan(list);
  EXPECT_EQ(counts.files, 40000);
  // The product, 39999999960000, needs 64 bits, hence the widened first factor.
  EXPECT_EQ(counts.bytes, std::int64_t{40000} * 999999999);
}

TEST(ListScanTest, LongLinesAndNoLineEnds) {
  // The x right after the digits ends the number, so the size is 10 however long the line runs.
  std::string list = "A.ZIP          10" + std::string(100000, 'x');
  const ListCounts counts = scan(list);
  EXPECT_EQ(counts.files, 1);
  EXPECT_EQ(counts.bytes, 10);
}

}  // namespace
}  // namespace tallidex
