// SPDX-License-Identifier: MIT
// Numbers read from text, and floating values taken to integers.
//
// List files come from outside the program, so these read any bytes: a text
// that holds no number reads as 0. Failures are run-time errors 6 (overflow)
// and 13 (a type mark the number does not satisfy).
#pragma once

#include <cstdint>
#include <string_view>

namespace tallidex {

// Reads the number at the start of `text`: leading blanks, tabs and line
// feeds skipped; decimal with blanks ignored inside, a point and an exponent
// (E or D); or a radix number (&H hexadecimal, &O or & octal). Reading stops
// at the first character that cannot continue the number. Error 6 at or
// beyond the double range (or a radix number past 64 bits), 13 for a "%" or
// "&" type mark the number does not satisfy.
double textToNumber(std::string_view text);

// A numeric field's text, converted with ties to even. Error 6 out of range.
std::int16_t fieldToInt16(std::string_view text);
std::int32_t fieldToInt32(std::string_view text);
// An integer text (sign and digits only) is read exactly in 64 bits.
std::int64_t fieldToInt64(std::string_view text);

// The nearest integer, ties to even. Error 6 out of range.
std::int16_t roundToInt16(double value);
std::int32_t roundToInt32(double value);

}  // namespace tallidex
