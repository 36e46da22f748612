// SPDX-License-Identifier: MIT
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textio/error_of.h"
#include "textio/memory_host_files.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

// Checks TALLIDX.CFG as bytes and as values read back. writeAsSetup drives ConfigurationWriter in
// the set-up's order into a folder held in memory, readBack reads the result with
// readConfiguration, and expectReadsBackAs compares every field and slot with the answers given.
// The expected bytes are spelled out here and not taken from the layout, so a change to the layout
// shows up as a failure. Other tests cut or alter a complete file to see which error the reader
// gives, or call the writer out of order.
constexpr std::string_view kNoticeBytes =
    "Configuration File for TALLIDEX v 1.00 - July 1990\r\n"
    "      ******** DO NOT ALTER THIS FILE ********\r\n"
    "To make changes - run TALLIDEX with the CF switch.\r\n"
    " \r\n";
constexpr std::string_view kQuotedFiller = "\"\xFA\xFA\xFA\"\r\n";

std::string quotedLine(std::string_view text) { return "\"" + std::string(text) + "\"\r\n"; }

// The answers of a set-up, written in the order and the way the set-up
// writes them: notice, five texts, the areas typed, filler up to slot 40,
// then areaEnd.
struct Answers {
  std::string bbsName;
  std::string sysopName;
  std::string listPath;
  std::string bulletinPath;
  std::string bulletinName;
  // At most kMaxAreas names: the writer refuses a slot beyond the last with std::logic_error.
  std::vector<std::string> areas;
};

void writeAsSetup(HostFiles& host, const Answers& answers) {
  ChannelTable channels(host);
  channels.openForWriting(kConfigurationFileName, kConfigurationWriteChannel,
                          WriteMode::kReplaceWhole);
  // The constructor already writes the four notice lines, so the BBS name is the first value to
  // give.
  ConfigurationWriter file(channels, kConfigurationWriteChannel);
  file.write(ConfigurationValue::kBbsName, answers.bbsName);
  file.write(ConfigurationValue::kSysopName, answers.sysopName);
  file.write(ConfigurationValue::kListPath, answers.listPath);
  file.write(ConfigurationValue::kBulletinPath, answers.bulletinPath);
  file.write(ConfigurationValue::kBulletinName, answers.bulletinName);
  for (const std::string& area : answers.areas) file.write(ConfigurationValue::kAreaFile, area);
  // One number serves twice: it is the first slot to fill and the value of the last line. Three
  // areas give 4, so slots 4 to 40 get the filler; forty areas give 41, and the loop below does
  // not run.
  const auto areaEnd = static_cast<std::int16_t>(answers.areas.size() + 1);
  for (int slot = areaEnd; slot <= kMaxAreas; ++slot) {
    file.write(ConfigurationValue::kAreaFile, kUnusedSlot);
  }
  file.writeAreaEnd(areaEnd);
  channels.closeChannel(kConfigurationWriteChannel);
}

Configuration readBack(HostFiles& host) {
  // Each call has a table of its own, so a read that stopped with an error leaves no open channel
  // in the way of the next one.
  ChannelTable channels(host);
  return readConfiguration(channels);
}

void expectReadsBackAs(const Configuration& config, const Answers& answers) {
  EXPECT_EQ(config.bbsName, answers.bbsName);
  EXPECT_EQ(config.sysopName, answers.sysopName);
  EXPECT_EQ(config.listPath, answers.listPath);
  EXPECT_EQ(config.bulletinPath, answers.bulletinPath);
  EXPECT_EQ(config.bulletinName, answers.bulletinName);
  const int used = static_cast<int>(answers.areas.size());
  EXPECT_EQ(config.areaEnd, used + 1);
  for (int slot = 1; slot <= kMaxAreas; ++slot) {
    SCOPED_TRACE(slot);
    // Slots count from 1 and the answers from 0, hence the `slot - 1`. Past the areas used, each
    // slot must hold the filler and not an empty string.
    EXPECT_EQ(config.areaFiles[slot], slot <= used ? answers.areas[slot - 1] : kUnusedSlot);
  }
}

// The paths end in a backslash right before the closing quote, which shows that a backslash does
// not escape it. The area names mix upper and lower case, which has to survive unchanged.
const Answers kFewAreas = {"The Dusty Attic", "Ann Example", "C:\\PCB\\LISTS\\",
                           "C:\\PCB\\GEN\\",  "FILEBULL",    {"DIR1", "dir2", "Uploads"}};

TEST(ConfigurationFile, SetupWithAFewAreasGivesTheseBytesAndReadsBack) {
  MemoryFolder folder;
  writeAsSetup(folder.host(), kFewAreas);

  std::string want(kNoticeBytes);
  want += "\"The Dusty Attic\"\r\n\"Ann Example\"\r\n\"C:\\PCB\\LISTS\\\"\r\n";
  want += "\"C:\\PCB\\GEN\\\"\r\n\"FILEBULL\"\r\n\"DIR1\"\r\n\"dir2\"\r\n\"Uploads\"\r\n";
  for (int slot = 4; slot <= kMaxAreas; ++slot) want += kQuotedFiller;
  // A number is printed with a blank before and after it, unlike the quoted lines.
  want += " 4 \r\n";
  EXPECT_EQ(folder.read(kConfigurationFileName), want);

  expectReadsBackAs(readBack(folder.host()), kFewAreas);
}

TEST(ConfigurationFile, NoAreasAndAllFortyAreas) {
  MemoryFolder folder;
  const Answers none = {"", "", "", "", "FILEBULL", {}};
  writeAsSetup(folder.host(), none);
  const std::string noneBytes = folder.read(kConfigurationFileName);
  EXPECT_TRUE(noneBytes.ends_with(std::string(kQuotedFiller) + " 1 \r\n"));
  // Four empty answers take 4 bytes each (two quotes, CR, LF), "FILEBULL" takes 8 + 2 + 2 = 12,
  // and the last line " 1 " with its line end takes 5.
  EXPECT_EQ(noneBytes.size(), kNoticeBytes.size() + 4 * 4 + 12 + 40 * kQuotedFiller.size() + 5);
  expectReadsBackAs(readBack(folder.host()), none);

  Answers all = kFewAreas;
  all.areas.clear();
  for (int slot = 1; slot <= kMaxAreas; ++slot) all.areas.push_back("AREA" + std::to_string(slot));
  // Goes over the file of the first half in the same folder, so the search for a filler byte also
  // shows that nothing of the old file is left.
  writeAsSetup(folder.host(), all);
  const std::string allBytes = folder.read(kConfigurationFileName);
  EXPECT_EQ(allBytes.find('\xFA'), std::string::npos);
  EXPECT_TRUE(allBytes.ends_with("\"AREA40\"\r\n 41 \r\n"));
  expectReadsBackAs(readBack(folder.host()), all);
}

// Quoting keeps what the field reader would otherwise split or trim.
TEST(ConfigurationFile, CommasAndBlanksInAnswersReadBackWhole) {
  MemoryFolder folder;
  // The SysOp's name has blanks at both ends as well as a comma. Unquoted, a comma would end the
  // field early and shift every later value by one.
  const Answers answers = {"Bits, Bytes, and Bauds", "  Smith, J. ", "", "", "A,B", {"X,Y"}};
  writeAsSetup(folder.host(), answers);
  EXPECT_NE(folder.read(kConfigurationFileName).find(quotedLine("Bits, Bytes, and Bauds")),
            std::string::npos);
  expectReadsBackAs(readBack(folder.host()), answers);
}

// Every cut of a complete file before the digits of its last line leaves
// fewer than the 50 values; a cut inside or after the digits still reads.
TEST(ConfigurationFile, FileCutShortAtEveryLengthStopsWith62) {
  MemoryFolder folder;
  writeAsSetup(folder.host(), kFewAreas);
  const std::string whole = folder.read(kConfigurationFileName);
  // The last line is five bytes long: blank, digit, blank, CR, LF. The digit is therefore the
  // fourth byte from the end.
  const std::size_t digit = whole.size() - 4;  // " 4 \r\n": the 4
  ASSERT_EQ(whole[digit], '4');
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    folder.write(kConfigurationFileName, whole.substr(0, length));
    // `length` bytes are kept, so at length == digit the file ends with the blank before the 4 and
    // the number is still missing. One byte more and the 4 is there, which is enough even without
    // a line end.
    if (length <= digit) {
      EXPECT_EQ(errorOf([&] { readBack(folder.host()); }), 62);
    } else {
      EXPECT_EQ(readBack(folder.host()).areaEnd, 4);
    }
  }
}

TEST(ConfigurationFile, LastLineThatIsNoCountOfAreas) {
  struct Case {
    std::string_view lastLine;
    int areaEnd;  // -1: the read fails with `error`
    int error;
  };
  // Text where the number belongs reads as 0 and is no error. 40000 is a number but above 32767,
  // the most 16 bits with a sign can hold, and gives error 6.
  constexpr Case kCases[] = {
      {" 7 \r\n", 7, 0},
      {"\"\xFA\xFA\xFA\"\r\n", 0, 0},  // a filler where the number belongs
      {"none\r\n", 0, 0},
      {" 40000 \r\n", -1, 6},
  };
  MemoryFolder folder;
  writeAsSetup(folder.host(), kFewAreas);
  std::string body = folder.read(kConfigurationFileName);
  // Drops the five bytes of " 4 " and its line end, so that each case supplies its own last line
  // after 49 good fields.
  body.resize(body.size() - 5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lastLine);
    folder.write(kConfigurationFileName, body + std::string(c.lastLine));
    if (c.areaEnd >= 0) {
      EXPECT_EQ(readBack(folder.host()).areaEnd, c.areaEnd);
      continue;
    }
    EXPECT_EQ(errorOf([&] { readBack(folder.host()); }), c.error);
  }
}

// The writer follows the layout: a value out of its place is the caller's
// fault and adds nothing to the file.
TEST(ConfigurationWriter, AValueOutOfTheLayoutsOrderIsRefused) {
  struct Case {
    const char* what;
    int areasFirst;  // -1: nothing after the notice; else the five answers and this many slots
    std::function<void(ConfigurationWriter&)> wrong;
    std::string_view goodPart = "";  // what `wrong` writes before its fault
  };
  const Case kCases[] = {
      {"the SysOp before the BBS", -1,
       [](ConfigurationWriter& w) { w.write(ConfigurationValue::kSysopName, "Ann"); }},
      {"an area before the answers", -1,
       [](ConfigurationWriter& w) { w.write(ConfigurationValue::kAreaFile, "DIR1"); }},
      {"the area count after 39 slots", 39, [](ConfigurationWriter& w) { w.writeAreaEnd(40); }},
      {"a 41st slot", kMaxAreas,
       [](ConfigurationWriter& w) { w.write(ConfigurationValue::kAreaFile, "DIR41"); }},
      {"a second area count", kMaxAreas,
       [](ConfigurationWriter& w) {
         // This call is in order and is written, which is why the case has a goodPart. The second
         // finds the layout used up and must add nothing.
         w.writeAreaEnd(41);
         w.writeAreaEnd(41);
       },
       " 41 \r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, so the bytes compared come from this writer alone.
    MemoryFolder folder;
    ChannelTable channels(folder.host());
    channels.openForWriting("OUT.CFG", kConfigurationWriteChannel, WriteMode::kReplaceWhole);
    ConfigurationWriter file(channels, kConfigurationWriteChannel);
    std::string want(kNoticeBytes);
    // With -1 the writer still expects the BBS name, so `wrong` is the first call after the
    // notice.
    if (c.areasFirst >= 0) {
      for (ConfigurationValue value :
           {ConfigurationValue::kBbsName, ConfigurationValue::kSysopName,
            ConfigurationValue::kListPath, ConfigurationValue::kBulletinPath,
            ConfigurationValue::kBulletinName}) {
        file.write(value, "x");
        want += quotedLine("x");
      }
      for (int slot = 1; slot <= c.areasFirst; ++slot) {
        file.write(ConfigurationValue::kAreaFile, "A");
        want += quotedLine("A");
      }
    }
    want += c.goodPart;
    // The fault is expected at the call itself; the file is then closed normally and compared,
    // which shows that the refused value left no partial line behind.
    EXPECT_THROW(c.wrong(file), std::logic_error);
    channels.closeChannel(kConfigurationWriteChannel);
    EXPECT_EQ(folder.read("OUT.CFG"), want);
  }
}

}  // namespace
}  // namespace tallidex
