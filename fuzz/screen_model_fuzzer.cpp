// SPDX-License-Identifier: MIT
// Fuzzes the screen model with random operation sequences.
//
// Each operation takes a byte for its kind and up to two argument bytes;
// arguments reach a little past every limit so that both sides of each are
// tried. After every operation: the cursor and the region lie in the grid,
// every cell's colour is one a cell can hold, error 5 was raised exactly when
// the arguments break the limits (and nothing else ever), rows outside the
// region never move, a line end scrolls the region by exactly one row when it
// leaves its bottom row and changes nothing otherwise, the cursor keys and
// the beep change no cell, each clear blanks exactly its rows, and a print
// item does what its characters do one by one after the fit rule.
//
// The cursor keys can take the cursor from row 25 onto rows below the region
// (cursor up stops only at the region's top row), and a character is written
// wherever the cursor stands. So a row outside the region may change, but
// only as the row a character was written on: it never scrolls.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/fake_console_device.h"
#include "console/text_screen.h"
#include "textio/run_error.h"

#include "fuzz_support.h"

namespace {

using tallidex::Cell;
using tallidex::kScreenColumns;
using tallidex::kScreenRows;
using tallidex::TextScreen;

constexpr int kBadArgument = 5;
constexpr std::uint8_t kBlank = ' ';
constexpr std::array<std::uint8_t, 10> kControlCodes = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31};
constexpr std::uint8_t kBeep = 7;
constexpr std::uint8_t kCursorHome = 11;
constexpr std::uint8_t kFirstCursorKey = 28;

// A copy of the screen's cells, compared and copied a whole row at a time:
// a cell has no padding, so its bytes are its value.
using Grid = tallidex::ScreenCells;
static_assert(std::has_unique_object_representations_v<Cell>);

std::string_view gInput;
std::size_t gOperation = 0;

[[noreturn]] void fail(const char* what) {
  tallidex::fuzzing::abortWithBytes(
      "screen_model: " + std::string(what) + " at operation " + std::to_string(gOperation), "input",
      gInput);
}

Grid snapshot(const TextScreen& screen) { return screen.cells(); }

bool sameRow(const std::array<Cell, kScreenColumns>& one,
             const std::array<Cell, kScreenColumns>& other) {
  return std::memcmp(one.data(), other.data(), sizeof one) == 0;
}

bool sameGrid(const Grid& one, const Grid& other) {
  return std::memcmp(one.data(), other.data(), sizeof one) == 0;
}

Cell blankCell(const TextScreen& screen) {
  return {kBlank, static_cast<std::uint8_t>(screen.foreground()),
          static_cast<std::uint8_t>(screen.background() & 7)};
}

bool rowEquals(const Grid& grid, int row, const Grid& other, int otherRow) {
  return sameRow(grid[row - 1], other[otherRow - 1]);
}

bool rowIsBlank(const Grid& grid, int row, const Cell& blank) {
  for (const Cell& cell : grid[row - 1]) {
    if (!(cell == blank)) return false;
  }
  return true;
}

// The cursor and the region lie in the grid, and every cell holds a colour
// it can show. Only the rows that differ from `before` (which passed) are
// looked at cell by cell.
void checkInvariants(const TextScreen& screen, const Grid& before, const Grid& grid) {
  if (screen.regionTop() < 1 || screen.regionTop() > screen.regionBottom() ||
      screen.regionBottom() > kScreenRows) {
    fail("the scroll region left the grid");
  }
  if (screen.rawRow() < 1 || screen.rawRow() > kScreenRows || screen.rawColumn() < 1 ||
      screen.rawColumn() > kScreenColumns + 1) {
    fail("the cursor left the grid");
  }
  if (screen.cursorRow() < 1 || screen.cursorRow() > kScreenRows || screen.cursorColumn() < 1 ||
      screen.cursorColumn() > kScreenColumns) {
    fail("cursorRow or cursorColumn outside the grid");
  }
  for (std::size_t row = 0; row < grid.size(); ++row) {
    if (sameRow(before[row], grid[row])) continue;
    for (const Cell& cell : grid[row]) {
      if (cell.foreground > 31 || cell.background > 7) fail("a cell holds a colour it cannot show");
    }
  }
}

// Runs `operation`; error 5 must come exactly when `breaksLimits`.
bool run(bool breaksLimits, const std::function<void()>& operation) {
  try {
    operation();
  } catch (const tallidex::RunTimeFailure& failure) {
    if (failure.number() != kBadArgument) fail("a run-time error other than 5");
    if (!breaksLimits) fail("error 5 for arguments within the limits");
    return false;
  } catch (...) {
    fail("an exception other than a run-time failure");
  }
  if (breaksLimits) fail("no error 5 for arguments outside the limits");
  return true;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A value from `low` to `high`.
  int range(int low, int high) { return low + byte() % (high - low + 1); }
  std::string text(std::size_t length) {
    std::string result;
    while (result.size() < length && !empty()) result.push_back(static_cast<char>(byte()));
    return result;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Rows outside the region other than `except` (0: none) must not have changed.
void checkOutsideRows(const TextScreen& screen, const Grid& before, const Grid& after, int except) {
  for (int row = 1; row <= kScreenRows; ++row) {
    const bool inside = row >= screen.regionTop() && row <= screen.regionBottom();
    if (!inside && row != except && !rowEquals(before, row, after, row)) {
      fail("a row outside the region changed");
    }
  }
}

// A line end from `startRow`: the region scrolls when it leaves the bottom
// row (row 25 counts as the bottom row), otherwise no cell changes.
void checkLineEnd(const TextScreen& screen, const Grid& before, const Grid& after, int startRow) {
  const int top = screen.regionTop();
  const int bottom = screen.regionBottom();
  const bool scrolls = startRow == bottom || startRow == kScreenRows;
  if (!scrolls) {
    if (!sameGrid(before, after)) fail("a line end without scrolling changed a cell");
    if (screen.rawRow() != startRow + 1 || screen.rawColumn() != 1) fail("a line end went astray");
    return;
  }
  checkOutsideRows(screen, before, after, 0);
  for (int row = top; row < bottom; ++row) {
    if (!rowEquals(after, row, before, row + 1)) fail("the region did not scroll by one row");
  }
  if (!rowIsBlank(after, bottom, blankCell(screen))) fail("the new bottom row is not blank");
  if (screen.rawRow() != bottom || screen.rawColumn() != 1)
    fail("a scrolling line end went astray");
}

void checkClear(const TextScreen& screen, const Grid& before, const Grid& after, bool region,
                bool lastRow, bool all) {
  const Cell blank = blankCell(screen);
  for (int row = 1; row <= kScreenRows; ++row) {
    const bool inRegion = row >= screen.regionTop() && row <= screen.regionBottom();
    const bool cleared = all || (region && inRegion) || (lastRow && row == kScreenRows);
    if (cleared ? !rowIsBlank(after, row, blank) : !rowEquals(before, row, after, row)) {
      fail("a clear blanked the wrong rows");
    }
  }
  if (screen.rawRow() != screen.regionTop() || screen.rawColumn() != 1) {
    fail("a clear left the cursor elsewhere than the region's top");
  }
}

bool movesOnly(std::uint8_t code) {
  return code == kBeep || code == kCursorHome || (code >= kFirstCursorKey && code <= 31);
}

// One putChar of `code` that started on `startRow`: a line end scrolls or
// steps down, 12 clears the region, the cursor keys, the beep and the home
// code change no cell, and any other code writes on the row where the cursor
// then stands and on no other row outside the region.
void checkCharacter(const TextScreen& screen, const Grid& before, const Grid& after, int startRow,
                    std::uint8_t code) {
  if (code == 10 || code == 13) {
    checkLineEnd(screen, before, after, startRow);
  } else if (code == 12) {
    checkClear(screen, before, after, true, false, false);
  } else if (movesOnly(code)) {
    if (!sameGrid(after, before)) fail("a cursor key or the beep changed a cell");
  } else {
    checkOutsideRows(screen, before, after, screen.rawRow());
  }
}

// `text` as a print item on `screen`, the way the fit rule spells it: a line
// end when it does not fit the rest of the line (and the cursor is not in
// column 1), then each character on its own, each checked.
void writeCharacterByCharacter(TextScreen& screen, std::string_view text) {
  const int free = kScreenColumns - (screen.rawColumn() - 1);
  if (static_cast<int>(text.size()) > free && screen.rawColumn() != 1) {
    const Grid before = snapshot(screen);
    const int startRow = screen.rawRow();
    screen.newLine();
    checkLineEnd(screen, before, snapshot(screen), startRow);
  }
  for (const char c : text) {
    const Grid before = snapshot(screen);
    const int startRow = screen.rawRow();
    screen.putChar(static_cast<std::uint8_t>(c));
    checkCharacter(screen, before, snapshot(screen), startRow, static_cast<std::uint8_t>(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gInput = std::string_view(reinterpret_cast<const char*>(data), size);
  tallidex::FakeConsoleDevice device;
  TextScreen screen(device);
  Input input(data, size);
  for (gOperation = 0; !input.empty() && gOperation < 400; ++gOperation) {
    const Grid before = snapshot(screen);
    const int startRow = screen.rawRow();
    const int top = screen.regionTop();
    const int bottom = screen.regionBottom();
    switch (input.byte() % 16) {
      case 0: {
        const int foreground = input.range(-2, 33);
        const int background = input.range(-2, 17);
        const bool bad = foreground < 0 || foreground > 31 || background < 0 || background > 15;
        run(bad, [&] { screen.setColour(foreground, background); });
        if (!sameGrid(snapshot(screen), before)) fail("setColour changed a cell");
        break;
      }
      case 1: {
        const int row = input.range(-1, 27);
        const int column = input.range(-1, 82);
        const bool rowOk = (row >= top && row <= bottom) || row == kScreenRows;
        const bool bad = !rowOk || column < 1 || column > kScreenColumns;
        if (run(bad, [&] { screen.moveCursor(row, column); }) &&
            (screen.rawRow() != row || screen.rawColumn() != column)) {
          fail("moveCursor put the cursor elsewhere");
        }
        if (!sameGrid(snapshot(screen), before)) fail("moveCursor changed a cell");
        break;
      }
      case 2: {
        const int newTop = input.range(-1, 27);
        const int newBottom = input.range(-1, 27);
        const bool bad = newTop < 1 || newTop > newBottom || newBottom > kScreenRows;
        if (run(bad, [&] { screen.setScrollRegion(newTop, newBottom); }) &&
            (screen.regionTop() != newTop || screen.regionBottom() != newBottom ||
             screen.rawRow() != newTop || screen.rawColumn() != 1)) {
          fail("setScrollRegion set another region or cursor");
        }
        if (!sameGrid(snapshot(screen), before)) fail("setScrollRegion changed a cell");
        break;
      }
      case 3:
        run(false, [&] { screen.clearScreen(); });
        checkClear(screen, before, snapshot(screen), true, true, true);
        break;
      case 4:
        run(false, [&] { screen.clearRegionAndLastRow(); });
        checkClear(screen, before, snapshot(screen), true, true, false);
        break;
      case 5:
        run(false, [&] { screen.clearRegion(); });
        checkClear(screen, before, snapshot(screen), true, false, false);
        break;
      case 6:
      case 7:
      case 8: {
        const std::uint8_t code = input.byte();
        run(false, [&] { screen.putChar(code); });
        checkCharacter(screen, before, snapshot(screen), startRow, code);
        break;
      }
      case 9: {
        const std::uint8_t code = kControlCodes[input.byte() % kControlCodes.size()];
        run(false, [&] { screen.putChar(code); });
        checkCharacter(screen, before, snapshot(screen), startRow, code);
        break;
      }
      case 10:
      case 11:
        run(false, [&] { screen.newLine(); });
        checkLineEnd(screen, before, snapshot(screen), startRow);
        break;
      case 12:
      case 13: {
        const std::string text = input.text(input.byte() % 200);
        TextScreen oneByOne(screen);
        run(false, [&] { screen.writeItem(text); });
        writeCharacterByCharacter(oneByOne, text);
        if (!sameGrid(snapshot(oneByOne), snapshot(screen)) ||
            oneByOne.rawRow() != screen.rawRow() || oneByOne.rawColumn() != screen.rawColumn()) {
          fail("a print item differs from its characters written one by one");
        }
        break;
      }
      case 14: {
        const int frequency = input.range(0, 255) * 2;
        const float ticks = static_cast<float>(static_cast<std::int8_t>(input.byte())) / 4.0f;
        run(frequency < 37 || ticks < 0, [&] { screen.playTone(frequency, ticks); });
        break;
      }
      default: {
        const std::uint8_t code = input.byte();
        if (code & 1) {
          device.typeExtended(code >> 1);
        } else {
          device.typeKey(code >> 1);
        }
        const std::string key = (code & 2) ? screen.waitKey() : screen.pollKey();
        if (key.empty() || key.size() > 2) fail("a typed key came back in no key form");
        break;
      }
    }
    checkInvariants(screen, before, snapshot(screen));
  }
  return 0;
}
