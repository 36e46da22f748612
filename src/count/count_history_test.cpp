// SPDX-License-Identifier: MIT
#include "count/count_history.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/error_of.h"
#include "textio/memory_host_files.h"

namespace tallidex {
namespace {

// Writes one area's counts through a channel into an in-memory folder and returns the exact bytes.
// The channel is closed and its table destroyed before the file is read back.
std::string historyLine(std::int64_t files, std::int64_t bytes) {
  MemoryFolder folder;
  {
    ChannelTable channels(folder.host());
    channels.openForWriting("LINE.DAT", 4);
    AreaCounts area;
    area.files = files;
    area.bytes = bytes;
    writeHistoryLine(channels, 4, area);
    channels.closeChannel(4);
  }
  return folder.read("LINE.DAT");
}

TEST(HistoryLineTest, IsTwoPrintItemsInTwoZones) {
  // The first item and its padding fill 14 columns, so the second item starts in column 15: " 17 "
  // is 4 characters plus 10 blanks, "-5 " is 3 plus 11. A minus sign takes the place of the
  // leading blank.
  EXPECT_EQ(historyLine(17, 1234567), " 17 " + std::string(10, ' ') + " 1234567 \r\n");
  EXPECT_EQ(historyLine(0, 0), " 0 " + std::string(11, ' ') + " 0 \r\n");
  EXPECT_EQ(historyLine(-5, -1234), "-5 " + std::string(11, ' ') + "-1234 \r\n");
  // Counts past 16 and 32 bits are written whole; the second item still starts in column 15.
  EXPECT_EQ(historyLine(40000, 3000000000), " 40000 " + std::string(7, ' ') + " 3000000000 \r\n");
}

// Line i holds `files * i` and `bytes * i`, so a pair loaded into the wrong slot shows up. The gap
// is a fixed ten blanks, not padding to a print zone.
std::string historyOf(int slots, std::int64_t files, std::int64_t bytes) {
  std::string text;
  for (int i = 1; i <= slots; ++i) {
    text += " " + std::to_string(files * i) + " " + std::string(10, ' ') + " " +
            std::to_string(bytes * i) + " \r\n";
  }
  return text;
}

TEST(LoadHistoryTest, ReadsFortyPairs) {
  MemoryFolder folder;
  folder.write("OLDCOUNT.DAT", historyOf(40, 3, 1000));
  ChannelTable channels(folder.host());
  AreaTable areas;
  loadHistory(channels, areas);
  EXPECT_FALSE(channels.anyOpen());
  for (int slot = 1; slot <= kMaxAreas; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(areas[slot].prevFiles, 3 * slot);
    EXPECT_EQ(areas[slot].prevBytes, 1000 * slot);
    // Loading fills only the previous counts; this run's stay at their default.
    EXPECT_EQ(areas[slot].files, 0);
  }
}

TEST(LoadHistoryTest, ReadsValuesBeyondThirtyTwoBitsExactly) {
  MemoryFolder folder;
  std::string text = " 70000 , 9007199254740993 \r\n";  // 2^53 + 1 does not survive a double
  // The remaining 39 lines complete the 40 slots; without them loading would stop with error 62.
  text += historyOf(39, 1, 1);
  folder.write("oldcount.dat", text);
  ChannelTable channels(folder.host());
  AreaTable areas;
  loadHistory(channels, areas);
  EXPECT_EQ(areas[1].prevFiles, 70000);
  EXPECT_EQ(areas[1].prevBytes, 9007199254740993);
}

// The run-time error loadHistory stops with on a history file of `text`, or 0.
int loadError(const std::string& text) {
  MemoryFolder folder;
  folder.write("OLDCOUNT.DAT", text);
  ChannelTable channels(folder.host());
  AreaTable areas;
  return errorOf([&] { loadHistory(channels, areas); });
}

TEST(LoadHistoryTest, FailsWhenCutShortAtAnyPoint) {
  const std::string whole = historyOf(40, 2, 500);
  // Every cut that leaves fewer than 80 fields; a cut inside the last field
  // still leaves its first digits to read.
  const std::size_t lastField = whole.rfind(' ', whole.size() - 4);
  // `size` is the length kept. The last field is 20000 (500 * 40), and `lastField` is the blank
  // before it: the search starts at its final digit to pass over the blank that follows. The
  // longest cut therefore still holds only 79 fields.
  for (std::size_t size = 0; size <= lastField; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(loadError(whole.substr(0, size)), 62);
  }
}

TEST(LoadHistoryTest, ValueBeyondSixtyFourBitsFails) {
  EXPECT_EQ(loadError(" 1 , 99999999999999999999 \r\n" + historyOf(39, 1, 1)), 6);
}

TEST(DifferencesTest, NeverGoNegative) {
  struct Case {
    std::int64_t files, bytes, prevFiles, prevBytes, newFiles, newBytes;
  };
  // In the last two rows the subtraction itself overflows: 5 - INT64_MIN is too large and gives
  // INT64_MAX, while -5 - INT64_MAX is too small and gives 0.
  constexpr Case kCases[] = {
      {10, 1000, 0, 0, 10, 1000},    // no history: all new
      {8, 900, 10, 1000, 0, 0},      // the area shrank
      {10, 1500, 10, 1000, 0, 500},  // bytes grew, files did not
      {12, 1000, 10, 1000, 2, 0},
      {40000, 3000000000, 1, 1, 39999, 2999999999},
      {5, 5, INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX},  // hand-edited history
      {-5, -5, INT64_MAX, INT64_MAX, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.files);
    // The 99s stand in the two result fields, so an expected 0 passes only if it is really
    // written.
    AreaCounts area{c.files, c.bytes, c.prevFiles, c.prevBytes, 99, 99};
    workOutDifferences(area);
    EXPECT_EQ(area.newFiles, c.newFiles);
    EXPECT_EQ(area.newBytes, c.newBytes);
  }
}

TEST(AreaTableTest, SlotsOutsideOneToFortyFailWithNine) {
  AreaTable areas;
  EXPECT_NO_THROW(areas[1]);
  EXPECT_NO_THROW(areas[40]);
  // 0 and 41 are the nearest numbers outside the valid range.
  for (int slot : {0, 41, -1}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(errorOf([&] { areas[slot]; }), 9);
  }
}

}  // namespace
}  // namespace tallidex
