// SPDX-License-Identifier: MIT
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tallidex {
namespace {

TEST(Cp437Test, EveryCodeHasItsOwnGlyphAndComesBackFromIt) {
  std::set<char32_t> glyphs;
  // Code 0 stays out because it shares the blank with 32 and would fail the uniqueness check. The
  // int counter matters too: an 8-bit one would wrap from 255 to 0 and never reach 256.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t glyph = glyphOf(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(glyphs.insert(glyph).second) << "shared glyph";
    EXPECT_EQ(codeOfGlyph(glyph), code);
  }
  // Code 0 shows as a blank, which reads back as 32.
  EXPECT_EQ(glyphOf(0), U' ');
  EXPECT_EQ(codeOfGlyph(U' '), 32);
  EXPECT_EQ(codeOfGlyph(U'\u20AC'), std::nullopt);
}

// The round trip would still pass if two glyphs were swapped in both directions, so literal values
// are needed here.
TEST(Cp437Test, TheGlyphsTheProgramDraws) {
  struct Case {
    int code;
    char32_t glyph;
  };
  constexpr Case kCases[] = {
      {186, U'\u2551'}, {187, U'\u2557'}, {188, U'\u255D'}, {200, U'\u255A'},
      {201, U'\u2554'}, {205, U'\u2550'}, {250, U'\u00B7'}, {254, U'\u25A0'},
      {1, U'\u263A'},   {29, U'\u2194'},  {127, U'\u2302'}, {128, U'\u00C7'},
      {225, U'\u00DF'}, {249, U'\u2219'}, {255, U'\u00A0'}, {65, U'A'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(glyphOf(static_cast<std::uint8_t>(c.code)), c.glyph);
  }
}

TEST(Cp437Test, Utf8OfEachLength) {
  std::string out;
  appendUtf8(out, U'A');
  appendUtf8(out, U'\u00E9');
  appendUtf8(out, U'\u2554');
  appendUtf8(out, U'\U0001F600');
  // One to four bytes in turn: U+00E9 splits into 00011 and 101001, giving C3 A9. The calls share
  // one string, so this also shows that each appends and keeps what was there.
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

TEST(Cp437Test, AsciiStandInsAreAsciiAndKeepTheFrameReadable) {
  struct Case {
    int code;
    char standIn;
  };
  constexpr Case kCases[] = {
      {205, '='}, {186, '|'}, {187, '+'}, {188, '+'}, {200, '+'}, {201, '+'}, {250, '.'},
      {254, '#'}, {0, ' '},   {255, ' '}, {32, ' '},  {65, 'A'},  {126, '~'}, {127, '?'},
      {1, '?'},   {31, '?'},  {128, '?'}, {179, '?'}, {249, '?'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(asciiStandIn(static_cast<std::uint8_t>(c.code)), c.standIn);
  }
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char standIn = asciiStandIn(static_cast<std::uint8_t>(code));
    EXPECT_GE(standIn, ' ');
    EXPECT_LE(standIn, '~');
    // Printable ASCII stands for itself.
    if (code >= 32 && code <= 126) {
      EXPECT_EQ(standIn, code);
    }
  }
}

TEST(Cp437Test, GlyphTextInEitherSet) {
  // The hex escape FE ends at the x, which is no hex digit, so the x is a character of its own.
  const std::string frame = "\xC9\xCD\xBB\xBA\xFA\xFEx\r\n";
  EXPECT_EQ(glyphText(frame, GlyphSet::kAscii), "+=+|.#x??");
  EXPECT_EQ(glyphText(frame, GlyphSet::kUtf8), "\u2554\u2550\u2557\u2551\u00B7\u25A0x\u266A\u25D9");
}

TEST(Cp437Test, OnlyAUtf8CodesetGetsUtf8) {
  struct Case {
    const char* codeset;
    GlyphSet want;
  };
  constexpr Case kCases[] = {
      {"UTF-8", GlyphSet::kUtf8},           {"utf8", GlyphSet::kUtf8},
      {"ANSI_X3.4-1968", GlyphSet::kAscii}, {"ISO-8859-1", GlyphSet::kAscii},
      {"ISO-8859-15", GlyphSet::kAscii},    {"", GlyphSet::kAscii},
      {"UTF-16", GlyphSet::kAscii},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(glyphSetOfCodeset(c.codeset), c.want);
  }
}

}  // namespace
}  // namespace tallidex
