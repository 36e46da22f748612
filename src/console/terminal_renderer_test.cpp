// SPDX-License-Identifier: MIT
#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "console/fake_console_device.h"
#include "console/frame_box.h"
#include "vterm_screen.h"

namespace tallidex {
namespace {

// A screen that uses every code, every colour pair, scrolling in two
// regions and the frame.
void paintBusyScreen(TextScreen& screen) {
  screen.clearScreen();
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      // Odd foregrounds ask for a background of 8 to 15, and the model keeps only the low three
      // bits. For fg 3 and bg 2 the call sets 10 and the cell stores 2, so both halves of the
      // range give the same eight backgrounds.
      screen.setColour(fg, bg + (fg % 2) * 8);
      // The last item starts in column 76 and "F15" ends in column 78, so none of the items wraps.
      screen.moveCursor(1 + bg, 1 + fg * 5);
      screen.writeItem("F" + std::to_string(fg));
    }
  }
  screen.setColour(15, 1);
  screen.moveCursor(10, 1);
  // The 246 codes left after the control codes fill rows 10 to 12 and the first six cells of row
  // 13.
  for (int code = 0; code < 256; ++code) {
    // These are the codes that TextScreen::put acts on instead of writing. Code 12, for one, would
    // blank the region and lose the colour pairs drawn above.
    const bool control = code == 7 || code == 9 || code == 10 || code == 11 || code == 12 ||
                         code == 13 || (code >= 28 && code <= 31);
    if (!control) screen.writeItem(std::string(1, static_cast<char>(code)));
  }
  screen.setScrollRegion(17, 24);
  screen.setColour(14, 1);
  for (int n = 0; n < 12; ++n) {
    // Row 24 is the bottom of the region, so each newLine scrolls rows 17 to 24 by one. After
    // twelve of them the first five questions are gone, rows 17 to 23 hold "question 5" to
    // "question 11", and row 24 is blank.
    screen.moveCursor(24, 3);
    screen.writeItem("question " + std::to_string(n));
    screen.newLine();
  }
  // With the region still at 17 to 24, moveCursor would refuse row 2, where the frame has its top.
  screen.setScrollRegion(1, 24);
  LBOX(screen, 2, 5, 10, 78, 13, 1);
  screen.setColour(7, 0);
  // Six letters from column 75 end exactly in column 80 of row 25. Drawing that last cell would
  // scroll a terminal that wraps at once, and here it leaves the model in its pending state.
  screen.moveCursor(25, 75);
  screen.writeItem("corner");
}

// Compares only the top-left part that the model and the terminal share, so the same check serves
// terminals smaller and larger than 25 x 80.
void expectTerminalShowsModel(const TextScreen& screen, const VtermScreen& terminal) {
  const int rows = std::min(terminal.rows(), kScreenRows);
  const int columns = std::min(terminal.columns(), kScreenColumns);
  int mismatches = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& want = screen.cell(r, c);
      const TerminalCell got = terminal.cell(r, c);
      // The model keeps code 0 as it was written, but the terminal shows it as a blank.
      const int wantCode = want.code == 0 ? ' ' : want.code;
      // A foreground can be up to 31, and only its low four bits are shown: 20 has to appear as 4.
      // Bold has to be off because bright colours are sent as 90 to 97 and not as an attribute.
      if (got.code != wantCode || got.foreground != (want.foreground & 15) ||
          got.background != want.background || got.bold) {
        // One misplaced cursor position can spoil up to 2000 cells, so only the first five are
        // described. The total is still checked at the end.
        if (++mismatches <= 5) {
          ADD_FAILURE() << "row " << r << " column " << c << ": want " << wantCode << " "
                        << int(want.foreground) << "/" << int(want.background) << ", got "
                        << got.code.value_or(-1) << " " << got.foreground << "/" << got.background;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The screen holds a reference to the device, so `device` has to be declared before `screen`. The
// two methods pass the fixture's screen to the free functions of the same name, which tests with
// their own screens call directly.
class TerminalRendererTest : public ::testing::Test {
 protected:
  void paintBusyScreen() { tallidex::paintBusyScreen(screen); }
  void expectTerminalShowsModel(const VtermScreen& terminal) {
    tallidex::expectTerminalShowsModel(screen, terminal);
  }

  FakeConsoleDevice device;
  TextScreen screen{device};
  TerminalRenderer renderer;
};

// The second draw works from what the first one recorded, so this covers both a first paint and an
// update on top of it.
TEST_F(TerminalRendererTest, TheTerminalShowsTheModel) {
  VtermScreen terminal(25, 80);
  screen.clearScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  expectTerminalShowsModel(terminal);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  expectTerminalShowsModel(terminal);
  EXPECT_FALSE(terminal.cursorVisible());
}

TEST_F(TerminalRendererTest, DrawsOnlyWhatChanged) {
  paintBusyScreen();
  renderer.draw(screen, 25, 80);
  // With no change in the model the result is empty: not even a cursor position or a colour is
  // sent.
  EXPECT_EQ(renderer.draw(screen, 25, 80), "");
  screen.setColour(12, 0);
  screen.moveCursor(12, 40);
  screen.writeItem("Q");
  // Colour 12 is bright red, 8 + 4. Swapping the red and blue bits turns 4 into 1, and the bright
  // half starts at 90, which gives 91. Background 0 gives 40.
  EXPECT_EQ(renderer.draw(screen, 25, 80), "\x1B[12;40H\x1B[0;91;40mQ");
  renderer.invalidate();
  // The model has 25 x 80 = 2000 cells and each takes at least one byte, so a full repaint with
  // its positions and colours must be longer than that.
  EXPECT_GT(renderer.draw(screen, 25, 80).size(), 2000u);
}

TEST_F(TerminalRendererTest, SendsOnlyPositionsColoursGlyphsAndModes) {
  paintBusyScreen();
  // The line end is left out here, because its CR LF is the one place where these control
  // characters are sent on purpose.
  const std::string bytes = renderer.draw(screen, 25, 80) + giveBackSequence(true, 24, false);
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(bytes.find('\t'), std::string::npos);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  const std::regex csi("\x1B\\[([0-9;?]*)([@-~])");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), csi);
       it != std::sregex_iterator(); ++it) {
    const std::string params = (*it)[1];
    const std::string final = (*it)[2];
    SCOPED_TRACE(params + final);
    if (final == "m") {
      // A colour setting is 0 with a foreground and a background. The lone 0 comes from giving the
      // terminal back.
      EXPECT_TRUE(std::regex_match(params, std::regex("0(;(3[0-7]|9[0-7]);4[0-7])?")));
    } else if (final == "h" || final == "l") {
      // Mode ?25 is the cursor's visibility and ?7 is autowrap.
      EXPECT_TRUE(params == "?25" || params == "?7");
    } else if (final == "J") {
      EXPECT_EQ(params, "2");
    } else {
      EXPECT_EQ(final, "H");
    }
  }
}

// NO_COLOR: not one colour code; bright text is bold and a coloured
// background is reverse video, the rest in the terminal's own colours.
TEST_F(TerminalRendererTest, WithoutColoursSendsAttributesButNoColourCode) {
  TerminalRenderer plain(GlyphSet::kUtf8, false);
  paintBusyScreen();
  const std::string bytes = plain.draw(screen, 25, 80);
  const std::regex sgr("\x1B\\[([0-9;]*)m");
  int sequences = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    ++sequences;
    // The reset comes first in every sequence, so bold (1) and reverse (7) from an earlier cell do
    // not carry over.
    EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("0(;1)?(;7)?"))) << (*it)[1];
  }
  // Without this the loop would also pass if no sequence had been found.
  EXPECT_GT(sequences, 2);
  VtermScreen terminal(25, 80);
  terminal.feed(bytes);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell got = terminal.cell(row, column);
      const Cell& want = screen.cell(row, column);
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
      // -1 stands for the terminal's own colour. ASSERT ends the test at the first wrong cell
      // instead of reporting up to 2000.
      ASSERT_EQ(got.foreground, -1);
      ASSERT_EQ(got.background, -1);
      ASSERT_EQ(got.bold, (want.foreground & 8) != 0);
      ASSERT_EQ(got.reverse, want.background != 0);
      ASSERT_EQ(got.code, want.code == 0 ? ' ' : want.code);
    }
  }
  // A change of colour that shows the same without colours sends nothing.
  screen.setColour(3, 0);
  // This cell held the "F" of "F0" in colour 0 on 0. Colour 3 on 0 is also neither bright nor on a
  // coloured background, so the cell differs in the model but looks the same.
  screen.moveCursor(1, 1);
  screen.writeItem("F");
  EXPECT_EQ(plain.draw(screen, 25, 80), "");
}

TEST_F(TerminalRendererTest, BlanksGetExplicitColours) {
  VtermScreen terminal(25, 80);
  screen.clearScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  // Nothing but clearScreen touched this cell. It has to carry 7 on 0 all the same, because a
  // terminal's default colours may be others.
  const TerminalCell blank = terminal.cell(13, 40);
  EXPECT_EQ(blank.foreground, 7);
  EXPECT_EQ(blank.background, 0);
}

TEST_F(TerminalRendererTest, SmallTerminalsShowTheTopLeftWithoutWrapOrScroll) {
  struct Size {
    int rows, columns;
  };
  // The sizes cut off the last row, both edges, and half the width; the last one is larger than
  // the model both ways.
  constexpr Size kSizes[] = {{24, 80}, {20, 60}, {25, 40}, {30, 100}};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    FakeConsoleDevice keys;
    TextScreen fresh(keys);
    VtermScreen terminal(size.rows, size.columns);
    // Each size gets its own renderer, so every case begins with a first draw.
    TerminalRenderer small;
    tallidex::paintBusyScreen(fresh);
    terminal.feed(small.draw(fresh, size.rows, size.columns));
    tallidex::expectTerminalShowsModel(fresh, terminal);
    if (size.columns > kScreenColumns) {
      // Column 81 lies outside the model, so no glyph may have been sent there.
      EXPECT_EQ(terminal.cell(1, 81).glyph, 0u);
    }
  }
}

TEST_F(TerminalRendererTest, ANewSizeRepaintsEverything) {
  VtermScreen terminal(20, 60);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 20, 60));
  // Growing uncovers cells the first draw left out, and the later step to 24 x 70 shrinks the
  // terminal. Both have to repaint, since a resize can change what the terminal still holds.
  terminal.resize(25, 80);
  terminal.feed(renderer.draw(screen, 25, 80));
  expectTerminalShowsModel(terminal);
  terminal.resize(24, 70);
  terminal.feed(renderer.draw(screen, 24, 70));
  expectTerminalShowsModel(terminal);
}

TEST_F(TerminalRendererTest, TheFreshLineIsBelowTheLowestRowShowingAGlyph) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> writes;  // (row, column) of an "x"
    std::pair<int, int> cursor;               // where the cursor is put last
    int rows;
    FreshLine want;
  };
  // The wanted row is one below the lowest row that counts. On a 20-row terminal text in rows 22
  // and 5 gives 6, because row 22 is not shown. Text in row 20 would give 21, which does not
  // exist, so the result is row 20 with a line end.
  const Case kCases[] = {
      {"nothing drawn", {}, {1, 1}, 25, {1, false}},
      {"a row of text", {{3, 10}}, {1, 1}, 25, {4, false}},
      {"the lowest of several", {{3, 1}, {12, 80}, {7, 5}}, {1, 1}, 25, {13, false}},
      {"the cursor past column 1 on a blank row", {{3, 1}}, {9, 2}, 25, {10, false}},
      {"the cursor in column 1 below the text", {{3, 1}}, {9, 1}, 25, {4, false}},
      {"row 25 on a 25-row terminal", {{25, 1}}, {1, 1}, 25, {25, true}},
      {"row 25 on a taller terminal", {{25, 1}}, {1, 1}, 30, {26, false}},
      {"a row the terminal does not show", {{22, 1}, {5, 1}}, {1, 1}, 20, {6, false}},
      {"the last row the terminal shows", {{20, 1}}, {1, 1}, 20, {20, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeConsoleDevice keys;
    TextScreen fresh(keys);
    fresh.setScrollRegion(1, 25);
    fresh.setColour(7, 1);
    fresh.clearScreen();  // blank cells in a colour are not drawn lines
    for (const auto& [row, column] : c.writes) {
      fresh.moveCursor(row, column);
      fresh.putChar('x');
    }
    // The cursor is placed last because each putChar leaves it past column 1, which would itself
    // make that row count.
    fresh.moveCursor(c.cursor.first, c.cursor.second);
    const FreshLine got = freshLineBelow(fresh, c.rows, 80);
    EXPECT_EQ(got.row, c.want.row);
    EXPECT_EQ(got.lineEnd, c.want.lineEnd);
  }
}

TEST_F(TerminalRendererTest, GivingBackShowsTheCursorOnTheFreshLineInDefaultColours) {
  VtermScreen terminal(25, 80);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  terminal.feed(giveBackSequence(true, 15, false));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 15);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  // The colours in force can only be seen on a newly written cell, hence the extra character.
  terminal.feed("x");
  EXPECT_EQ(terminal.cell(15, 1).foreground, -1);
  EXPECT_EQ(terminal.cell(15, 1).background, -1);
}

TEST_F(TerminalRendererTest, AFreshLineBelowTheLastRowScrollsTheTerminalUpOne) {
  VtermScreen terminal(25, 80);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  // The rows are read before the terminal is given back, so that the scroll shows as row 2 moving
  // to row 1 and row 25 to row 24.
  const std::string row2 = terminal.rowText(2);
  const std::string row25 = terminal.rowText(25);
  terminal.feed(giveBackSequence(true, 25, true));
  EXPECT_EQ(terminal.rowText(1), row2);
  EXPECT_EQ(terminal.rowText(24), row25);
  EXPECT_EQ(terminal.rowText(25), "");
  EXPECT_EQ(terminal.cursorRow(), 25);
  EXPECT_EQ(terminal.cursorColumn(), 1);
}

TEST_F(TerminalRendererTest, GivingBackAfterPlainTextIsALineEndAlone) {
  // When nothing was drawn there are no modes to undo, and row 0 leaves the cursor where it is.
  EXPECT_EQ(giveBackSequence(false, 0, true), "\r\n");
  EXPECT_EQ(giveBackSequence(false, 0, false), "");
  EXPECT_EQ(giveBackSequence(true, 0, false), "\x1B[0m\x1B[?7h\x1B[?25h");
  // Even a five-digit row takes only 4 + 5 + 6 + 10 = 25 bytes, within kGiveBackBytesMax.
  EXPECT_EQ(giveBackSequence(true, 12345, false), "\x1B[0m\x1B[?7h\x1B[?25h\x1B[12345;1H");
}

TEST_F(TerminalRendererTest, AsciiGlyphsSendNoByteAbove127) {
  VtermScreen terminal(25, 80);
  TerminalRenderer ascii(GlyphSet::kAscii);
  paintBusyScreen();
  const std::string bytes = ascii.draw(screen, 25, 80);
  // Where char is signed, a byte above 127 is negative and would pass a plain comparison, hence
  // the cast.
  for (const char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 128u);
  terminal.feed(bytes);
  // The frame of the busy screen, in stand-ins.
  EXPECT_EQ(terminal.rowText(2).substr(4, 3), "+==");
  // Cells count columns from 1, while substr above counts from 0: its offset 4 is column 5, the
  // left corner.
  EXPECT_EQ(terminal.cell(2, 78).glyph, U'+');
  EXPECT_EQ(terminal.cell(5, 5).glyph, U'|');
  // Every cell still takes its colours.
  EXPECT_EQ(terminal.cell(2, 5).foreground, 13);
  EXPECT_EQ(terminal.cell(2, 5).background, 1);
}

TEST(ColourMapTest, ScreenColoursToAnsi) {
  // In the screen's colours bit 0 is blue and bit 2 is red; ANSI has them the other way round. So
  // 1 gives 34, 4 gives 31, and 2 and 5 keep their place.
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(foregroundSgr(colour), kForeground[colour]);
    // Backgrounds have no bright half: colour 12 counts as 4, whose foreground 31 plus 10 is 41.
    EXPECT_EQ(backgroundSgr(colour), kForeground[colour & 7] + 10);
  }
}

}  // namespace
}  // namespace tallidex
