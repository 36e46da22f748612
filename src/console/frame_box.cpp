// SPDX-License-Identifier: MIT
#include "console/frame_box.h"

#include "textio/text_ops.h"

namespace tallidex {
namespace {

// Draws a double-line frame as a top edge, a pair of side cells for each row between, and a bottom
// edge. Each piece is placed by its own cursor move, so the inside is left as it was.
constexpr int kDoubleTopLeft = 201;
constexpr int kDoubleTopRight = 187;
constexpr int kDoubleBottomLeft = 200;
constexpr int kDoubleBottomRight = 188;
constexpr int kDoubleHorizontal = 205;
constexpr int kDoubleVertical = 186;

void edge(TextScreen& screen, int row, int left, int width, int leftCorner, int rightCorner) {
  screen.moveCursor(row, left);
  screen.writeItem(character(leftCorner));
  screen.writeItem(fillWithCode(width, kDoubleHorizontal));
  screen.writeItem(character(rightCorner));
}

}  // namespace

void LBOX(TextScreen& screen, int top, int left, int bottom, int right, int foreground,
          int background) {
  // The columns between the corners: 5 and 78 give 72. It is negative when right is not beyond
  // left.
  const int width = right - left - 1;
  screen.setColour(foreground, background);
  edge(screen, top, left, width, kDoubleTopLeft, kDoubleTopRight);
  // Declared outside the loop because the bottom edge uses its last value. Top 2 and bottom 10
  // give sides on 3 to 9 and the edge on 10; top 5 and bottom 2 skip the loop and put the edge on
  // 6.
  int row = top + 1;
  for (; row <= bottom - 1; ++row) {
    screen.moveCursor(row, left);
    screen.writeItem(character(kDoubleVertical));
    screen.moveCursor(row, right);
    screen.writeItem(character(kDoubleVertical));
  }
  edge(screen, row, left, width, kDoubleBottomLeft, kDoubleBottomRight);
}

}  // namespace tallidex
