// SPDX-License-Identifier: MIT
// The 80 x 25 text screen and the keyboard.
//
// TextScreen is the model of the screen: cells with a character code and a
// colour pair, a cursor with its pending state (column 81 after column 80 was
// written), the current colour and the scroll region. Every operation acts on
// the model first; the ConsoleDevice shows the model to the user, supplies
// the keys and sounds the tone. Arguments outside the limits stop the program
// with run-time error 5.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/run_error.h"

namespace tallidex {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t foreground = 7;  // 0 to 31 as set; shown as its low four bits
  std::uint8_t background = 0;  // 0 to 7: the low three bits of the colour set
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Every cell of the screen, row by row; rows and columns count from 0.
using ScreenCells = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

class TextScreen;

// Where the model is shown and keys come from: a terminal, nothing at all
// (an unattended run), or a test's fake.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Brings what the user sees up to date with the model.
  virtual void show(const TextScreen& screen) = 0;
  // The oldest key waiting: "" when none, one character, or code 0 and a
  // scan code for an extended key. Never waits for a key to be typed.
  // Keyboard input that has ended calls endProgram(kExitStopped).
  virtual std::string pollKey() = 0;
  // Waits for a key; an extended key is returned whole (0, scan code).
  virtual std::string nextKey() = 0;
  // Sounds a tone for `seconds`; returns at once.
  virtual void startTone(int frequency, double seconds) = 0;
  // Seconds on a steady clock, for the tone's timing.
  virtual double now() = 0;
  // Returns once now() has reached `time` (at once when it has already).
  virtual void sleepUntil(double time) = 0;
};

class TextScreen {
 public:
  explicit TextScreen(ConsoleDevice& device);

  void setColour(int foreground, int background);
  void moveCursor(int row, int column);
  void setScrollRegion(int top, int bottom);
  void clearScreen();
  void clearRegionAndLastRow();
  void clearRegion();
  void putChar(std::uint8_t code);
  void newLine();
  // One print item: starts on the next line when it does not fit the rest of
  // this one (and the cursor is not in column 1), then putChar each character.
  void writeItem(std::string_view text);
  // Where the next character will be written (the pending state resolved).
  int cursorRow() const;
  int cursorColumn() const;

  // "" with no key waiting, one character, or 0 and a scan code. Never waits.
  std::string pollKey();
  // Waits for a key and returns one character: code 0 for an extended key,
  // whose scan code is dropped.
  std::string waitKey();
  // Starts a tone of `ticks` 18.2 Hz clock ticks; waits first for an earlier
  // tone to end.
  void playTone(int frequency, float ticks);
  // Seconds until the tone that is sounding ends (0 when none).
  double toneRemaining();
  // The end of the process: a sounding tone stops, and a later playTone does
  // not wait for it.
  void stopTone() { toneEnd_ = 0; }

  // The model, for drawing and for tests. Rows and columns count from 1.
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  const ScreenCells& cells() const { return cells_; }
  // The raw cursor: column 81 is the pending state.
  int rawRow() const { return row_; }
  int rawColumn() const { return column_; }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }

 private:
  void put(std::uint8_t code);
  void lineEnd();
  void blankRows(int first, int last);
  void homeToRegionTop();
  void show();

  ConsoleDevice& device_;
  ScreenCells cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int top_ = 1;
  int bottom_ = 24;
  double toneEnd_ = 0;
};

}  // namespace tallidex
