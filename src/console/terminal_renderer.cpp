// SPDX-License-Identifier: MIT
#include "console/terminal_renderer.h"

#include <algorithm>

#include "console/cp437.h"

namespace tallidex {
namespace {

constexpr std::string_view kHideCursor = "\x1B[?25l";
constexpr std::string_view kShowCursor = "\x1B[?25h";
constexpr std::string_view kAutowrapOff = "\x1B[?7l";
constexpr std::string_view kAutowrapOn = "\x1B[?7h";
constexpr std::string_view kDefaultColours = "\x1B[0m";
constexpr std::string_view kHomeAndErase = "\x1B[H\x1B[2J";
constexpr std::string_view kErase = "\x1B[2J";

// The PC's colour bits are red 4, green 2, blue 1; ANSI's are blue 4, green 2, red 1.
constexpr std::array<int, 8> kAnsiOfColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kForegroundBase = 30;
constexpr int kBrightForegroundBase = 90;
constexpr int kBackgroundBase = 40;
constexpr int kBrightBit = 8;

// Codes whose glyph is blank.
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kNoBreakSpace = 255;

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// Rows and columns count from 1, as the terminal's do: row 5, column 10 gives ESC [5;10H.
void appendCursorPosition(std::string& out, int row, int column) {
  out += "\x1B[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

// The leading 0 clears earlier attributes first. Foreground 12 on background 1 gives ESC
// [0;91;44m.
void appendColour(std::string& out, const Cell& cell) {
  out += "\x1B[0;";
  appendNumber(out, foregroundSgr(cell.foreground));
  out += ';';
  appendNumber(out, backgroundSgr(cell.background));
  out += 'm';
}

// Without colours: SGR 0, then 1 (bold) for a bright foreground and 7
// (reverse video) for a background other than black.
void appendAttributes(std::string& out, const Cell& cell) {
  out += "\x1B[0";
  if ((cell.foreground & kBrightBit) != 0) out += ";1";
  if (cell.background != 0) out += ";7";
  out += 'm';
}

// What a cell's colours come to without colours: bright or not, black
// background or not.
Cell withoutColours(Cell cell) {
  // Cells that would look the same become equal here, so draw() does not send them again:
  // foregrounds 12 and 14 both become 15.
  cell.foreground = (cell.foreground & kBrightBit) != 0 ? 15 : 7;
  cell.background = cell.background != 0 ? 7 : 0;
  return cell;
}

// Glyphs some terminals draw wide or as emoji: after one of them the
// terminal's cursor column is not trusted.
bool mayMisjudgeWidth(std::uint8_t code) { return code < ' ' || code == 127; }

}  // namespace

// The low three bits choose the colour and bit 3 the bright range: 1 gives 34 and 9 gives 94.
int foregroundSgr(int colour) {
  const int base = (colour & kBrightBit) != 0 ? kBrightForegroundBase : kForegroundBase;
  return base + kAnsiOfColour[colour & 7];
}

// Bit 3 is ignored, so 4 and 12 both give 41.
int backgroundSgr(int colour) { return kBackgroundBase + kAnsiOfColour[colour & 7]; }

// Finds the lowest used row and returns the one below it: text down to row 10 of a 24-row terminal
// gives {11, false}, and a blank screen gives {1, false}. When the terminal's last row is used
// there is none below, so the result is that row with true.
FreshLine freshLineBelow(const TextScreen& screen, int rows, int columns) {
  const int lastRow = std::min(rows, kScreenRows);
  const int lastColumn = std::min(columns, kScreenColumns);
  int lowest = 0;
  // A cursor past column 1 marks its row as used even if the row looks blank; the search below
  // then stops short of it.
  if (screen.rawColumn() > 1 && screen.rawRow() <= lastRow) lowest = screen.rawRow();
  for (int row = lastRow; row > lowest; --row) {
    for (int column = 1; column <= lastColumn; ++column) {
      const std::uint8_t code = screen.cell(row, column).code;
      if (code != kBlank && code != kNul && code != kNoBreakSpace) {
        lowest = row;
        break;
      }
    }
  }
  if (lowest < rows) return {lowest + 1, false};
  return {rows, true};
}

// Fills a buffer of the caller's and returns the length. It checks no bounds, so `out` must have
// room for the longest sequence, for which giveBackSequence() uses kGiveBackBytesMax. A row of 0
// leaves the cursor where it is.
std::size_t giveBackBytes(char* out, bool drew, int row, bool lineEnd) {
  std::size_t at = 0;
  const auto append = [&](std::string_view bytes) {
    for (const char c : bytes) out[at++] = c;
  };
  if (drew) {
    append(kDefaultColours);
    append(kAutowrapOn);
    append(kShowCursor);
  }
  if (row > 0) {
    // Digits by hand: no allocation, no locale.
    char digits[8];
    int count = 0;
    // Digits come out lowest first and are copied in reverse: 25 is stored as '5', '2'. The limit
    // of 7 keeps the count inside the array.
    for (int value = row; value > 0 && count < 7; value /= 10) {
      digits[count++] = static_cast<char>('0' + value % 10);
    }
    append("\x1B[");
    while (count > 0) out[at++] = digits[--count];
    append(";1H");
  }
  if (lineEnd) append("\r\n");
  return at;
}

std::string giveBackSequence(bool drew, int row, bool lineEnd) {
  char bytes[kGiveBackBytesMax];
  return std::string(bytes, giveBackBytes(bytes, drew, row, lineEnd));
}

// Makes the next draw() send every cell that fits the terminal, whatever was sent before. This is
// needed once the terminal may no longer show what shown_ records.
void TerminalRenderer::invalidate() {
  for (auto& row : shown_) {
    for (Shown& cell : row) cell.known = false;
  }
}

// Returns the bytes that turn what shown_ records into `screen`, skipping cells that already
// match. shown_ is updated as though the bytes had arrived, so a caller that drops them must call
// invalidate().
std::string TerminalRenderer::draw(const TextScreen& screen, int rows, int columns) {
  std::string out;
  if (!started_) {
    out += kHideCursor;
    out += kAutowrapOff;
    out += kDefaultColours;
    out += kHomeAndErase;
    started_ = true;
    invalidate();
  } else if (rows != rows_ || columns != columns_) {
    // Colours are reset before erasing because many terminals fill erased cells with the current
    // background.
    out += kDefaultColours;
    out += kErase;
    invalidate();
  }
  rows_ = rows;
  columns_ = columns;

  // A smaller terminal shows the top left part of the screen; on a larger one the rest is left
  // alone.
  const int lastRow = std::min(rows, kScreenRows);
  const int lastColumn = std::min(columns, kScreenColumns);
  // The colour is not carried over between calls, so the first cell sent sets its own.
  bool colourKnown = false;
  Cell colour;
  // Where the terminal's cursor stands, 0 when not known.
  int cursorRow = 0;
  int cursorColumn = 0;
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= lastColumn; ++column) {
      Shown& shown = shown_[row - 1][column - 1];
      const Cell& cell = screen.cell(row, column);
      Cell want{cell.code, static_cast<std::uint8_t>(cell.foreground & 15),
                static_cast<std::uint8_t>(cell.background & 7)};
      if (!colours_) want = withoutColours(want);
      if (shown.known && shown.cell == want) continue;
      // Neighbouring changed cells need one move only. If columns 5 and 6 change, 7 does not and 8
      // does, the cursor is left at 7 and a new move goes out for 8.
      if (row != cursorRow || column != cursorColumn) appendCursorPosition(out, row, column);
      if (!colourKnown || colour.foreground != want.foreground ||
          colour.background != want.background) {
        if (colours_) {
          appendColour(out, want);
        } else {
          appendAttributes(out, want);
        }
        colour = want;
        colourKnown = true;
      }
      appendGlyph(out, want.code, glyphs_);
      // The masked and reduced cell is stored, the same form the comparison above uses.
      shown = {want, true};
      // With autowrap off the cursor stays in the last column.
      const bool trusted = column < lastColumn && !mayMisjudgeWidth(want.code);
      // No cell has row or column 0, so an untrusted position forces a cursor move before the next
      // glyph.
      cursorRow = trusted ? row : 0;
      cursorColumn = trusted ? column + 1 : 0;
    }
  }
  return out;
}

}  // namespace tallidex
