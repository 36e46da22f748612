// SPDX-License-Identifier: MIT
// A terminal emulator in memory (libvterm) that shows what bytes sent to a
// terminal would put on the screen, read back in the program's own terms:
// code page 437 codes and the 16 screen colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace tallidex {

struct TerminalCell {
  char32_t glyph = 0;       // 0 for a cell never written
  std::optional<int> code;  // code page 437 code of the glyph (32 for a blank)
  int foreground = -1;      // screen colour 0 to 15; -1 the terminal's default
  int background = -1;      // screen colour 0 to 7; -1 the terminal's default
  bool bold = false;
  bool reverse = false;
  int width = 1;
};

class VtermScreen {
 public:
  // `boldIsBright`: bold with a foreground of 30 to 37 shows the bright
  // colour, as the terminals of BBS callers show it.
  VtermScreen(int rows, int columns, bool boldIsBright = false);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Rows and columns count from 1.
  TerminalCell cell(int row, int column) const;
  // The row's glyphs in UTF-8, trailing blanks dropped.
  std::string rowText(int row) const;
  // True when some row holds `utf8`.
  bool contains(std::string_view utf8) const;
  // The row (from 1) that holds `utf8`, 0 when none does.
  int rowOf(std::string_view utf8) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }

 private:
  static int onTermProp(int prop, void* value, void* self);
  static int onBell(void* self);

  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  int bells_ = 0;
};

}  // namespace tallidex
