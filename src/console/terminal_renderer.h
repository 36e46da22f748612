// SPDX-License-Identifier: MIT
// The screen model as terminal bytes.
//
// TerminalRenderer keeps what the terminal shows (a shadow of the model) and
// gives the bytes that bring it up to date: cursor positions, one colour
// setting "ESC[0;fg;bgm" per colour change (bright foregrounds as 90 to 97),
// and each cell's glyph (in UTF-8, or as its ASCII stand-in where the locale
// cannot take UTF-8). The model does all scrolling, clearing and
// wrapping, so the terminal's own scroll region, line feeds and tabs are
// never used. Only the top-left part of the model that fits the terminal is
// drawn; nothing is sent to cells outside the model.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "console/cp437.h"
#include "console/text_screen.h"

namespace tallidex {

// The SGR parameters of a screen colour: ANSI order swaps the red and blue
// bits of the PC's, and the bright half is 90 to 97.
int foregroundSgr(int colour);
int backgroundSgr(int colour);

// Where the shell's output is to start once the terminal is given back:
// column 1 of the row below the lowest row the terminal shows that holds a
// glyph other than a blank (or the cursor past column 1). When that row lies
// below the terminal's last row, the cursor goes to the last row and
// `lineEnd` asks for a line end there, which scrolls the terminal up one row.
struct FreshLine {
  int row = 1;
  bool lineEnd = false;
};
FreshLine freshLineBelow(const TextScreen& screen, int rows, int columns);

// The most bytes giveBackBytes writes.
inline constexpr std::size_t kGiveBackBytesMax = 48;

// Bytes that give the terminal back, written into `out` (room for
// kGiveBackBytesMax); returns their count. When `drew`: default colours,
// autowrap on, the cursor shown. Then, when `row` is not 0, the cursor to
// column 1 of `row`; then a line end (CR LF) when `lineEnd`.
// Async-signal-safe: the signal handlers use it.
std::size_t giveBackBytes(char* out, bool drew, int row, bool lineEnd);

// giveBackBytes as a string.
std::string giveBackSequence(bool drew, int row, bool lineEnd);

class TerminalRenderer {
 public:
  // Without `colours` (NO_COLOR) no colour code is sent: a bright
  // foreground is shown bold, a background other than black in reverse
  // video, everything else in the terminal's own colours.
  explicit TerminalRenderer(GlyphSet glyphs = GlyphSet::kUtf8, bool colours = true)
      : glyphs_(glyphs), colours_(colours) {}

  // The bytes that bring a terminal of rows x columns up to date with
  // `screen`. The first draw hides the cursor, switches autowrap off and
  // erases the terminal; a new size erases it again and repaints everything.
  std::string draw(const TextScreen& screen, int rows, int columns);
  // Forgets what the terminal shows: the next draw repaints every cell.
  void invalidate();
  // The terminal was given back and taken again: the next draw starts as the
  // first one does (cursor hidden, autowrap off, erase) and repaints everything.
  void restart() { started_ = false; }
  bool started() const { return started_; }
  GlyphSet glyphs() const { return glyphs_; }

 private:
  struct Shown {
    Cell cell;
    bool known = false;
  };
  std::array<std::array<Shown, kScreenColumns>, kScreenRows> shown_{};
  GlyphSet glyphs_;
  bool colours_;
  bool started_ = false;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace tallidex
