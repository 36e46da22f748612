// The screen model as terminal bytes.
//
// TerminalRenderer keeps what the terminal shows (a shadow of the model) and
// gives the bytes that bring it up to date: cursor positions, one colour
// setting "ESC[0;fg;bgm" per colour change (bright foregrounds as 90 to 97),
// and each cell's glyph in UTF-8. The model does all scrolling, clearing and
// wrapping, so the terminal's own scroll region, line feeds and tabs are
// never used. Only the top-left part of the model that fits the terminal is
// drawn; nothing is sent to cells outside the model.
#pragma once

#include <array>
#include <string>

#include "console/text_screen.h"

namespace tallidex {

// The SGR parameters of a screen colour: ANSI order swaps the red and blue
// bits of the PC's, and the bright half is 90 to 97.
int foregroundSgr(int colour);
int backgroundSgr(int colour);

// Bytes for the end: default colours, autowrap on, the cursor shown at
// (row, column) of the model (1-based). A row or column of 0 leaves the
// cursor where it is.
std::string finishSequence(int row, int column);

class TerminalRenderer {
 public:
  // The bytes that bring a terminal of rows x columns up to date with
  // `screen`. The first draw hides the cursor, switches autowrap off and
  // erases the terminal; a new size erases it again and repaints everything.
  std::string draw(const TextScreen& screen, int rows, int columns);
  // Forgets what the terminal shows: the next draw repaints every cell.
  void invalidate();
  bool started() const { return started_; }

 private:
  struct Shown {
    Cell cell;
    bool known = false;
  };
  std::array<std::array<Shown, kScreenColumns>, kScreenRows> shown_{};
  bool started_ = false;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace tallidex
