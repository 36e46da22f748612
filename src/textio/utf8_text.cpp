// SPDX-License-Identifier: MIT
#include "textio/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace tallidex {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// How far the bytes from `at` go towards one character: `length` bytes
// that make a whole character when `complete`, else the maximal part that
// could begin one (at least 1 byte).
struct Character {
  std::size_t length;
  bool complete;
};

Character characterAt(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  // The range of the second byte narrows for the leads where the shortest
  // form, the surrogates or the end of Unicode are at stake.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter than three bytes
    if (lead == 0xED) high = 0x9F;  // the surrogates D800 to DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shorter than four bytes
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {1, false};  // a continuation byte, C0, C1 or F5 to FF
  }
  std::size_t taken = 1;
  for (; taken < length; ++taken) {
    if (at + taken >= bytes.size()) return {taken, false};
    const auto c = static_cast<unsigned char>(bytes[at + taken]);
    const bool fits = taken == 1 ? (c >= low && c <= high) : isContinuation(c);
    if (!fits) return {taken, false};
  }
  return {length, true};
}

}  // namespace

std::size_t utf8CharacterLength(std::string_view bytes, std::size_t at) {
  const Character character = characterAt(bytes, at);
  return character.complete ? character.length : 0;
}

std::size_t firstNonUtf8Byte(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Eight ASCII bytes at a time, where most of these files' text lies.
    for (std::uint64_t word = 0; bytes.size() - at >= sizeof word; at += sizeof word) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & kHighBits) != 0) break;
    }
    if (at == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8CharacterLength(bytes, at);
    if (length == 0) return at;
    at += length;
  }
  return bytes.size();
}

std::string withReplacementCharacters(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Character character = characterAt(bytes, at);
    if (character.complete) {
      out.append(bytes.substr(at, character.length));
    } else {
      out.append(kReplacementCharacter);
    }
    at += character.length;
  }
  return out;
}

}  // namespace tallidex
