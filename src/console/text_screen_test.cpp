// SPDX-License-Identifier: MIT
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fake_console_device.h"
#include "textio/error_of.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr int kBadArgument = 5;

// Reads the model through `screen` and the tones, keys and clock through `device`, which is
// declared first because the screen refers to it.
class TextScreenTest : public ::testing::Test {
 protected:
  // The 80 codes of a row as text.
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= kScreenColumns; ++c) text += static_cast<char>(screen.cell(r, c).code);
    return text;
  }
  std::string rowStart(int r, std::size_t n) const { return row(r).substr(0, n); }
  // Writes "R<row>" at the start of every row, so that moves can be seen.
  void labelRows() {
    for (int r = 1; r <= kScreenRows; ++r) {
      // A region of all 25 rows lets moveCursor reach every row, whatever region the test had set
      // before.
      screen.setScrollRegion(1, 25);
      screen.moveCursor(r, 1);
      screen.writeItem("R" + std::to_string(r));
    }
    // Puts back the region a new screen has, which also homes the cursor to row 1.
    screen.setScrollRegion(1, 24);
  }
  void expectCursor(int rawRow, int rawColumn) const {
    // The raw position is compared because cursorRow and cursorColumn would hide the pending
    // state.
    EXPECT_EQ(screen.rawRow(), rawRow);
    EXPECT_EQ(screen.rawColumn(), rawColumn);
  }

  FakeConsoleDevice device;
  TextScreen screen{device};
};

TEST_F(TextScreenTest, StartsBlankInLightGreyOnBlackWithRegionOneToTwentyFour) {
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 7, 0}));
  EXPECT_EQ(screen.regionTop(), 1);
  EXPECT_EQ(screen.regionBottom(), 24);
  expectCursor(1, 1);
}

TEST_F(TextScreenTest, EightyCharactersLeaveThePendingStateOnTheSameRow) {
  screen.moveCursor(5, 1);
  screen.writeItem(std::string(80, 'x'));
  expectCursor(5, 81);
  // The raw cursor is still at 5, 81, but the next character belongs in row 6, column 1.
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 6);
  screen.putChar('y');
  expectCursor(6, 2);
  EXPECT_EQ(screen.cell(6, 1).code, 'y');
}

TEST_F(TextScreenTest, LineEndInThePendingStateMovesDownOneRow) {
  screen.moveCursor(5, 1);
  screen.writeItem(std::string(80, 'x'));
  // The pending wrap and the line end count as one step: the cursor goes to row 6, not 7.
  screen.newLine();
  expectCursor(6, 1);
}

TEST_F(TextScreenTest, PendingStateOnTheBottomRowResolvesToTheBottomRow) {
  // Ten characters from column 71 end in column 80, so the bottom row is full to its edge and has
  // not scrolled yet.
  screen.moveCursor(24, 71);
  screen.writeItem(std::string(10, 'x'));
  // The next character scrolls the region and lands on row 24 again, so the resolved row is not
  // 25.
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.putChar('y');
  expectCursor(24, 2);
  EXPECT_EQ(rowStart(23, 1), std::string(1, ' '));
  // The scroll moved the ten characters up to row 23, columns 71 to 80.
  EXPECT_EQ(screen.cell(23, 80).code, 'x');
}

TEST_F(TextScreenTest, ScrollingMovesOnlyTheRegionAndBlanksItsBottomRowInTheCurrentColour) {
  for (const int top : {17, 12}) {
    SCOPED_TRACE(top);
    // The labels are written again because the pass before has scrolled some of them away.
    labelRows();
    screen.setScrollRegion(top, 24);
    screen.setColour(14, 9);
    screen.moveCursor(24, 1);
    screen.newLine();
    // Rows above the region keep their own labels. Those with one digit are filled up with a blank
    // to three characters.
    for (int r = 1; r < top; ++r)
      EXPECT_EQ(rowStart(r, 3), "R" + std::to_string(r) + (r < 10 ? " " : ""));
    // Inside the region each row now shows the label of the row below it.
    for (int r = top; r < 24; ++r) EXPECT_EQ(rowStart(r, 3), "R" + std::to_string(r + 1));
    EXPECT_EQ(row(24), std::string(80, ' '));
    // Background 9 is stored as 1, its low three bits.
    EXPECT_EQ(screen.cell(24, 40), (Cell{' ', 14, 1}));
    EXPECT_EQ(rowStart(25, 3), "R25");
    expectCursor(24, 1);
  }
}

TEST_F(TextScreenTest, LineEndOnRowTwentyFiveScrollsTheRegion) {
  labelRows();
  // Row 25 lies outside the region 1 to 24 that labelRows leaves.
  screen.moveCursor(25, 10);
  screen.newLine();
  // The cursor does not stay on row 25 but goes to the region's bottom row, which the scroll has
  // just blanked.
  expectCursor(24, 1);
  EXPECT_EQ(rowStart(1, 2), "R2");
  EXPECT_EQ(rowStart(25, 3), "R25");
}

TEST_F(TextScreenTest, FitRuleStartsAnItemThatDoesNotFitOnTheNextRow) {
  screen.moveCursor(3, 60);
  // Column 60 leaves 21 cells, too few for 30, so the whole item moves to row 4 and ends before
  // column 31.
  screen.writeItem(std::string(30, 'a'));
  expectCursor(4, 31);
  EXPECT_EQ(screen.cell(4, 1).code, 'a');
  EXPECT_EQ(screen.cell(3, 60).code, ' ');

  screen.moveCursor(6, 51);
  // Column 51 leaves exactly 30 cells: the item fits and stays on its row in the pending state.
  screen.writeItem(std::string(30, 'b'));
  expectCursor(6, 81);
  EXPECT_EQ(screen.cell(6, 80).code, 'b');
}

TEST_F(TextScreenTest, FitRuleLongItemsWrapAndEmptyItemsDoNothing) {
  screen.moveCursor(3, 1);
  // An item longer than a row starts where it is when the cursor is in column 1: 80 characters on
  // row 3 and 20 on row 4.
  screen.writeItem(std::string(100, 'c'));
  expectCursor(4, 21);
  screen.moveCursor(8, 5);
  // From column 5 the item first goes to row 9, although it cannot fit there either. Row 8 stays
  // blank, and the 20 characters left over end on row 10.
  screen.writeItem(std::string(100, 'd'));
  EXPECT_EQ(screen.cell(8, 5).code, ' ');
  EXPECT_EQ(screen.cell(9, 80).code, 'd');
  expectCursor(10, 21);
  screen.writeItem("");
  expectCursor(10, 21);
  // In the pending state no cell is left: any item starts with a line end.
  screen.moveCursor(12, 80);
  screen.writeItem("e");
  screen.writeItem("f");
  EXPECT_EQ(screen.cell(13, 1).code, 'f');
}

TEST_F(TextScreenTest, ClearsBlankTheirRowsInTheCurrentColourAndHomeToTheRegionTop) {
  struct Case {
    const char* name;
    // A pointer to the method, so the three clears share one loop and differ only in the rows they
    // are to blank.
    void (TextScreen::*clear)();
    bool row25Blank;
    bool row16Blank;
  };
  constexpr Case kCases[] = {
      {"clearScreen", &TextScreen::clearScreen, true, true},
      {"clearRegionAndLastRow", &TextScreen::clearRegionAndLastRow, true, false},
      {"clearRegion", &TextScreen::clearRegion, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    labelRows();
    screen.setScrollRegion(17, 24);
    screen.setColour(2, 12);
    (screen.*c.clear)();
    // Row 16 lies just above the region, so only clearScreen may take its label away.
    EXPECT_EQ(rowStart(16, 3) == "R16", !c.row16Blank);
    EXPECT_EQ(rowStart(25, 3) == "R25", !c.row25Blank);
    // Colour 12 is stored as background 4. The region's first and last cells are both checked to
    // show that it was blanked from end to end.
    EXPECT_EQ(screen.cell(17, 1), (Cell{' ', 2, 4}));
    EXPECT_EQ(screen.cell(24, 80), (Cell{' ', 2, 4}));
    expectCursor(17, 1);
  }
}

TEST_F(TextScreenTest, SetScrollRegionHomesTheCursorAndChangesNoCell) {
  labelRows();
  screen.setScrollRegion(17, 24);
  expectCursor(17, 1);
  // The label is still there, so setting a region blanks nothing.
  EXPECT_EQ(rowStart(17, 3), "R17");
}

TEST_F(TextScreenTest, MoveCursorAcceptsTheRegionAndRowTwentyFiveOnly) {
  screen.setScrollRegion(12, 24);
  screen.moveCursor(15, 27);
  expectCursor(15, 27);
  screen.moveCursor(25, 80);
  // Narrows the region so that row 12, allowed until now, is refused in the next line.
  screen.setScrollRegion(17, 24);
  EXPECT_EQ(errorOf([&] { screen.moveCursor(12, 8); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.moveCursor(17, 0); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.moveCursor(17, 81); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.moveCursor(26, 1); }), kBadArgument);
}

TEST_F(TextScreenTest, ArgumentLimits) {
  screen.setColour(31, 15);
  EXPECT_EQ(errorOf([&] { screen.setColour(32, 0); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.setColour(-1, 0); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.setColour(7, 16); }), kBadArgument);
  // A region of one row is allowed, even when that row is 25.
  screen.setScrollRegion(25, 25);
  screen.setScrollRegion(1, 25);
  EXPECT_EQ(errorOf([&] { screen.setScrollRegion(0, 24); }), kBadArgument);
  // A top below the bottom is refused even though both rows are on the screen.
  EXPECT_EQ(errorOf([&] { screen.setScrollRegion(10, 9); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.setScrollRegion(1, 26); }), kBadArgument);
  // 37 is the lowest frequency taken, and a length of 0 ticks is allowed.
  screen.playTone(37, 0);
  EXPECT_EQ(errorOf([&] { screen.playTone(36, 5); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { screen.playTone(200, -1); }), kBadArgument);
}

TEST_F(TextScreenTest, CellsShowTheLowThreeBitsOfTheBackground) {
  screen.setColour(1, 15);
  screen.writeItem("A");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'A', 1, 7}));
  // The foreground keeps all five bits, so 20 stays 20; only the background is cut, from 9 to 1.
  screen.setColour(20, 9);
  screen.writeItem("B");
  EXPECT_EQ(screen.cell(1, 2), (Cell{'B', 20, 1}));
}

TEST_F(TextScreenTest, CursorControlCodesStopAtTheRegionEdges) {
  struct Case {
    const char* name;
    int row, column;
    std::uint8_t code;
    int wantRow, wantColumn;
  };
  // Region rows 12 to 24.
  constexpr Case kCases[] = {
      {"left at the top row's column 1", 12, 1, 29, 12, 1},
      {"left at a lower row's column 1", 15, 1, 29, 14, 80},
      {"left inside a row", 15, 40, 29, 15, 39},
      {"left from the pending state", 15, 81, 29, 15, 80},
      {"right inside a row", 15, 40, 28, 15, 41},
      {"right from column 80", 15, 80, 28, 16, 1},
      {"right on the bottom row", 24, 80, 28, 24, 80},
      {"up on the top row", 12, 5, 30, 12, 5},
      {"up", 13, 5, 30, 12, 5},
      {"down on the bottom row", 24, 5, 31, 24, 5},
      {"down", 23, 5, 31, 24, 5},
      {"home", 20, 5, 11, 12, 1},
  };
  labelRows();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, which also clears any pending state the last one left.
    screen.setScrollRegion(12, 24);
    // moveCursor refuses column 81, so the pending state is reached by writing a character in
    // column 80.
    if (c.column == 81) {
      screen.moveCursor(c.row, 80);
      screen.putChar('z');
    } else {
      screen.moveCursor(c.row, c.column);
    }
    screen.putChar(c.code);
    expectCursor(c.wantRow, c.wantColumn);
  }
  // The labels of the region's first and last rows are unchanged, so no case scrolled the region
  // or wrote over its edges.
  EXPECT_EQ(rowStart(12, 3), "R12");
  EXPECT_EQ(rowStart(24, 3), "R24");
}

// Cursor up stops only at the region's top row, so from row 25 it reaches
// the rows below the region; characters are written there like anywhere,
// and only a line end that leaves the region's bottom row or row 25 scrolls.
TEST_F(TextScreenTest, CursorUpFromRowTwentyFiveWritesBelowTheRegionWithoutScrolling) {
  labelRows();
  // With a one-row region at 21, rows 22 to 24 lie between the region and row 25.
  screen.setScrollRegion(21, 21);
  screen.moveCursor(25, 1);
  // \x1E is code 30, cursor up. The literal is split because "a" and "b" are hex digits and would
  // otherwise be read as part of the escape.
  screen.writeItem(
      "\x1E"
      "ab");
  expectCursor(24, 3);
  // The two letters replace "R2" of the label "R24" and leave its "4".
  EXPECT_EQ(rowStart(24, 3), "ab4");
  for (const int r : {21, 22, 23, 25}) EXPECT_EQ(rowStart(r, 3), "R" + std::to_string(r));
  // Row 24 is neither the region's bottom row nor row 25, so this line end only steps down.
  screen.newLine();
  expectCursor(25, 1);
  EXPECT_EQ(rowStart(21, 3), "R21");
  screen.putChar(30);
  screen.putChar(30);
  screen.putChar(30);
  screen.putChar(30);
  // Four moves lead from row 25 to row 21; the fifth has no effect because 21 is the region's top
  // row.
  screen.putChar(30);
  expectCursor(21, 1);
  screen.moveCursor(25, 1);
  screen.newLine();
  expectCursor(21, 1);
  // Scrolling a region of one row just blanks it.
  EXPECT_EQ(rowStart(21, 3), "   ");
  EXPECT_EQ(rowStart(24, 3), "ab4");
  EXPECT_EQ(rowStart(25, 3), "R25");
}

TEST_F(TextScreenTest, LineFeedCarriageReturnFormFeedAndTab) {
  screen.moveCursor(3, 5);
  // Code 13 does the same as code 10: it also moves to the next row.
  screen.putChar(13);
  expectCursor(4, 1);
  screen.putChar(10);
  expectCursor(5, 1);
  screen.putChar(9);
  expectCursor(5, 9);
  screen.putChar(9);
  expectCursor(5, 17);
  screen.moveCursor(5, 20);
  screen.putChar('x');
  // The "x" left the cursor in column 21, so this tab writes blanks in columns 21 to 24 and stops
  // in column 25.
  screen.putChar(9);
  expectCursor(5, 25);
  EXPECT_EQ(screen.cell(5, 24).code, ' ');
  labelRows();
  screen.setScrollRegion(12, 24);
  // A form feed blanks only the region, so the label on row 11 is kept.
  screen.putChar(12);
  EXPECT_EQ(rowStart(11, 3), "R11");
  EXPECT_EQ(rowStart(12, 3), "   ");
  expectCursor(12, 1);
}

TEST_F(TextScreenTest, EveryOtherCodeIsWrittenAsACharacter) {
  for (int code = 0; code < 256; ++code) {
    // The same ten codes that TextScreen::put handles in its switch.
    const bool control = code == 7 || code == 9 || code == 10 || code == 11 || code == 12 ||
                         code == 13 || (code >= 28 && code <= 31);
    if (control) continue;
    SCOPED_TRACE(code);
    screen.moveCursor(1, 1);
    screen.putChar(static_cast<std::uint8_t>(code));
    // Code 0 is stored as 0 and not as a blank; only drawing treats the two alike.
    EXPECT_EQ(screen.cell(1, 1).code, code);
    expectCursor(1, 2);
  }
}

TEST_F(TextScreenTest, BellBeepsWithoutMovingTheCursor) {
  screen.moveCursor(3, 5);
  screen.putChar(7);
  expectCursor(3, 5);
  // The beep goes to the device as a tone.
  EXPECT_EQ(device.tones().size(), 1u);
  EXPECT_EQ(screen.cell(3, 5).code, ' ');
}

TEST_F(TextScreenTest, ExtendedKeysGiveTheScanCodeToPollKeyAndCodeZeroToWaitKey) {
  device.typeExtended(72);
  // The length is given because a string built from the literal alone would end at its leading
  // zero. Scan code 72 is the character "H".
  EXPECT_EQ(screen.pollKey(), std::string("\0H", 2));
  device.typeExtended(72);
  EXPECT_EQ(screen.waitKey(), std::string(1, '\0'));
  // waitKey took the whole key, so its scan code does not turn up as a key of its own.
  EXPECT_EQ(screen.pollKey(), "");
  device.typeText("a");
  EXPECT_EQ(screen.waitKey(), "a");
}

TEST_F(TextScreenTest, KeyReadsDrawTheScreenFirst) {
  const int before = device.shows();
  device.typeText("a");
  screen.waitKey();
  EXPECT_GT(device.shows(), before);
}

TEST_F(TextScreenTest, EndedInputEndsTheProgramWithStatusOne) {
  device.setInputEndsWhenEmpty(true);
  try {
    screen.pollKey();
    // Reached only when pollKey returns normally; the end of the program arrives as a ProgramEnd
    // exception.
    ADD_FAILURE() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitStatus(), kExitStopped);
  }
}

TEST_F(TextScreenTest, ALaterToneWaitsForTheEarlierOneToEnd) {
  screen.playTone(200, 5);
  const double start = device.now();
  // Five ticks at 18.2 a second last about 0.275 seconds.
  EXPECT_NEAR(screen.toneRemaining(), 5 / 18.2, 1e-9);
  screen.playTone(200, 5);
  ASSERT_EQ(device.tones().size(), 2u);
  // The second call waited inside playTone, so its tone starts when the first one ends.
  EXPECT_NEAR(device.tones()[1].startedAt - start, 5 / 18.2, 1e-9);
  EXPECT_NEAR(device.tones()[1].seconds, 5 / 18.2, 1e-9);
  // A tone that has ended is not waited for.
  device.advance(1.0);
  // The clock is now past the end of the tone. The result is exactly 0 and not a negative rest.
  EXPECT_EQ(screen.toneRemaining(), 0);
  const double later = device.now();
  screen.playTone(400, 1);
  // Equal to the time of the call, so nothing was waited for.
  EXPECT_EQ(device.tones()[2].startedAt, later);
  // At the end of the process a sounding tone stops.
  screen.stopTone();
  // The tone of one tick had not run out yet, so the 0 comes from stopTone.
  EXPECT_EQ(screen.toneRemaining(), 0);
}

}  // namespace
}  // namespace tallidex
