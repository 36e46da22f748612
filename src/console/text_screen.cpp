// SPDX-License-Identifier: MIT
#include "console/text_screen.h"

#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr std::uint8_t kBlank = ' ';

// The column after 80 is written. The wrap waits for the next character, so filling the region's
// bottom row does not scroll it yet.
constexpr int kPendingColumn = kScreenColumns + 1;
constexpr int kTabStep = 8;

// The system clock ticks 18.2 times a second.
constexpr double kTicksPerSecond = 18.2;
constexpr int kLowestFrequency = 37;

// Code 7 on the screen: a short beep that nothing waits for.
constexpr int kBeepFrequency = 800;
constexpr double kBeepSeconds = 0.1;

}  // namespace

// Only a reference is kept, so the device has to outlive the screen.
TextScreen::TextScreen(ConsoleDevice& device) : device_(device) {}

void TextScreen::show() { device_.show(*this); }

void TextScreen::setColour(int foreground, int background) {
  // The wider ranges are accepted here and kept as set. The background is cut to its low three
  // bits only when a cell is written.
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    stopWithError(RunError::kBadArgument);
  }
  foreground_ = foreground;
  background_ = background;
}

void TextScreen::moveCursor(int row, int column) {
  // Row 25 can be reached whatever the region is; other rows only inside it.
  const bool rowAllowed = (row >= top_ && row <= bottom_) || row == kScreenRows;
  if (!rowAllowed || column < 1 || column > kScreenColumns) stopWithError(RunError::kBadArgument);
  row_ = row;
  column_ = column;
}

void TextScreen::setScrollRegion(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kScreenRows) stopWithError(RunError::kBadArgument);
  top_ = top;
  bottom_ = bottom;
  homeToRegionTop();
}

void TextScreen::homeToRegionTop() {
  row_ = top_;
  column_ = 1;
}

void TextScreen::blankRows(int first, int last) {
  // Blanks take the current colour, so a clear or a scroll paints its rows in the background set
  // last.
  const Cell blank{kBlank, static_cast<std::uint8_t>(foreground_),
                   static_cast<std::uint8_t>(background_ & 7)};
  for (int row = first; row <= last; ++row) cells_[row - 1].fill(blank);
}

void TextScreen::clearScreen() {
  blankRows(1, kScreenRows);
  homeToRegionTop();
  show();
}

void TextScreen::clearRegionAndLastRow() {
  blankRows(top_, bottom_);
  blankRows(kScreenRows, kScreenRows);
  homeToRegionTop();
  show();
}

void TextScreen::clearRegion() {
  blankRows(top_, bottom_);
  homeToRegionTop();
  show();
}

void TextScreen::lineEnd() {
  column_ = 1;
  // A line end on row 25 counts as one on the region's bottom row: the region scrolls and the
  // cursor ends there. A row between the region and row 25 just steps down.
  if (row_ == kScreenRows) row_ = bottom_;
  if (row_ == bottom_) {
    // Rows count from 1 and the array from 0, so cells_[row] is the row below. Going downwards
    // copies each row before it is overwritten.
    for (int row = top_; row < bottom_; ++row) cells_[row - 1] = cells_[row];
    blankRows(bottom_, bottom_);
  } else {
    ++row_;
  }
}

// Changes the model without showing it, so that callers can draw once after a whole item.
void TextScreen::put(std::uint8_t code) {
  switch (code) {
    case kBell:
      device_.startTone(kBeepFrequency, kBeepSeconds);
      return;
    case kTab:
      // Writes at least one blank and stops in column 1, 9, 17 and so on: column 5 goes to 9, and
      // 9 goes to 17. From column 80 it stops at 81, the pending state.
      do {
        put(kBlank);
      } while (column_ % kTabStep != 1);
      return;
    case kLineFeed:
    case kCarriageReturn:
      lineEnd();
      return;
    case kHome:
      homeToRegionTop();
      return;
    case kFormFeed:
      blankRows(top_, bottom_);
      homeToRegionTop();
      return;
    case kCursorRight:
      if (column_ >= kScreenColumns) {
        if (row_ != bottom_ && row_ != kScreenRows) {
          ++row_;
          column_ = 1;
        } else {
          // On the bottom row and row 25 the cursor stays put; from the pending state it falls
          // back to column 80.
          column_ = kScreenColumns;
        }
      } else {
        ++column_;
      }
      return;
    case kCursorLeft:
      if (column_ == kPendingColumn) {
        column_ = kScreenColumns;
      } else if (column_ > 1) {
        --column_;
      } else if (row_ != top_) {
        --row_;
        column_ = kScreenColumns;
      }
      return;
    case kCursorUp:
      if (row_ != top_) --row_;
      return;
    case kCursorDown:
      if (row_ != bottom_ && row_ != kScreenRows) ++row_;
      return;
    default:
      break;
  }
  // The wrap put off at column 80 happens here, and may scroll the region.
  if (column_ == kPendingColumn) lineEnd();
  cells_[row_ - 1][column_ - 1] = Cell{code, static_cast<std::uint8_t>(foreground_),
                                       static_cast<std::uint8_t>(background_ & 7)};
  ++column_;
}

void TextScreen::putChar(std::uint8_t code) {
  put(code);
  show();
}

void TextScreen::newLine() {
  lineEnd();
  show();
}

void TextScreen::writeItem(std::string_view text) {
  if (text.empty()) return;
  // Column 60 leaves 21 cells. The pending column leaves 0, so every item there starts with a line
  // end.
  const int free = kScreenColumns - (column_ - 1);
  if (static_cast<int>(text.size()) > free && column_ != 1) lineEnd();
  for (const char c : text) put(static_cast<std::uint8_t>(c));
  show();
}

int TextScreen::cursorRow() const {
  if (column_ != kPendingColumn) return row_;
  // Gives the row that lineEnd would move to, without scrolling.
  return row_ == bottom_ || row_ == kScreenRows ? bottom_ : row_ + 1;
}

int TextScreen::cursorColumn() const { return column_ == kPendingColumn ? 1 : column_; }

std::string TextScreen::pollKey() {
  show();
  return device_.pollKey();
}

std::string TextScreen::waitKey() {
  show();
  // An extended key arrives whole from the device, so cutting it here drops its scan code too and
  // leaves nothing for the next read.
  return device_.nextKey().substr(0, 1);
}

void TextScreen::playTone(int frequency, float ticks) {
  if (frequency < kLowestFrequency || ticks < 0) stopWithError(RunError::kBadArgument);
  show();
  // The new end is worked out after this wait, so tones follow each other without overlap. The
  // beep of code 7 does not set toneEnd_ and is not waited for.
  if (device_.now() < toneEnd_) device_.sleepUntil(toneEnd_);
  const double seconds = ticks / kTicksPerSecond;
  toneEnd_ = device_.now() + seconds;
  device_.startTone(frequency, seconds);
}

double TextScreen::toneRemaining() {
  if (toneEnd_ == 0) return 0;
  const double left = toneEnd_ - device_.now();
  return left > 0 ? left : 0;
}

}  // namespace tallidex
