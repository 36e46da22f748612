// SPDX-License-Identifier: MIT
#include "textio/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tallidex {
namespace {

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", static_cast<unsigned char>(c));
    out += text;
  }
  return out;
}

// Each case: the bytes, where the first ill-formed byte lies (npos: none),
// and the text with replacements ("?" standing for U+FFFD).
TEST(Utf8Text, FindsAndReplacesIllFormedParts) {
  constexpr std::size_t kNone = std::string_view::npos;
  constexpr struct {
    std::string_view bytes;
    std::size_t firstBad;
    std::string_view replaced;
  } kCases[] = {
      {"", kNone, ""},
      {"plain ASCII", kNone, "plain ASCII"},
      {std::string_view("\0x", 2), kNone, std::string_view("\0x", 2)},
      {"\xC3\xA9t\xC3\xA9", kNone, "\xC3\xA9t\xC3\xA9"},  // two-byte
      {"\xE2\x82\xAC", kNone, "\xE2\x82\xAC"},            // euro sign
      {"\xF0\x9F\x98\x80", kNone, "\xF0\x9F\x98\x80"},    // beyond the BMP
      {"\xF4\x8F\xBF\xBF", kNone, "\xF4\x8F\xBF\xBF"},    // U+10FFFF
      {"\xED\x9F\xBF", kNone, "\xED\x9F\xBF"},            // U+D7FF
      {"a\x80z", 1, "a?z"},                               // lone continuation
      {"\xC0\xAF", 0, "??"},                              // overlong "/"
      {"\xC1\xBF", 0, "??"},
      {"\xE0\x80\xAF", 0, "???"},       // overlong, 3 bytes
      {"\xF0\x80\x80\xAF", 0, "????"},  // overlong, 4 bytes
      {"\xED\xA0\x80", 0, "???"},       // surrogate D800
      {"\xF4\x90\x80\x80", 0, "????"},  // beyond U+10FFFF
      {"\xF5\x80", 0, "??"},
      {"\xFF\xFE", 0, "??"},   // a UTF-16 mark
      {"x\xE2\x82", 1, "x?"},  // cut short at the end
      {"\xE2\x82x", 0, "?x"},  // cut short in the middle
      {"\xF0\x9F\x98"
       "a\xC3\xA9",
       0, "?a\xC3\xA9"},
      {"\xC3\xA9\xC3", 2, "\xC3\xA9?"},
      {"\xE9t\xE9", 0, "?t?"},  // code page 1252
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(hex(c.bytes));
    const std::size_t want = c.firstBad == kNone ? c.bytes.size() : c.firstBad;
    EXPECT_EQ(firstNonUtf8Byte(c.bytes), want);
    std::string replaced;
    for (const char r : c.replaced) {
      if (r == '?') {
        replaced += kReplacementCharacter;
      } else {
        replaced.push_back(r);
      }
    }
    EXPECT_EQ(hex(withReplacementCharacters(c.bytes)), hex(replaced));
    EXPECT_EQ(firstNonUtf8Byte(withReplacementCharacters(c.bytes)), replaced.size());
  }
}

// Long ASCII runs are passed over eight bytes at a time: an ill-formed
// byte, or a character cut short by the end, is found wherever it falls
// in or across those eight, and a whole character across them is kept.
TEST(Utf8Text, FindsTheFirstIllFormedByteAtEveryOffset) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    SCOPED_TRACE(offset);
    std::string text(20, 'a');
    text[offset] = '\xFF';
    EXPECT_EQ(firstNonUtf8Byte(text), offset);
    text = std::string(offset, 'a') + "\xE2\x82\xAC" + std::string(19 - offset, 'b');
    EXPECT_EQ(firstNonUtf8Byte(text), text.size());
    text = std::string(offset, 'a') + "\xE2\x82";
    EXPECT_EQ(firstNonUtf8Byte(text), offset);
  }
}

// Every two-byte sequence: the decoder's verdict equals the code point rule.
TEST(Utf8Text, TwoByteSequencesFollowTheCodePointRule) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int next = 0x00; next <= 0xFF; ++next) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(next)};
      const bool continuation = (next & 0xC0) == 0x80;
      const bool wellFormed = lead >= 0xC2 && lead <= 0xDF && continuation;
      SCOPED_TRACE(hex(bytes));
      EXPECT_EQ(utf8CharacterLength(bytes, 0), wellFormed ? 2u : 0u);
    }
  }
}

}  // namespace
}  // namespace tallidex
