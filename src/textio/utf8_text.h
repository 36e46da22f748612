// SPDX-License-Identifier: MIT
// UTF-8 as the files beside the program's own hold it: the names file, the
// run history and the JSON report. Well-formed means the Unicode standard's
// form: no overlong sequence, no surrogate, nothing beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallidex {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The number of bytes from `at` that form one well-formed character, or 0
// when the bytes there do not begin one. REQUIRES: at < bytes.size().
std::size_t utf8CharacterLength(std::string_view bytes, std::size_t at);

// The position of the first byte that is not part of a well-formed
// character, or bytes.size() when all of `bytes` is UTF-8.
std::size_t firstNonUtf8Byte(std::string_view bytes);

// `bytes` with each ill-formed part replaced by U+FFFD: one replacement for
// each maximal part that could begin a character, as the Unicode standard
// recommends (so "\xE2\x82" gives one U+FFFD and "\xFF\xFF" two).
std::string withReplacementCharacters(std::string_view bytes);

}  // namespace tallidex
