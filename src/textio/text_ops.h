// SPDX-License-Identifier: MIT
// The text operations the program uses, with their exact limits.
//
// Texts are 8-bit code page 437 strings of at most 32767 characters that
// compare byte by byte as unsigned values. Arguments outside an operation's
// limits stop the program with run-time error 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallidex {

inline constexpr std::size_t kMaxTextLength = 32767;

// Negative, zero or positive as a comes before, equals or follows b.
int compareTexts(std::string_view a, std::string_view b);
// Position (from 1) of the first b in a, or 0.
int searchText(std::string_view a, std::string_view b);
std::string leftPart(std::string_view s, int count);
std::string rightPart(std::string_view s, int count);
std::string middlePart(std::string_view s, int start, int count);
std::string character(int code);
std::string blanks(int count);
std::string fillWithCode(int count, int code);
std::string fillWithText(int count, std::string_view text);
std::string joinTexts(std::string_view a, std::string_view b);
// Letters a to z become A to Z; every other byte stays.
std::string upperCase(std::string_view s);

// The command tail: what follows the program's name, leading blanks
// skipped, up to a CR or the end, upper-cased. `arguments` are the host's
// arguments after the program's name, joined as the command line held them.
std::string commandTail(int argc, const char* const* argv);

}  // namespace tallidex
