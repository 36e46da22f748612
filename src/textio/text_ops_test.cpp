// SPDX-License-Identifier: MIT
#include "textio/text_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "textio/error_of.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// Checks each text operation against exact results, including the edges of its argument range. The
// comparison, search and command tail tests loop over tables of cases and trace the current one,
// so a failure names its inputs or expected text. Failing calls run inside errorOf, whose result
// is compared with the error number below; it is a plain number here, so a changed value in the
// RunError enumeration would be noticed.
constexpr int kBadArgument = 5;

// The results are compared with exactly -1, 0 or 1, which is stricter than the sign alone. The
// texts holding a byte 0 are given with their length, since a view made from the bare literal
// would end at that byte and the two would be equal.
TEST(CompareTexts, ByteByByteAsUnsignedValues) {
  constexpr struct {
    std::string_view a, b;
    int want;
  } kCases[] = {
      {"", "", 0},          {"", " ", -1},
      {"AB", "ABC", -1},    {"ABC", "AB", 1},
      {"ABC", "ABC", 0},    {"ABD", "ABC", 1},
      {"\x64", "\xC8", -1},  // 100 before 200
      {"\xC8", "\x64", 1},  {"\xFF", "\x01\x02", 1},
      {"a", "B", 1},        {std::string_view("A\0B", 3), std::string_view("A\0C", 3), -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(compareTexts(c.a, c.b), c.want);
  }
}

// An empty b is found at 1 in a text that has characters but at 0 in an empty one, so both cases
// are needed.
TEST(SearchText, FirstPlaceFromPositionOne) {
  constexpr struct {
    std::string_view a, b;
    int want;
  } kCases[] = {
      {"ABC", "", 1},    {"", "", 0},         {"", "A", 0},
      {"AB", "ABC", 0},  {"ABCABC", "BC", 2}, {"ABC", "abc", 0},
      {"ABC", "ABC", 1}, {"XXAXA", "XA", 2},  {"C:\\BBS\\", "\\", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(searchText(c.a, c.b), c.want);
  }
}

TEST(TextParts, LeftRightAndMiddle) {
  EXPECT_EQ(leftPart("ABC", 0), "");
  EXPECT_EQ(leftPart("ABC", 2), "AB");
  EXPECT_EQ(leftPart("ABC", 3), "ABC");
  // A count past the end is no error; it gives what there is.
  EXPECT_EQ(leftPart("ABC", 32767), "ABC");
  EXPECT_EQ(rightPart("ABC", 0), "");
  EXPECT_EQ(rightPart("ABC", 2), "BC");
  EXPECT_EQ(rightPart("ABC", 9), "ABC");
  EXPECT_EQ(rightPart("", 1), "");
  EXPECT_EQ(middlePart("ABC", 1, 1), "A");
  EXPECT_EQ(middlePart("ABC", 2, 5), "BC");
  EXPECT_EQ(middlePart("ABC", 3, 1), "C");
  // Start 4 is just past the last character of "ABC": the result is empty, not an error.
  EXPECT_EQ(middlePart("ABC", 4, 1), "");
  EXPECT_EQ(middlePart("ABC", 2, 0), "");
  EXPECT_EQ(middlePart("", 1, 3), "");
}

TEST(TextParts, NegativeCountsAndStartsBelowOneFail) {
  EXPECT_EQ(errorOf([] { leftPart("ABC", -1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { rightPart("ABC", -1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { middlePart("ABC", 0, 1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { middlePart("ABC", 1, -1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { middlePart("ABC", -3, -1); }), kBadArgument);
  // Start 9 alone would give an empty text, so this holds the count check ahead of that early
  // return.
  EXPECT_EQ(errorOf([] { middlePart("ABC", 9, -1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { leftPart("", -32768); }), kBadArgument);
}

TEST(Character, CodesZeroTo255) {
  EXPECT_EQ(character(0), std::string(1, '\0'));
  EXPECT_EQ(character(65), "A");
  EXPECT_EQ(character(205), "\xCD");
  EXPECT_EQ(character(255), "\xFF");
  // The two nearest codes outside the range, then the ends of a signed 16-bit integer.
  for (int code : {-1, 256, -32768, 32767}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorOf([&] { character(code); }), kBadArgument);
  }
}

TEST(Fills, BlanksCodesAndTexts) {
  EXPECT_EQ(blanks(0), "");
  EXPECT_EQ(blanks(3), "   ");
  EXPECT_EQ(blanks(32767).size(), 32767u);
  EXPECT_EQ(fillWithCode(4, 205), "\xCD\xCD\xCD\xCD");
  EXPECT_EQ(fillWithCode(2, 256 + 65), "AA");  // the low 8 bits
  // All bits of -1 are set, so its low 8 bits are 255. Unlike character, this fill refuses no
  // code.
  EXPECT_EQ(fillWithCode(2, -1), "\xFF\xFF");
  EXPECT_EQ(fillWithCode(0, 65), "");
  // Only the first character of the fill text is repeated.
  EXPECT_EQ(fillWithText(3, "*-"), "***");
  EXPECT_EQ(fillWithText(0, "x"), "");

  EXPECT_EQ(errorOf([] { blanks(-1); }), kBadArgument);
  EXPECT_EQ(errorOf([] { fillWithCode(-1, 65); }), kBadArgument);
  EXPECT_EQ(errorOf([] { fillWithText(-1, "x"); }), kBadArgument);
  // An empty fill text fails whatever the count.
  EXPECT_EQ(errorOf([] { fillWithText(0, ""); }), kBadArgument);
  EXPECT_EQ(errorOf([] { fillWithText(3, ""); }), kBadArgument);
}

TEST(JoinTexts, UpToTheLongestText) {
  EXPECT_EQ(joinTexts("C:\\BBS\\", "DIR1"), "C:\\BBS\\DIR1");
  EXPECT_EQ(joinTexts("", ""), "");
  // The halves add up to 16384 + 16383 = 32767, exactly the limit; joining the first with itself
  // gives 32768, one too many.
  const std::string half(16384, 'x');
  const std::string rest(16383, 'y');
  EXPECT_EQ(joinTexts(half, rest).size(), kMaxTextLength);
  EXPECT_EQ(errorOf([&] { joinTexts(half, half); }), kBadArgument);
  EXPECT_EQ(errorOf([&] { joinTexts(std::string(kMaxTextLength, 'x'), "y"); }), kBadArgument);
}

TEST(UpperCase, OnlyTheLettersAToZ) {
  EXPECT_EQ(upperCase("dir1.lst"), "DIR1.LST");
  EXPECT_EQ(upperCase("Mixed Case 123 {|}`@[z]"), "MIXED CASE 123 {|}`@[Z]");
  // Bytes above 127 must stay as they are, whatever the sign of char.
  EXPECT_EQ(upperCase("\x81\x84\xE1\xFF"), "\x81\x84\xE1\xFF");
  EXPECT_EQ(upperCase(""), "");
}

// Each row's count says how many of the three slots are in use; the others are null and must not
// reach commandTail.
TEST(CommandTail, TheRulesOfTheTail) {
  constexpr struct {
    const char* arguments[3];
    int count;
    std::string_view want;
  } kCases[] = {
      {{}, 0, ""},
      {{"cf"}, 1, "CF"},
      {{"Cf"}, 1, "CF"},
      {{"   CF"}, 1, "CF"},
      {{"CF "}, 1, "CF "},
      {{"C", "F"}, 2, "C F"},
      {{"  "}, 1, ""},
      {{""}, 1, ""},
      {{"\tcf"}, 1, "\tCF"},  // a tab is not skipped
      {{"cf\rxyz"}, 1, "CF"},
      {{"cf", "\xE1x"}, 2, "CF \xE1X"},
  };
  for (const auto& c : kCases) {
    // The program's name takes slot 0, which commandTail skips, so argc is one more than the row's
    // count.
    std::vector<const char*> argv = {"tallidex"};
    argv.insert(argv.end(), c.arguments, c.arguments + c.count);
    SCOPED_TRACE(std::string(c.want));
    EXPECT_EQ(commandTail(static_cast<int>(argv.size()), argv.data()), c.want);
  }
}

}  // namespace
}  // namespace tallidex
