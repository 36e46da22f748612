// SPDX-License-Identifier: MIT
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/error_of.h"
#include "textio/memory_host_files.h"

namespace tallidex {
namespace {

// A print target that only counts what reaches it, standing in for the
// screen where a test looks at the bulletin alone.
class NullTarget final : public PrintTarget {
 public:
  int printPosition() const override { return position_; }
  int tabWidth() const override { return 80; }
  bool hasLineWidth() const override { return false; }
  void writeItem(std::string_view text) override { position_ += static_cast<int>(text.size()); }
  void writeChars(std::string_view text) override { position_ += static_cast<int>(text.size()); }
  void writeQuoted(std::string_view text) override {
    position_ += static_cast<int>(text.size()) + 2;
  }
  void endLine() override { position_ = 0; }

 private:
  int position_ = 0;
};

const std::string kRule(76, '\xCD');
const LocalTime kNow{1990, 7, 15, 9, 5, 7, 50};

// Runs `write` against a bulletin file and returns the file's bytes.
template <typename Write>
std::string bulletinOf(Write write) {
  MemoryFolder folder;
  {
    ChannelTable channels(folder.host());
    channels.openForWriting("FILEBULL", 3);
    ChannelPrintTarget bulletin(channels, 3);
    NullTarget screen;
    write(screen, bulletin);
    channels.closeChannel(3);
  }
  return folder.read("FILEBULL");
}

TEST(ReportHeaderTest, CentresTheTitlesOnTheRule) {
  const std::string bytes = bulletinOf([](PrintTarget& screen, PrintTarget& bulletin) {
    writeReportHeader(screen, bulletin, "The Night Owl", "Joe Sysop", kNow);
  });
  // "File area Totals for The Night Owl" is 34 characters: 21 blanks each side.
  // "Sysop Joe Sysop" is 15: (76 - 15) / 2 = 30.5 goes to the even 30.
  // The date line is 34 characters: 21 blanks each side.
  const std::string expected =
      "\r\n" + kRule + "\r\n" +  //
      std::string(21, ' ') + "File area Totals for The Night Owl" + std::string(21, ' ') + "\r\n" +
      std::string(30, ' ') + "Sysop Joe Sysop" + std::string(30, ' ') + "\r\n" +
      std::string(21, ' ') + "Date: 07-15-1990    Time: 09:05:08" + std::string(21, ' ') + "\r\n" +
      kRule + "\r\n" + " \r\n" +
      "                      Previous              New                 Totals\r\n"
      "Dir  FileArea    Files       Bytes    Files      Bytes     Files       Bytes\r\n"
      "===  ========    =================    =================    =================\r\n";
  EXPECT_EQ(bytes, expected);
}

TEST(ReportHeaderTest, EmptyBbsNameGivesA77CharacterTitle) {
  const std::string bytes = bulletinOf([](PrintTarget& screen, PrintTarget& bulletin) {
    writeReportHeader(screen, bulletin, "", "", kNow);
  });
  const std::string title = std::string(28, ' ') + "File area Totals for " + std::string(28, ' ');
  EXPECT_EQ(title.size(), 77u);
  EXPECT_NE(bytes.find("\r\n" + title + "\r\n"), std::string::npos);
}

TEST(ReportHeaderTest, TitleTooLongToCentreFailsWithFive) {
  EXPECT_EQ(errorOf([] {
              bulletinOf([](PrintTarget& screen, PrintTarget& bulletin) {
                writeReportHeader(screen, bulletin, std::string(60, 'B'), "", kNow);
              });
            }),
            5);
}

// The bulletin row writeReportRow gives for area `number` named `name`.
std::string rowOf(int number, const std::string& name, const AreaCounts& area) {
  return bulletinOf([&](PrintTarget& screen, PrintTarget& bulletin) {
    writeReportRow(screen, bulletin, number, name, area);
  });
}

TEST(ReportRowTest, PutsEveryItemInItsColumn) {
  const std::string row = rowOf(1, "GAMES",
                                {.files = 12,
                                 .bytes = 1235801,
                                 .prevFiles = 10,
                                 .prevBytes = 1234567,
                                 .newFiles = 2,
                                 .newBytes = 1234});
  // Columns 1, 6, 17, 25, 38, 46, 59 and 67.
  EXPECT_EQ(row,
            " 1   GAMES       10      1,234,567    2           1,234    12      1,235,801\r\n");
  EXPECT_EQ(row.size(), 78u);
}

TEST(ReportRowTest, TwoDigitAreaAndOverflowingBytes) {
  // Nine digits of previous bytes do not fit the mask.
  const std::string row =
      rowOf(10, "UTILS", {.files = 40000, .bytes = 2999999997, .prevBytes = 123456789});
  // The overflow form pushes the later items right, never left of their columns.
  EXPECT_EQ(row,
            " 10  UTILS       0      %123,456,789  0               0    40000  %2,999,999,997\r\n");
}

TEST(ReportTotalsTest, GivesFilesAndMegabytes) {
  struct Case {
    std::int64_t files, bytes;
    const char* megs;
  };
  constexpr Case kCases[] = {
      {0, 0, "   0.0000"},
      {12, 1048576, "   1.0000"},
      {3, 123456789, " 117.7376"},
      {1, 32768, "   0.0313"},
      {70000, 2147483647, "2048.0000"},
      {1, std::int64_t{12945299456}, "%12345.5996"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = bulletinOf([&](PrintTarget& screen, PrintTarget& bulletin) {
      writeReportTotals(screen, bulletin, c.files, c.bytes);
    });
    EXPECT_EQ(bytes, " \r\n                SYSTEM TOTALS:  " + std::to_string(c.files) +
                         "  Files - " + c.megs + " Megs\r\n\r\n");
  }
}

}  // namespace
}  // namespace tallidex
