// SPDX-License-Identifier: MIT
#include "config/area_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "textio/malformed_file.h"

namespace tallidex {
namespace {

// Checks how the bytes of an area names file become descriptions looked up by list name, and which
// message a malformed file ends with. The tests hand the bytes straight to readAreaNames; no test
// creates a file at kPath, which only has to come back in the error. Good input is checked through
// areaDescription, bad input through faultOf, which turns the exception into one string so that a
// table can pair each input with its expected message.
const std::string kPath = "/srv/bbs/names.txt";

// What reading `bytes` ends with: the line and reason, or "" when it reads.
std::string faultOf(std::string_view bytes) {
  try {
    readAreaNames(bytes, kPath);
    return "";
  } catch (const MalformedFileEnd& end) {
    // Status and path are the same for every fault, so they are checked here once and the case
    // table needs only line and reason.
    EXPECT_EQ(end.exitStatus(), 1);
    EXPECT_EQ(end.hostPath(), kPath);
    return "line " + std::to_string(end.line()) + ": " + end.reason();
  }
}

TEST(AreaNames, ReadsNamesDescriptionsCommentsAndBlankLines) {
  const AreaNames names = readAreaNames(
      "\xEF\xBB\xBF# list   description\r\n"
      "GAMES   Games for DOS & Windows  \r\n"
      "\r\n"
      "   \t  \n"
      "  utils\tUtilities, archivers  # and disk tools\n"
      "  # an indented comment\n"
      "Musik   M\xC3\xBCsik und Kl\xC3\xA4nge\n"
      "UNUSED  a list no area uses",  // no line end after the last line
      kPath);
  // Four of the eight lines count: GAMES, utils, Musik and UNUSED. The other four are two
  // comments, an empty line and a line of blanks.
  EXPECT_EQ(names.descriptions.size(), 4u);
  EXPECT_EQ(areaDescription(names, "GAMES"), "Games for DOS & Windows");
  EXPECT_EQ(areaDescription(names, "games"), "Games for DOS & Windows");
  EXPECT_EQ(areaDescription(names, "Utils"), "Utilities, archivers  # and disk tools");
  EXPECT_EQ(areaDescription(names, "MUSIK"), "M\xC3\xBCsik und Kl\xC3\xA4nge");
  EXPECT_EQ(areaDescription(names, "UNUSED"), "a list no area uses");
  EXPECT_EQ(areaDescription(names, "GAME"), std::nullopt);
  // The name asked for is not trimmed: the blank after GAMES makes it a different name.
  EXPECT_EQ(areaDescription(names, "GAMES "), std::nullopt);
  EXPECT_EQ(areaDescription(names, "#"), std::nullopt);
}

TEST(AreaNames, EmptyFilesDescribeNothing) {
  for (const std::string_view bytes : {"", "\xEF\xBB\xBF", "\n\n", "# nothing yet\r\n"}) {
    EXPECT_TRUE(readAreaNames(bytes, kPath).descriptions.empty());
  }
}

// Only a to z fold: other letters are matched byte for byte.
TEST(AreaNames, MatchesCaseBlindOnlyForAsciiLetters) {
  const AreaNames names = readAreaNames("\xC3\xA4pfel Obst\n", kPath);  // "äpfel"
  // The four letters "pfel" fold, while the first character has to match in both its bytes: 0xC3
  // 0xA4 here, but 0xC3 0x84 in the next lookup, which finds nothing.
  EXPECT_EQ(areaDescription(names, "\xC3\xA4PFEL"), "Obst");
  EXPECT_EQ(areaDescription(names, "\xC3\x84PFEL"), std::nullopt);  // "ÄPFEL"
}

TEST(AreaNames, MalformedFilesNameTheLine) {
  // A name of 39 ASCII letters then "ü", cut short before that character.
  const std::string longName = std::string(39, 'N') + "\xC3\xBC" + std::string(9000, 'N');
  // "ü" takes two bytes, so a cut that counted bytes alone could leave a lone 0xC3 at the end of
  // the message.
  const std::string longLine = "GAMES Games\n" + longName + "\n";
  const struct {
    // Both are std::string because some inputs hold zero bytes: those cases pass an explicit
    // length, as a plain literal would end at its first zero.
    std::string bytes, fault;
  } kCases[] = {
      {"GAMES Games\nUTILS\n",
       "line 2: UTILS has no description (a line reads: LISTNAME description)"},
      {"GAMES Games\r\nUTILS  \t \r\n",
       "line 2: UTILS has no description (a line reads: LISTNAME description)"},
      {"# one\n\nGAMES Games\nutils Tools\nGames Again\n",
       "line 5: Games is described twice (first on line 3)"},
      {"GAMES Games\nUTILS Tools for \xE9t\xE9\n",
       "line 2: byte 0xE9 is not UTF-8 text; save the file as UTF-8"},
      {std::string("\xFF\xFEG\0A\0", 6),
       "line 1: byte 0xFF is not UTF-8 text; save the file as UTF-8"},
      {"# a comment \xC3\n", "line 1: byte 0xC3 is not UTF-8 text; save the file as UTF-8"},
      {"GAMES Games\nUTILS Tools\rMORE More\n",
       "line 2: a control character (byte 0x0D); the file holds only text, blanks and tabs"},
      {std::string("GAMES Ga\0mes\n", 13),
       "line 1: a control character (byte 0x00); the file holds only text, blanks and tabs"},
      // Where two files were joined: the mark would keep UTILS from matching.
      {"\xEF\xBB\xBFGAMES Games\n\xEF\xBB\xBFUTILS Tools\n",
       "line 2: a byte order mark (U+FEFF) after the start of the file, as joining two files "
       "leaves it; remove it"},
      {"  \xEF\xBB\xBFGAMES Games\n",
       "line 1: a byte order mark (U+FEFF) after the start of the file, as joining two files "
       "leaves it; remove it"},
      {longLine, "line 2: " + std::string(39, 'N') +
                     "... has no description (a line reads: LISTNAME description)"},
      {"GAMES Games\n\x1A",
       "line 2: a control character (byte 0x1A); the file holds only text, blanks and tabs"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(faultOf(c.bytes), c.fault);
  }
}

TEST(MalformedFileEnd, GivesOneLineNamingFileAndLine) {
  const MalformedFileEnd end("/srv/bbs/names.txt", 4, "UTILS has no description");
  EXPECT_EQ(end.stderrLine(), "tallidex: /srv/bbs/names.txt, line 4: UTILS has no description\n");
}

}  // namespace
}  // namespace tallidex
