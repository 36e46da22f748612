// SPDX-License-Identifier: MIT
#include "report/graphics_bulletin.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "console/colour_scheme.h"
#include "console/cp437.h"
#include "console/fake_console_device.h"
#include "console/screen_print_target.h"
#include "console/terminal_renderer.h"
#include "report/report.h"
#include "textio/scratch_folder.h"
#include "vterm_screen.h"

namespace tallidex {
namespace {

constexpr int kPlainChannel = 3;
constexpr int kGraphicsChannel = 5;
const LocalTime kNow{1990, 7, 15, 9, 5, 7, 50};

TEST(GraphicsBulletinNameTest, AppendsTheMarkToTheBaseName) {
  struct Case {
    const char* bulletin;
    std::optional<std::string_view> graphics;
  };
  constexpr Case kCases[] = {
      {"BLT", "BLTG"},
      {"BLT.TXT", "BLTG.TXT"},
      {"blt.txt", "bltG.txt"},
      {"BLT.", "BLTG."},
      {"BULLETN", "BULLETNG"},
      {"NEWS.BLT", "NEWSG.BLT"},
      {"SUB\\BLT", "SUB\\BLTG"},
      {"A.B/BLT", "A.B/BLTG"},
      {"C:BULLETN", "C:BULLETNG"},
      // No room for the mark in 8.3: the default name, a long base, a long
      // name without a dot (shaped to "DOWNLOAD.S").
      {"FILEBULL", std::nullopt},
      {"FILEBULL.TXT", std::nullopt},
      {"BULLETINS.TXT", std::nullopt},
      {"DOWNLOADS", std::nullopt},
      {"SUB\\FILEBULL", std::nullopt},
      // Trailing blanks are no part of the name.
      {"BLT ", "BLTG"},
      {"BLT.TXT  ", "BLTG.TXT"},
      {"BULLETN ", "BULLETNG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bulletin);
    EXPECT_EQ(graphicsBulletinName(c.bulletin), c.graphics);
  }
}

TEST(GraphicsBulletinTest, ColourSequencesUseOnlyTheClassicCodes) {
  // A caller's terminal knows 0, 1, 30 to 37 and 40 to 47; bold makes the
  // foreground bright. Read through a terminal whose bold is bright, every
  // pair comes out as the screen's colour.
  const std::regex kClassic("\x1B\\[0;(1;)?3[0-7];4[0-7]m");
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      const std::string sequence = colourSequence(
          {static_cast<std::int16_t>(foreground), static_cast<std::int16_t>(background)});
      SCOPED_TRACE(sequence.substr(1));
      EXPECT_TRUE(std::regex_match(sequence, kClassic));
      VtermScreen terminal(2, 10, true);
      terminal.feed(sequence + "X");
      const TerminalCell cell = terminal.cell(1, 1);
      EXPECT_EQ(cell.foreground, foreground);
      EXPECT_EQ(cell.background, background);
    }
  }
  EXPECT_EQ(colourSequence({14, 1}), "\x1B[0;1;33;44m");
  EXPECT_EQ(colourSequence({7, 0}), "\x1B[0;37;40m");
}

// A report of every kind of line: one-digit and two-digit areas, a byte
// count too wide for its mask, and the totals.
void writeWholeReport(PrintTarget& bulletin) {
  struct NullScreen final : PrintTarget {
    int position = 0;
    int printPosition() const override { return position; }
    int tabWidth() const override { return 80; }
    bool hasLineWidth() const override { return false; }
    void writeItem(std::string_view text) override { position += int(text.size()); }
    void writeChars(std::string_view text) override { position += int(text.size()); }
    void writeQuoted(std::string_view text) override { position += int(text.size()) + 2; }
    void endLine() override { position = 0; }
  } screen;
  writeReportHeader(screen, bulletin, "The Night Owl", "Joe Sysop", kNow);
  writeReportRow(screen, bulletin, 1, "GAMES",
                 {.files = 12, .bytes = 1235801, .prevFiles = 10, .prevBytes = 1234567});
  writeReportRow(screen, bulletin, 10, "UTILS",
                 {.files = 40000, .bytes = 2999999997, .prevBytes = 123456789});
  writeReportTotals(screen, bulletin, 40012, 3001235798);
}

struct Bulletins {
  std::string plain;
  std::string graphics;
};

// The plain and the graphics bulletin of `write`, written side by side as
// the run writes them.
template <typename Write>
Bulletins pairOf(Write write) {
  ScratchFolder folder;
  {
    ChannelTable channels;
    channels.openForWriting("BLT", kPlainChannel);
    channels.openForWriting("BLTG", kGraphicsChannel);
    ChannelPrintTarget plain(channels, kPlainChannel);
    ChannelPrintTarget graphicsFile(channels, kGraphicsChannel);
    GraphicsBulletinTarget graphics(graphicsFile);
    BulletinPair pair(plain, graphics);
    write(static_cast<PrintTarget&>(pair));
    graphics.finish();
    channels.closeAllChannels();
  }
  return {folder.read("BLT"), folder.read("BLTG")};
}

// The bytes without their SGR and EL sequences.
std::string withoutSgr(const std::string& bytes) {
  static const std::regex kSgr("\x1B\\[([0-9;]*m|K)");
  return std::regex_replace(bytes, kSgr, "");
}

TEST(GraphicsBulletinTest, IsThePlainBulletinOnceTheColoursAreRemoved) {
  const Bulletins report = pairOf(writeWholeReport);
  EXPECT_EQ(withoutSgr(report.graphics), report.plain);
  EXPECT_NE(report.graphics, report.plain);
  // Nothing but SGR and EL: no escape byte is left once they are gone.
  EXPECT_EQ(withoutSgr(report.graphics).find('\x1B'), std::string::npos);
  // The reset stands before the last line end, after the empty last line.
  EXPECT_TRUE(report.graphics.ends_with("Megs\x1B[K\x1B[0m\r\n\x1B[0m\r\n"));
}

TEST(GraphicsBulletinTest, TabsZonesAndQuotesFallWhereThePlainFileHasThem) {
  const Bulletins lines = pairOf([](PrintTarget& target) {
    PrintStatement(target).item("A", Separator::kZone).item(std::int64_t{-5}, Separator::kZone);
    PrintStatement(target).tab(40).item("B").tab(20).item("C", Separator::kLineEnd);
    PrintStatement(target).quoting().item("").item("x y").item(std::int64_t{7}).end();
    PrintStatement(target).tab(30).mask("##,###").item(std::int64_t{1234}, Separator::kLineEnd);
    PrintStatement(target).item(std::string(300, '-'), Separator::kZone).item("end").end();
    PrintStatement(target).tab(10).item("x", Separator::kLineEnd);
    PrintStatement(target).item("", Separator::kLineEnd);
  });
  EXPECT_EQ(withoutSgr(lines.graphics), lines.plain);
}

TEST(GraphicsBulletinTest, StandsAloneWithTheSameBytes) {
  // Standard output gets the graphics bulletin without the plain one.
  const std::string paired = pairOf(writeWholeReport).graphics;
  ScratchFolder folder;
  {
    ChannelTable channels;
    channels.openForWriting("BLTG", kGraphicsChannel);
    ChannelPrintTarget file(channels, kGraphicsChannel);
    GraphicsBulletinTarget graphics(file);
    writeWholeReport(graphics);
    graphics.finish();
    channels.closeAllChannels();
  }
  EXPECT_EQ(folder.read("BLTG"), paired);
}

// The bytes as a terminal in code page 437 shows them, in UTF-8.
std::string asUtf8(std::string_view cp437) {
  std::string utf8;
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 128) {
      utf8 += c;
    } else {
      appendUtf8(utf8, glyphOf(code));
    }
  }
  return utf8;
}

TEST(GraphicsBulletinTest, EachPartHasTheColourTheScreenGivesIt) {
  // The screen shows the whole table yellow (14) on blue (1).
  struct Part {
    const char* name;
    int firstRow, lastRow;
    int foreground, background;
  };
  constexpr Part kParts[] = {
      {"rule", 2, 2, 14, 1},      {"titles", 3, 5, 14, 1}, {"rule", 6, 6, 14, 1},
      {"headings", 7, 10, 14, 1}, {"rows", 11, 12, 14, 1}, {"totals", 13, 14, 14, 1},
  };
  const std::string graphics = pairOf(writeWholeReport).graphics;
  VtermScreen terminal(20, 132, true);
  terminal.feed(asUtf8(graphics));
  for (const Part& part : kParts) {
    for (int row = part.firstRow; row <= part.lastRow; ++row) {
      SCOPED_TRACE(std::string(part.name) + " on row " + std::to_string(row) + ": " +
                   terminal.rowText(row));
      ASSERT_FALSE(terminal.rowText(row).empty() && row != 7 && row != 13);
      for (int column = 1; column <= terminal.columns(); ++column) {
        const TerminalCell cell = terminal.cell(row, column);
        // Past the line's end its background reaches the right margin.
        EXPECT_EQ(cell.background, part.background) << "column " << column;
        if (cell.glyph != 0) {
          EXPECT_EQ(cell.foreground, part.foreground) << "column " << column;
        }
      }
    }
  }
  // The empty lines hold nothing, and the terminal ends in its own colours.
  EXPECT_EQ(terminal.cell(1, 1).glyph, 0u);
  EXPECT_EQ(terminal.cell(15, 1).glyph, 0u);
  EXPECT_EQ(terminal.cursorRow(), 16);
  terminal.feed("after");
  EXPECT_EQ(terminal.cell(16, 1).foreground, -1);
  EXPECT_EQ(terminal.cell(16, 1).background, -1);
}

TEST(GraphicsBulletinTest, EveryLineWithCharactersHoldsItsColourAndNoMore) {
  const std::string graphics = pairOf(writeWholeReport).graphics;
  const std::string yellowOnBlue = "\x1B[0;1;33;44m";
  const std::string lineEnd = std::string(kEraseToLineEnd) + std::string(kResetSequence);
  const std::string reset(kResetSequence);
  std::size_t start = 0;
  int lines = 0;
  while (start < graphics.size()) {
    const std::size_t end = graphics.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = graphics.substr(start, end - start);
    SCOPED_TRACE(line);
    ++lines;
    start = end + 2;
    if (line.empty() || line == reset) continue;
    EXPECT_TRUE(line.starts_with(yellowOnBlue));
    EXPECT_TRUE(line.ends_with(lineEnd));
    EXPECT_EQ(line.find('\x1B', yellowOnBlue.size()), line.size() - lineEnd.size());
  }
  EXPECT_EQ(lines, 15);
}

TEST(GraphicsBulletinTest, AScrollingTerminalShowsNoColourPastTheLinesEnds) {
  // A terminal fills a line that scrolls in with the colour then in force:
  // only the lines with characters are blue, each to the margin.
  VtermScreen terminal(6, 100);
  terminal.feed(asUtf8(pairOf(writeWholeReport).graphics));
  for (int row = 1; row <= terminal.rows(); ++row) {
    SCOPED_TRACE(terminal.rowText(row));
    const bool empty = terminal.rowText(row).empty() && terminal.cell(row, 1).background == -1;
    for (int column = 1; column <= terminal.columns(); ++column) {
      EXPECT_EQ(terminal.cell(row, column).background, empty ? -1 : 1) << "column " << column;
    }
  }
}

// A caller at an 80-column terminal sees the table's block in the screen's
// colours cell for cell: the same glyphs, yellow on blue, the blue reaching
// the right margin on every line of the table.
TEST(GraphicsBulletinTest, TheCallersBlockIsTheScreensCellForCell) {
  FakeConsoleDevice device;
  TextScreen screen(device);
  const ColourScheme scheme = chooseColourScheme(kColourDisplay);
  screen.clearScreen();
  screen.setColour(scheme.normal, scheme.background);
  screen.clearRegionAndLastRow();
  screen.setScrollRegion(1, 24);
  ScreenPrintTarget table(screen);
  const std::string graphics =
      pairOf([&](PrintTarget& bulletin) {
        writeReportHeader(table, bulletin, "The Night Owl", "Joe Sysop", kNow);
        writeReportRow(table, bulletin, 1, "GAMES",
                       {.files = 12, .bytes = 1235801, .prevFiles = 10, .prevBytes = 1234567});
        writeReportRow(table, bulletin, 12, "UTILS", {.files = 300, .bytes = 99999999});
        writeReportTotals(table, bulletin, 312, 101235800);
      }).graphics;
  VtermScreen terminal(25, 80, true);
  terminal.feed(asUtf8(graphics));
  // The bulletin's first line is empty; the screen's table starts on row 1.
  constexpr int kTableRows = 13;  // 9 of header, 2 rows, the blank line, the totals
  int mismatches = 0;
  for (int row = 1; row <= kTableRows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell& want = screen.cell(row, column);
      const TerminalCell got = terminal.cell(row + 1, column);
      const int gotCode = got.glyph == 0 ? ' ' : got.code.value_or(-1);
      const bool glyphShown = want.code != ' ';
      if (gotCode != want.code || got.background != want.background ||
          (glyphShown && got.foreground != want.foreground)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "row " << row << " column " << column << ": want " << int(want.code)
                        << " " << int(want.foreground) << "/" << int(want.background) << " got "
                        << gotCode << " " << got.foreground << "/" << got.background;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tallidex
