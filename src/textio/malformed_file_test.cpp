// SPDX-License-Identifier: MIT
#include "textio/malformed_file.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tallidex {
namespace {

// Checks the exact error line with its exit status, the hex form of a byte, and the line numbers
// on and around line ends.
TEST(MalformedFile, StderrLineNamesThePathAndTheLine) {
  const MalformedFileEnd end("/srv/bbs/names.txt", 4, "a reason");
  EXPECT_EQ(end.stderrLine(), "tallidex: /srv/bbs/names.txt, line 4: a reason\n");
  EXPECT_EQ(end.exitStatus(), 1);
}

TEST(MalformedFile, HexByteIsTwoUpperCaseDigits) {
  EXPECT_EQ(hexByte(0x00), "0x00");
  EXPECT_EQ(hexByte(0x0A), "0x0A");
  EXPECT_EQ(hexByte(0xC3), "0xC3");
  EXPECT_EQ(hexByte(0xFF), "0xFF");
}

TEST(MalformedFile, LineOfByteCountsLineFeedsBeforeIt) {
  // Lines start at offsets 0, 3, 7 and 8; the third holds nothing but its line feed.
  constexpr std::string_view bytes = "ab\ncd\r\n\nx";
  EXPECT_EQ(lineOfByte(bytes, 0), 1u);
  EXPECT_EQ(lineOfByte(bytes, 2), 1u);  // the line feed ends line 1
  EXPECT_EQ(lineOfByte(bytes, 3), 2u);
  EXPECT_EQ(lineOfByte(bytes, 5), 2u);  // a carriage return is no line end
  EXPECT_EQ(lineOfByte(bytes, 7), 3u);
  EXPECT_EQ(lineOfByte(bytes, 8), 4u);
  // One past the last byte is a valid offset and gives the last line.
  EXPECT_EQ(lineOfByte(bytes, bytes.size()), 4u);
  EXPECT_EQ(lineOfByte("", 0), 1u);
}

}  // namespace
}  // namespace tallidex
