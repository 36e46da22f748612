// SPDX-License-Identifier: MIT
#include "console/frame_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fake_console_device.h"
#include "textio/error_of.h"

namespace tallidex {
namespace {

// Draws frames over a screen filled with dots and reads the cells back, so a cell the frame should
// not touch still shows its dot. The expected edges are built by a helper from the same corner
// codes and a width, apart from the drawing code. The tests go from an ordinary frame through
// collapsed sizes and the full screen width to arguments that must stop with error 5.
constexpr std::uint8_t kTopLeft = 201;
constexpr std::uint8_t kTopRight = 187;
constexpr std::uint8_t kBottomLeft = 200;
constexpr std::uint8_t kBottomRight = 188;
constexpr std::uint8_t kHorizontal = 205;
constexpr std::uint8_t kVertical = 186;

// A screen full of dots to draw over, so that untouched cells can be seen.
struct Canvas {
  // Each row is placed by a cursor move and filled with exactly 80 dots. The scroll region is set
  // only after the filling.
  Canvas() {
    for (int r = 1; r <= 24; ++r) {
      screen.moveCursor(r, 1);
      screen.writeItem(std::string(80, '.'));
    }
    screen.setScrollRegion(1, 24);
  }
  std::uint8_t at(int r, int c) const { return screen.cell(r, c).code; }
  // The edge as the frame draws it: corner, w horizontals, corner.
  std::string edge(std::uint8_t left, int width, std::uint8_t right) const {
    return std::string(1, static_cast<char>(left)) +
           std::string(static_cast<std::size_t>(width), static_cast<char>(kHorizontal)) +
           std::string(1, static_cast<char>(right));
  }
  // Both ends are included, so 5 to 78 gives 74 characters: two corners and 72 horizontals.
  std::string cells(int r, int from, int to) const {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(at(r, c));
    return text;
  }

  FakeConsoleDevice device;
  TextScreen screen{device};
};

// Inheriting the canvas gives each test a freshly dotted screen and lets it use the helpers by
// name.
class FrameBoxTest : public ::testing::Test, public Canvas {};

TEST_F(FrameBoxTest, TheSetUpScreensFrame) {
  LBOX(screen, 2, 5, 10, 78, 13, 1);
  EXPECT_EQ(cells(2, 5, 78), edge(kTopLeft, 72, kTopRight));
  EXPECT_EQ(cells(10, 5, 78), edge(kBottomLeft, 72, kBottomRight));
  for (int r = 3; r <= 9; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(at(r, 5), kVertical);
    EXPECT_EQ(at(r, 78), kVertical);
    // The 72 dots between the sides show that the frame is an outline and does not clear its
    // inside.
    EXPECT_EQ(cells(r, 6, 77), std::string(72, '.'));
    EXPECT_EQ(at(r, 4), '.');
    EXPECT_EQ(at(r, 79), '.');
  }
  EXPECT_EQ(cells(1, 1, 80), std::string(80, '.'));
  EXPECT_EQ(cells(11, 1, 80), std::string(80, '.'));
  EXPECT_EQ(screen.cell(2, 5), (Cell{kTopLeft, 13, 1}));
  EXPECT_EQ(screen.foreground(), 13);
  EXPECT_EQ(screen.background(), 1);
  EXPECT_EQ(screen.rawRow(), 10);
  // One past the right corner on column 78, on the bottom row.
  EXPECT_EQ(screen.rawColumn(), 79);
}

TEST_F(FrameBoxTest, DegenerateSizes) {
  struct Case {
    const char* name;
    int top, left, bottom, right;
    int bottomEdgeRow;
  };
  // The last number is the row where the bottom edge is expected. It equals bottom while bottom is
  // below top, and is top + 1 otherwise, so 5 and 2 give 6.
  constexpr Case kCases[] = {
      {"corners side by side", 3, 10, 6, 11, 6},
      {"no side rows", 3, 10, 4, 20, 4},
      {"bottom equal to top", 3, 10, 3, 20, 4},
      {"bottom above top", 5, 10, 2, 20, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own canvas, so sides or edges from an earlier frame cannot make a later
    // check pass.
    Canvas fresh;
    // Columns 10 and 11 give 0, an edge of two corners with nothing between.
    const int width = c.right - c.left - 1;
    LBOX(fresh.screen, c.top, c.left, c.bottom, c.right, 15, 0);
    EXPECT_EQ(fresh.cells(c.top, c.left, c.right), edge(kTopLeft, width, kTopRight));
    EXPECT_EQ(fresh.cells(c.bottomEdgeRow, c.left, c.right),
              edge(kBottomLeft, width, kBottomRight));
    // Runs no times when the bottom edge directly follows the top one, as in the cases without
    // side rows.
    for (int r = c.top + 1; r < c.bottomEdgeRow; ++r) {
      EXPECT_EQ(fresh.at(r, c.left), kVertical);
      EXPECT_EQ(fresh.at(r, c.right), kVertical);
    }
    EXPECT_EQ(fresh.screen.rawRow(), c.bottomEdgeRow);
    EXPECT_EQ(fresh.screen.rawColumn(), c.right + 1);
  }
}

TEST_F(FrameBoxTest, TheWholeWidthCausesNoLineBreak) {
  LBOX(screen, 3, 1, 6, 80, 15, 0);
  EXPECT_EQ(cells(3, 1, 80), edge(kTopLeft, 78, kTopRight));
  EXPECT_EQ(cells(6, 1, 80), edge(kBottomLeft, 78, kBottomRight));
  EXPECT_EQ(cells(4, 2, 79), std::string(78, '.'));
  // A line break after the corner in column 80 would show up as a change in the row below the
  // frame.
  EXPECT_EQ(cells(7, 1, 80), std::string(80, '.'));
  EXPECT_EQ(screen.rawRow(), 6);
  // Column 81 is the place after the last cell: the cursor waits there and has not moved to row 7.
  EXPECT_EQ(screen.rawColumn(), 81);
}

TEST_F(FrameBoxTest, ArgumentsOutsideTheLimitsStopWithError5) {
  struct Case {
    const char* name;
    int top, left, bottom, right;
  };
  constexpr Case kCases[] = {
      {"right equal to left", 3, 10, 6, 10},
      {"right left of left", 3, 10, 6, 5},
      {"column 0", 3, 0, 6, 10},
      {"column 81", 3, 10, 6, 81},
      {"row 0", 0, 10, 6, 20},
      {"bottom edge below the screen", 20, 10, 26, 20},
  };
  // The cases share one screen, and parts of a stopped frame may stay on it. That does no harm, as
  // only the error number is compared.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { LBOX(screen, c.top, c.left, c.bottom, c.right, 15, 0); }), 5);
  }
  // The frame's rows are all on the screen, but rows 2 to 10 lie outside the region 17 to 24, and
  // that alone must stop it.
  screen.setScrollRegion(17, 24);
  EXPECT_EQ(errorOf([&] { LBOX(screen, 2, 5, 10, 78, 15, 0); }), 5);
}

}  // namespace
}  // namespace tallidex
