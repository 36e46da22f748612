// SPDX-License-Identifier: MIT
#include "textio/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "textio/error_of.h"

namespace tallidex {
namespace {

// The views point at string literals, which have static storage, so the tables can be constexpr.
struct NumberCase {
  std::string_view text;
  double want;
};

// Without a type mark the width of a radix number decides its sign: "&HFFFF" fills 16 bits and
// reads as -1, "&H10000" needs more and reads as 65536, and a trailing "&" makes "&HFFFF&" 65535.
// An exponent letter without digits adds nothing, so "1E+" is 1.
constexpr NumberCase kNumberCases[] = {
    {"   123456", 123456},
    {"1,234,567", 1},
    {" 12 34", 1234},
    {"- 5", -5},
    {".5", 0.5},
    {"12-05-90", 12},
    {"1.2.3", 1.2},
    {"1E3", 1000},
    {"1e3", 1000},
    {"2.5D-1", 0.25},
    {"2.5d-1", 0.25},
    {"1E", 1},
    {"1E+", 1},
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {"E5", 0},
    {"-", 0},
    {".", 0},
    {"-.E7", 0},
    {"\t\n 42", 42},
    {"+7", 7},
    {"1 E 3", 1000},
    {"4\r2", 42},
    {"  -0", 0},
    {"0E999", 0},
    {"0.000125", 0.000125},
    {"0.1", 0.1},
    {"123.", 123},
    {"1E-400", 0},
    {"5 %", 5},
    {"123%", 123},
    {"-32768%", -32768},
    {"2147483647&", 2147483647},
    {"-2147483648&", -2147483648.0},
    {"1.5#", 1.5},
    {"1.5!", 1.5},
    {"99999999", 99999999},
    {"123456789", 123456789},
    {"1.7976931348623156E308", 1.7976931348623156E308},
    {"&H10", 16},
    {"&h1f", 31},
    {"&17", 15},
    {"&O17", 15},
    {"&o17", 15},
    {"&O777", 511},
    {"&H7FFF", 32767},
    {"&H8000", -32768},
    {"&HFFFF", -1},
    {"&HFFFF&", 65535},
    {"&HFFFF%", -1},
    {"&H10000", 65536},
    {"&H", 0},
    {"&H 10", 0},
    {"&", 0},
    {"&8", 0},
    {"&H1G", 1},
    {"  &H10", 16},
    {"&HFFFF#", -1},
};

TEST(TextToNumber, ReadsTheTableOfTexts) {
  for (const NumberCase& c : kNumberCases) {
    // Every row fails at the same source line, so the trace is what tells which text was wrong.
    SCOPED_TRACE(std::string(c.text));
    // Compares for exact equality, with no tolerance. A result of -0.0 for "  -0" would pass too,
    // as it equals 0.
    EXPECT_EQ(textToNumber(c.text), c.want);
  }
}

struct FailureCase {
  std::string_view text;
  int error;
};

// A "%" or "&" after an exponent gives 13 even where the value would fit: "1E2%" is 100 and fails,
// while "123%" reads. 1.7976931348623157E308 is the largest finite double and already fails; the
// largest entry in kNumberCases ends in 6 instead of 7.
constexpr FailureCase kFailureCases[] = {
    {"40000%", 13},
    {"32768%", 13},
    {"1.5%", 13},
    {"1E2%", 13},
    {"1.5&", 13},
    {"1E0&", 13},
    {"2147483648&", 13},
    {"3000000000&", 13},
    {"&H10000%", 13},
    {"1E999", 6},
    {"-1E999", 6},
    {"9E99999999999", 6},
    {"1.7976931348623157E308", 6},
    {"2E308", 6},
};

TEST(TextToNumber, FailsOnTheTableOfTexts) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(errorOf([&] { textToNumber(c.text); }), c.error);
  }
}

// The expected literals are rounded by the compiler, so exact equality requires the reader to
// reach the same double, down to the subnormal range.
TEST(TextToNumber, ConvertsDecimalsToTheNearestDouble) {
  EXPECT_EQ(textToNumber("3.14159265358979"), 3.14159265358979);
  EXPECT_EQ(textToNumber("123456.789E-3"), 123.456789);
  EXPECT_EQ(textToNumber("6.02214076E23"), 6.02214076E23);
  EXPECT_EQ(textToNumber("4.9E-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(textToNumber("2.2250738585072014E-308"), std::numeric_limits<double>::min());
  // Leading zeros do not count among the 18 significant digits.
  EXPECT_EQ(textToNumber("0.000000000000000000001"), 1E-21);
  EXPECT_EQ(textToNumber("000000000000000000000000000042"), 42);
}

TEST(TextToNumber, UsesOnlyEighteenSignificantDigits) {
  // The 19th digit and beyond are dropped, but still move the point.
  EXPECT_EQ(textToNumber("1.000000000000000049999"), textToNumber("1.00000000000000004"));
  // The first 18 digits are kept and the five 9s after them are cut, not rounded, but still count
  // as places: 123456789012345678 times 10^5.
  EXPECT_EQ(textToNumber("12345678901234567899999"), 1.23456789012345678E22);
  EXPECT_EQ(textToNumber("0.0000123456789012345678999"), 1.23456789012345678E-5);
}

TEST(TextToNumber, ReadsNoFurtherThanTheText) {
  const std::string backing = "12345";
  // A string_view carries no terminator. The bytes "45" lie right behind this view, so a reader
  // that looked for a zero byte would return 12345.
  EXPECT_EQ(textToNumber(std::string_view(backing).substr(0, 3)), 123);
  EXPECT_EQ(textToNumber(std::string_view("&H1F", 3)), 1);
  // Reading one character too far would meet the "&" and fail with 13.
  EXPECT_EQ(textToNumber(std::string_view("1.5&", 3)), 1.5);
}

TEST(TextToNumber, ReadsAnyByteBetweenDigits) {
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    std::string text = "1";
    text += static_cast<char>(b);
    text += "9";
    // Zero matches none of the accepted results, so a call that fails before assigning is caught
    // below as well.
    double value = 0;
    EXPECT_EQ(errorOf([&] { value = textToNumber(text); }), 0) << "byte " << b;
    const bool digit = b >= '0' && b <= '9';
    // A digit d in the middle gives 100 + 10d + 9, so '4' gives 149. Any other byte may end the
    // number (1), be skipped (19), act as the point (1.9) or start an exponent (1E9).
    EXPECT_TRUE(digit ? value == 109 + (b - '0') * 10
                      : value == 1 || value == 19 || value == 1.9 || value == 1E9)
        << "byte " << b;
  }
}

TEST(RoundToInt, TiesGoToTheEvenNeighbour) {
  // Every expected value fits 16 bits, so one table serves both functions.
  constexpr struct {
    double value;
    int want;
  } kCases[] = {{27.5, 28},  {26.5, 26},         {2.5, 2},         {3.5, 4}, {-2.5, -2},
                {0.5, 0},    {-0.5, 0},          {0.4, 0},         {0.6, 1}, {-1.5, -2},
                {1.4999, 1}, {-32768.5, -32768}, {32766.5, 32766}, {-0.0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(roundToInt16(c.value), c.want);
    EXPECT_EQ(roundToInt32(c.value), c.want);
  }
  EXPECT_EQ(roundToInt32(2147483646.5), 2147483646);
  // The range applies to the rounded value: this input lies below the minimum, but its tie goes to
  // the even -2147483648, which fits.
  EXPECT_EQ(roundToInt32(-2147483648.5), -2147483648);
}

TEST(RoundToInt, FailsOutsideTheTarget) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // 32767.5 is a tie whose even neighbour, 32768, is out of range. NaN compares false with every
  // bound, so a check of the form "below minimum or above maximum" would let it through.
  for (double v : {32767.5, 32768.0, -32769.0, -32768.6, 1E10, kInfinity, -kInfinity, kNan}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(errorOf([&] { roundToInt16(v); }), 6);
  }
  for (double v : {2147483647.5, 2147483648.0, -2147483649.0, 1E10, kInfinity, kNan}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(errorOf([&] { roundToInt32(v); }), 6);
  }
  // Above the maximum before rounding, yet accepted because it rounds down to 32767.
  EXPECT_EQ(roundToInt16(32767.4), 32767);
  EXPECT_EQ(roundToInt32(2147483647.4), 2147483647);
}

TEST(RoundToInt, ListSizesAndCentringOffsets) {
  EXPECT_EQ(roundToInt32(textToNumber("      2.5")), 2);
  EXPECT_EQ(roundToInt32(textToNumber("      3.5")), 4);
  EXPECT_EQ(roundToInt32(textToNumber("      0.4")), 0);
  EXPECT_EQ(roundToInt32(textToNumber("999999999")), 999999999);
  // 3E9 is a valid double, so the reading succeeds and error 6 comes from the rounding step.
  EXPECT_EQ(errorOf([] { roundToInt32(textToNumber("      3E9")); }), 6);
  EXPECT_EQ(errorOf([] { roundToInt32(textToNumber("     9E99")); }), 6);
  // The 76.0 keeps the division in floating point: 55 / 2 is 27.5 and goes to 28, and 53 / 2 below
  // is 26.5 and goes to 26. Integer division would give 27 for the first.
  EXPECT_EQ(roundToInt16((76.0 - 21) / 2), 28);
  EXPECT_EQ(roundToInt16((76.0 - 23) / 2), 26);
}

TEST(FieldToInt, SixteenAndThirtyTwoBits) {
  EXPECT_EQ(fieldToInt16("1.5"), 2);
  EXPECT_EQ(fieldToInt16("2.5"), 2);
  EXPECT_EQ(fieldToInt16("abc"), 0);
  EXPECT_EQ(fieldToInt16(""), 0);
  EXPECT_EQ(fieldToInt16("&HFFFF"), -1);
  EXPECT_EQ(fieldToInt16("-32768"), -32768);
  EXPECT_EQ(fieldToInt16("41"), 41);
  EXPECT_EQ(fieldToInt32("1234567"), 1234567);
  EXPECT_EQ(fieldToInt32("-2147483648"), -2147483648);
  EXPECT_EQ(fieldToInt32("2147483647"), 2147483647);
  EXPECT_EQ(fieldToInt32("&HFFFF&"), 65535);

  EXPECT_EQ(errorOf([] { fieldToInt16("40000"); }), 6);
  EXPECT_EQ(errorOf([] { fieldToInt16("32767.5"); }), 6);
  // The "&" mark makes this 65535, which exceeds 16 bits, whereas "&HFFFF" above is already -1 and
  // fits.
  EXPECT_EQ(errorOf([] { fieldToInt16("&HFFFF&"); }), 6);
  EXPECT_EQ(errorOf([] { fieldToInt32("2147483648"); }), 6);
  EXPECT_EQ(errorOf([] { fieldToInt32("9999999999"); }), 6);
  EXPECT_EQ(errorOf([] { fieldToInt32("99999999999999999999999"); }), 6);
  // The type marks are tested before the range.
  EXPECT_EQ(errorOf([] { fieldToInt16("40000%"); }), 13);
  EXPECT_EQ(errorOf([] { fieldToInt32("1.5&"); }), 13);
}

// Texts with a point, an exponent or a radix prefix are not plain integers, yet they must still
// convert with ties to even, so the table mixes both kinds.
TEST(FieldToInt, SixtyFourBitsReadsIntegerTextsExactly) {
  constexpr struct {
    std::string_view text;
    std::int64_t want;
  } kCases[] = {
      {" 17", 17},
      {"-5", -5},
      {"2999999997", 2999999997},
      {"9007199254740993", 9007199254740993},  // 2^53 + 1: a double would lose the 1
      {"123456789012345678", 123456789012345678},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"0000000000000000000000000000012", 12},
      {"1.5", 2},
      {"2.5", 2},
      {"-2.5", -2},
      {"1E18", 1000000000000000000},
      {"abc", 0},
      {"&HFFFF", -1},
      {"&HFFFF&", 65535},
      {"&H7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(fieldToInt64(c.text), c.want);
  }
}

TEST(FieldToInt, SixtyFourBitsFailsBeyondTheRange) {
  // The first two texts lie one past each end of the range. "&H8000000000000000" fails although it
  // has 64 bits: it does not wrap to a negative value as "&H8000" does at 16 bits.
  for (std::string_view text :
       {"9223372036854775808", "-9223372036854775809", "99999999999999999999", "9.3E18", "-1E19",
        "1E999", "&H8000000000000000", "&H10000000000000000"}) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(errorOf([&] { fieldToInt64(text); }), 6);
  }
}

}  // namespace
}  // namespace tallidex
