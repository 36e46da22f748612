#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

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
      screen.setColour(fg, bg + (fg % 2) * 8);
      screen.moveCursor(1 + bg, 1 + fg * 5);
      screen.writeItem("F" + std::to_string(fg));
    }
  }
  screen.setColour(15, 1);
  screen.moveCursor(10, 1);
  for (int code = 0; code < 256; ++code) {
    const bool control = code == 7 || code == 9 || code == 10 || code == 11 || code == 12 ||
                         code == 13 || (code >= 28 && code <= 31);
    if (!control) screen.writeItem(std::string(1, static_cast<char>(code)));
  }
  screen.setScrollRegion(17, 24);
  screen.setColour(14, 1);
  for (int n = 0; n < 12; ++n) {
    screen.moveCursor(24, 3);
    screen.writeItem("question " + std::to_string(n));
    screen.newLine();
  }
  screen.setScrollRegion(1, 24);
  LBOX(screen, 2, 5, 10, 78, 13, 1);
  screen.setColour(7, 0);
  screen.moveCursor(25, 75);
  screen.writeItem("corner");
}

void expectTerminalShowsModel(const TextScreen& screen, const VtermScreen& terminal) {
  const int rows = std::min(terminal.rows(), kScreenRows);
  const int columns = std::min(terminal.columns(), kScreenColumns);
  int mismatches = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& want = screen.cell(r, c);
      const TerminalCell got = terminal.cell(r, c);
      const int wantCode = want.code == 0 ? ' ' : want.code;
      if (got.code != wantCode || got.foreground != (want.foreground & 15) ||
          got.background != want.background || got.bold) {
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
  EXPECT_EQ(renderer.draw(screen, 25, 80), "");
  screen.setColour(12, 0);
  screen.moveCursor(12, 40);
  screen.writeItem("Q");
  EXPECT_EQ(renderer.draw(screen, 25, 80), "\x1B[12;40H\x1B[0;91;40mQ");
  renderer.invalidate();
  EXPECT_GT(renderer.draw(screen, 25, 80).size(), 2000u);
}

TEST_F(TerminalRendererTest, SendsOnlyPositionsColoursGlyphsAndModes) {
  paintBusyScreen();
  const std::string bytes = renderer.draw(screen, 25, 80) + finishSequence(24, 1);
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
      EXPECT_TRUE(std::regex_match(params, std::regex("0(;(3[0-7]|9[0-7]);4[0-7])?")));
    } else if (final == "h" || final == "l") {
      EXPECT_TRUE(params == "?25" || params == "?7");
    } else if (final == "J") {
      EXPECT_EQ(params, "2");
    } else {
      EXPECT_EQ(final, "H");
    }
  }
}

TEST_F(TerminalRendererTest, BlanksGetExplicitColours) {
  VtermScreen terminal(25, 80);
  screen.clearScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  const TerminalCell blank = terminal.cell(13, 40);
  EXPECT_EQ(blank.foreground, 7);
  EXPECT_EQ(blank.background, 0);
}

TEST_F(TerminalRendererTest, SmallTerminalsShowTheTopLeftWithoutWrapOrScroll) {
  struct Size {
    int rows, columns;
  };
  constexpr Size kSizes[] = {{24, 80}, {20, 60}, {25, 40}, {30, 100}};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    FakeConsoleDevice keys;
    TextScreen fresh(keys);
    VtermScreen terminal(size.rows, size.columns);
    TerminalRenderer small;
    tallidex::paintBusyScreen(fresh);
    terminal.feed(small.draw(fresh, size.rows, size.columns));
    tallidex::expectTerminalShowsModel(fresh, terminal);
    if (size.columns > kScreenColumns) {
      EXPECT_EQ(terminal.cell(1, 81).glyph, 0u);
    }
  }
}

TEST_F(TerminalRendererTest, ANewSizeRepaintsEverything) {
  VtermScreen terminal(20, 60);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 20, 60));
  terminal.resize(25, 80);
  terminal.feed(renderer.draw(screen, 25, 80));
  expectTerminalShowsModel(terminal);
  terminal.resize(24, 70);
  terminal.feed(renderer.draw(screen, 24, 70));
  expectTerminalShowsModel(terminal);
}

TEST_F(TerminalRendererTest, TheFinishShowsTheCursorAtTheModelCursorInDefaultColours) {
  VtermScreen terminal(25, 80);
  paintBusyScreen();
  terminal.feed(renderer.draw(screen, 25, 80));
  terminal.feed(finishSequence(15, 7));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 15);
  EXPECT_EQ(terminal.cursorColumn(), 7);
  terminal.feed("x");
  EXPECT_EQ(terminal.cell(15, 7).foreground, -1);
}

TEST(ColourMapTest, ScreenColoursToAnsi) {
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(foregroundSgr(colour), kForeground[colour]);
    EXPECT_EQ(backgroundSgr(colour), kForeground[colour & 7] + 10);
  }
}

}  // namespace
}  // namespace tallidex
