// Code page 437: the glyph of every character code, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallidex {

// The Unicode glyph that shows `code` on the screen. Code 0 shows as a blank,
// codes 1 to 31 and 127 as their picture glyphs, 255 as a no-break space.
char32_t glyphOf(std::uint8_t code);

// The code whose glyph is `glyph`; none for a code point that code page 437
// cannot show. The blank gives 32 (code 0 shares its glyph).
std::optional<std::uint8_t> codeOfGlyph(char32_t glyph);

// Appends `glyph` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t glyph);

}  // namespace tallidex
