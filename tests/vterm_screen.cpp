// SPDX-License-Identifier: MIT
#include "vterm_screen.h"

#include <vterm.h>

#include <array>

#include "console/cp437.h"

namespace tallidex {
namespace {

// ANSI colour order to the screen's (red and blue bits swapped); its own inverse.
constexpr std::array<int, 8> kColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Gives -1 for the terminal's default and -2 for a colour outside the 16, either RGB or an index
// above 15. Otherwise the low three bits are reordered and the bright bit is kept: index 9 gives 4
// | 8 = 12.
int screenColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  const int index = colour.indexed.idx;
  if (index > 15) return -2;
  return kColourOfAnsi[index & 7] | (index & 8);
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns, bool boldIsBright)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vterm_, 1);
  if (boldIsBright) vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 1);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer and does not copy the table. All instances share it;
  // `this`, passed along as user data, tells the callbacks which one to update.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      return onTermProp(static_cast<int>(prop), value, self);
    };
    callbacks.bell = onBell;
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vterm_); }

// `value` is a VTermValue behind a void pointer, so the header needs no vterm.h. Other properties
// are accepted but not stored.
int VtermScreen::onTermProp(int prop, void* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<VtermScreen*>(self)->cursorVisible_ = static_cast<VTermValue*>(value)->boolean;
  }
  return 1;
}

int VtermScreen::onBell(void* self) {
  ++static_cast<VtermScreen*>(self)->bells_;
  return 1;
}

void VtermScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

TerminalCell VtermScreen::cell(int row, int column) const {
  VTermScreenCell raw{};
  // libvterm counts rows and columns from 0.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  TerminalCell cell;
  cell.glyph = raw.chars[0];
  // A cell never written gets the code of a blank, while its glyph stays 0 so that callers can
  // tell the two apart.
  cell.code = codeOfGlyph(cell.glyph == 0 ? U' ' : cell.glyph);
  cell.foreground = screenColour(raw.fg, true);
  cell.background = screenColour(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  cell.width = raw.width;
  return cell;
}

std::string VtermScreen::rowText(int row) const {
  std::string text;
  // Length in bytes up to the end of the last glyph that is not blank. The final resize cuts
  // there, so "a b  " becomes "a b" with its inner blank kept.
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t glyph = cell(row, column).glyph;
    appendUtf8(text, glyph == 0 ? U' ' : glyph);
    if (glyph != 0 && glyph != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

// Returns the topmost match. Each row is searched by itself without its trailing blanks, so text
// that wraps onto the next row, or a search text ending in such blanks, is not found.
int VtermScreen::rowOf(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (rowText(row).find(utf8) != std::string::npos) return row;
  }
  return 0;
}

bool VtermScreen::contains(std::string_view utf8) const { return rowOf(utf8) != 0; }

// Asked from libvterm's state at each call, with 1 added to its count from 0.
int VtermScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

int VtermScreen::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

}  // namespace tallidex
