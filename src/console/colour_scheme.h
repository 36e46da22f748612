// SPDX-License-Identifier: MIT
// The display classification and the two palettes chosen from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallidex {

// The five colours the program's screens set (numbers of the 16-colour palette).
struct ColourScheme {
  std::int16_t background = 0;
  std::int16_t normal = 7;
  std::int16_t highlight = 15;
  std::int16_t alert = 15;
  std::int16_t bright = 15;
  friend bool operator==(const ColourScheme&, const ColourScheme&) = default;
};

// The classification codes this program gives on a terminal.
inline constexpr int kColourDisplay = 9;       // a colour display
inline constexpr int kMonochromeDisplay = 10;  // a display without colours

// True for the even codes, which select the monochrome palette.
bool isMonochrome(int displayCode);

// The monochrome palette for an even code, the colour palette for an odd one.
ColourScheme chooseColourScheme(int displayCode);

// The classification of a terminal: colour when its terminfo entry gives 8
// or more colours; monochrome with fewer, with `term` unset, empty or
// "dumb", or when NO_COLOR is set (to any text but the empty one). `colours` is the terminfo count
// (negative when there is no entry).
int classifyTerminal(std::optional<std::string_view> term, bool noColourSet, int colours);

// The colour count of terminfo entry `term`: negative when there is none.
int terminfoColours(const char* term);

// VIDTYPE on this host: classifyTerminal from TERM, NO_COLOR and terminfo.
int classifyThisTerminal();

// True when NO_COLOR is set to any text but the empty one: then no colour
// code goes to the terminal.
bool noColourAsked();

}  // namespace tallidex
