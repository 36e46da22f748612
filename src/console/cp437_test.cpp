#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace tallidex {
namespace {

TEST(Cp437Test, EveryCodeHasItsOwnGlyphAndComesBackFromIt) {
  std::set<char32_t> glyphs;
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
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tallidex
