// SPDX-License-Identifier: MIT
#include "console/field_input.h"

#include "textio/text_ops.h"

namespace tallidex {
namespace {

// Reads one answer in a field of squares that starts at the cursor. The squares are drawn first
// and the cursor goes back to their start; after that each key either changes the answer and the
// screen together or sounds a tone. The answer's size therefore also tells how many squares are
// used up.
constexpr int kSquare = 254;
constexpr int kCursorLeft = 29;
constexpr char kEnter = '\r';
constexpr char kBackspace = '\b';
constexpr char kDoubleQuote = '"';
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

constexpr int kFieldForeground = 11;
constexpr int kFieldBackground = 1;

constexpr int kRefusalFrequency = 200;
constexpr float kRefusalTicks = 5;

}  // namespace

void GENIN(TextScreen& screen, std::int16_t length, std::string& answer) {
  answer.clear();
  const int column = screen.cursorColumn();
  const int row = screen.cursorRow();
  screen.setColour(kFieldForeground, kFieldBackground);
  screen.writeItem(fillWithCode(length, kSquare));
  screen.moveCursor(row, column);
  // With the cursor on column 12 this steps to 11, puts the square back there, and steps to 11
  // again.
  const std::string deletionEcho =
      character(kCursorLeft) + character(kSquare) + character(kCursorLeft);
  for (;;) {
    // An extended key starts with a zero byte, so looking at the first byte alone refuses it with
    // one tone.
    const char key = screen.waitKey()[0];
    if (key == kEnter) {
      // Three characters in a field of 8 leave 5 squares to blank.
      screen.writeItem(blanks(length - static_cast<int>(answer.size())));
      screen.newLine();
      return;
    }
    // Tested before the full-field check, or a full field could not be shortened.
    if (key == kBackspace && !answer.empty()) {
      answer.pop_back();
      screen.writeItem(deletionEcho);
    } else if (static_cast<int>(answer.size()) >= length) {
      screen.playTone(kRefusalFrequency, kRefusalTicks);
    } else if (key >= kFirstPrintable && key <= kLastPrintable && key != kDoubleQuote) {
      // A double quote would end the answer early where it is stored between quotes.
      answer += key;
      screen.writeItem(std::string(1, key));
    } else {
      screen.playTone(kRefusalFrequency, kRefusalTicks);
    }
  }
}

}  // namespace tallidex
