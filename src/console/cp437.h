// SPDX-License-Identifier: MIT
// Code page 437: the glyph of every character code, and back; and the ASCII
// stand-in that shows a code where the locale's character set is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallidex {

// The Unicode glyph that shows `code` on the screen. Code 0 shows as a blank,
// codes 1 to 31 and 127 as their picture glyphs, 255 as a no-break space.
char32_t glyphOf(std::uint8_t code);

// The code whose glyph is `glyph`; none for a code point that code page 437
// cannot show. The blank gives 32 (code 0 shares its glyph).
std::optional<std::uint8_t> codeOfGlyph(char32_t glyph);

// Appends `glyph` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t glyph);

// How a terminal is sent glyphs: in UTF-8, or as plain ASCII stand-ins.
enum class GlyphSet { kUtf8, kAscii };

// The ASCII character that stands in for `code` on a terminal that cannot
// take UTF-8: the code itself from 32 to 126; `=` for the double rule, `|`
// for the double side, `+` for the double corners, `.` for the middle dot,
// `#` for the square, a blank for codes 0 and 255 (blank glyphs); `?` for
// every other code (the glyphs above 127, and the pictures of 1 to 31 and 127).
char asciiStandIn(std::uint8_t code);

// Appends the glyph of `code` to `out` as `glyphs` says: UTF-8, or the stand-in.
void appendGlyph(std::string& out, std::uint8_t code, GlyphSet glyphs);

// The glyphs of every code in `codes` (control codes included: each shows as
// its picture), for text to be shown on a terminal.
std::string glyphText(std::string_view codes, GlyphSet glyphs);

// UTF-8 for the character set "UTF-8" (as nl_langinfo(CODESET) names it, in
// any case, with or without the dash), ASCII stand-ins for any other.
GlyphSet glyphSetOfCodeset(std::string_view codeset);

// The glyph set of this process's locale: the character set of LC_CTYPE as
// the environment gives it (LC_ALL, LC_CTYPE, LANG). The process's own
// locale is not changed.
GlyphSet glyphSetOfThisLocale();

}  // namespace tallidex
