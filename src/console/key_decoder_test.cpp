// SPDX-License-Identifier: MIT
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallidex {
namespace {

// Feeds byte strings to a KeyDecoder at invented times and compares the keys that come out, so
// neither a terminal nor a real clock is needed. The table tests take a fresh decoder for each row
// and drain it with decodeAtOnce or a late call to next; the timing tests call next themselves
// with times they choose. Expected keys are built as the decoder returns them: two bytes for an
// extended key, the zero and the scan code, and one byte for any other.
std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
// The parentheses matter: with braces this would be a two-character string that begins with code
// 1.
std::string key(int code) { return std::string(1, static_cast<char>(code)); }

// All keys the bytes give, with no time passing after they arrived.
std::vector<std::string> decodeAtOnce(KeyDecoder& decoder) {
  // The loop ends on kPending as well as on kNone, so an unfinished sequence stays in the decoder
  // and shows only through empty().
  std::vector<std::string> keys;
  for (DecodeStep step = decoder.next(0); step.kind == DecodeStep::Kind::kKey;
       step = decoder.next(0)) {
    keys.push_back(step.key);
  }
  return keys;
}

// One table row. The bytes end at the first zero byte, so a key sent as byte 0 cannot be a row; an
// empty key means that no key is expected.
struct Case {
  const char* bytes;
  std::string key;
};

TEST(KeyDecoderTest, SequencesGiveTheirScanCodes) {
  // The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8. In
  // 1;7B, 7 - 1 = 6 is Alt with Ctrl, and the Alt code 160 is expected. Some literals are split
  // after the Escape because a hex escape takes in every hex digit that follows: an unsplit a, A,
  // 0 or 1 would become part of the number.
  const Case kCases[] = {
      // Arrows, CSI and SS3 forms, with Shift, Ctrl, Alt and combinations.
      {"\x1B[A", extended(72)},
      {"\x1BOA", extended(72)},
      {"\x1B[B", extended(80)},
      {"\x1B[C", extended(77)},
      {"\x1B[D", extended(75)},
      {"\x1B[1;2A", extended(72)},
      {"\x1B[1;5A", extended(141)},
      {"\x1B[1;3A", extended(152)},
      {"\x1B[1;5D", extended(115)},
      {"\x1B[1;5C", extended(116)},
      {"\x1B[1;7B", extended(160)},  // Ctrl+Alt: Alt decides
      {"\x1B[1;6B", extended(145)},  // Ctrl+Shift: Ctrl decides
      {"\x1B[1;9C", extended(157)},  // Meta counts as Alt
      {"\x1BO5A", extended(141)},
      // Home, End, Page Up and Down, Insert, Delete.
      {"\x1B[H", extended(71)},
      {"\x1BOH", extended(71)},
      {"\x1B[1~", extended(71)},
      {"\x1B[7~", extended(71)},
      {"\x1B[1;5H", extended(119)},
      {"\x1B[F", extended(79)},
      {"\x1B[4~", extended(79)},
      {"\x1B[8~", extended(79)},
      {"\x1B[1;3F", extended(159)},
      {"\x1B[5~", extended(73)},
      {"\x1B[5;2~", extended(73)},
      {"\x1B[5;5~", extended(132)},
      {"\x1B[6~", extended(81)},
      {"\x1B[6;3~", extended(161)},
      {"\x1B[2~", extended(82)},
      {"\x1B[2;5~", extended(146)},
      {"\x1B[3~", extended(83)},
      {"\x1B[3;5~", extended(147)},
      {"\x1B[3;3~", extended(163)},
      {"\x1B[E", extended(76)},
      // Function keys: SS3, VT220, Linux console and xterm modifier forms.
      {"\x1BOP", extended(59)},
      {"\x1BOS", extended(62)},
      {"\x1B[11~", extended(59)},
      {"\x1B[14~", extended(62)},
      {"\x1B[[A", extended(59)},
      {"\x1B[[E", extended(63)},
      {"\x1B[1;2P", extended(84)},
      {"\x1B[1;5Q", extended(95)},
      {"\x1B[1;3S", extended(107)},
      {"\x1B[15~", extended(63)},
      {"\x1B[15;5~", extended(98)},
      {"\x1B[17~", extended(64)},
      {"\x1B[21~", extended(68)},
      {"\x1B[21;2~", extended(93)},
      {"\x1B[23~", extended(133)},
      {"\x1B[24~", extended(134)},
      {"\x1B[23;2~", extended(135)},
      {"\x1B[24;5~", extended(138)},
      {"\x1B[24;3~", extended(140)},
      {"\x1B[25~", extended(86)},  // Linux console Shift-F3
      {"\x1B[34~", extended(93)},  // Linux console Shift-F10
      {"\x1B[2$", extended(82)},   // rxvt Shift-Insert
      {"\x1B[5^", extended(132)},  // rxvt Ctrl-PgUp
      {"\x1B[Z", extended(15)},
      // Alt with a character.
      {"\x1Bq", extended(16)},
      {"\x1Bp", extended(25)},
      {"\x1B"
       "a",
       extended(30)},
      {"\x1B"
       "A",
       extended(30)},
      {"\x1Bl", extended(38)},
      {"\x1Bz", extended(44)},
      {"\x1Bm", extended(50)},
      {"\x1Bx", extended(45)},
      {"\x1Bo", extended(24)},
      {"\x1B"
       "1",
       extended(120)},
      {"\x1B"
       "0",
       extended(129)},
      {"\x1B!", extended(120)},
      {"\x1B=", extended(131)},
      {"\x1B/", extended(53)},
      {"\x1B\x7F", extended(14)},
      {"\x1B\r", extended(28)},
      // Single bytes.
      {"\r", key(13)},
      {"\x7F", key(8)},
      {"\b", key(8)},
      {"\t", key(9)},
      {"\n", key(10)},
      {"\x03", key(3)},
      {"\x1C", key(28)},
      {"a", key('a')},
      {"~", key('~')},
      {"\"", key('"')},
      {"\xC3\xA9", key(130)},  // é
      {"\xC2\xB7", key(250)},
      {"\xE2\x96\xA0", key(254)},
  };
  for (const Case& c : kCases) {
    // Names the failing row, with its control bytes printed as escapes.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    // Comparing the whole list also catches extra keys, such as the tail of a sequence that was
    // cut too early.
    EXPECT_EQ(decodeAtOnce(decoder), std::vector<std::string>{c.key});
    EXPECT_TRUE(decoder.empty());
  }
  // The zero byte needs a string of explicit length, as a C string would end before it. It is
  // expected as the extended key 3, not as a lone zero character.
  KeyDecoder nul;
  nul.feed(std::string(1, '\0'), 0);
  EXPECT_EQ(decodeAtOnce(nul), std::vector<std::string>{extended(3)});
}

// The z after each sequence shows where the decoder stopped. If it stopped early, leftover bytes
// would come out before the z; if it ran on, the z would be lost. In the last row the lead byte C3
// has no continuation byte and must not take the z with it.
TEST(KeyDecoderTest, UnknownSequencesAndCharactersAreDroppedWhole) {
  const Case kCases[] = {
      {"\x1B[99~z", key('z')},     {"\x1B[?1;2cz", key('z')}, {"\x1B[<0;1;1Mz", key('z')},
      {"\x1B[1;5Xz", key('z')},    {"\x1B[[Zz", key('z')},    {"\x1BOxz", key('z')},
      {"\xE2\x82\xACz", key('z')},  // the euro sign has no code
      {"\x80z", key('z')},         {"\xC3z", key('z')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    EXPECT_EQ(decodeAtOnce(decoder), std::vector<std::string>{c.key});
  }
}

// No time passes here: the byte after an Escape is enough to decide. Of the two Escapes in a row,
// the first is a key of its own and the second starts the arrow sequence.
TEST(KeyDecoderTest, EscapeBeforeAControlKeyOrEscapeIsEscapeAlone) {
  KeyDecoder decoder;
  decoder.feed("\x1B\x03\x1B\x1B[A", 0);
  EXPECT_EQ(decodeAtOnce(decoder),
            (std::vector<std::string>{key(27), key(3), key(27), extended(72)}));
}

TEST(KeyDecoderTest, KeysComeInTheOrderTyped) {
  KeyDecoder decoder;
  decoder.feed("ab\x1B[Ac\r", 0);
  EXPECT_EQ(decodeAtOnce(decoder),
            (std::vector<std::string>{key('a'), key('b'), extended(72), key('c'), key(13)}));
}

TEST(KeyDecoderTest, LoneEscapeWaitsFiftyMillisecondsForTheRest) {
  KeyDecoder decoder;
  decoder.feed("\x1B", 10.0);
  DecodeStep step = decoder.next(10.0 + 0.049);
  EXPECT_EQ(step.kind, DecodeStep::Kind::kPending);
  EXPECT_DOUBLE_EQ(step.until, 10.0 + kEscapeWaitSeconds);
  // Asking exactly at the deadline already gives the key; the wait does not have to be exceeded.
  step = decoder.next(10.0 + kEscapeWaitSeconds);
  ASSERT_EQ(step.kind, DecodeStep::Kind::kKey);
  EXPECT_EQ(step.key, key(27));
  EXPECT_EQ(decoder.next(11.0).kind, DecodeStep::Kind::kNone);
}

TEST(KeyDecoderTest, TheRestOfASequenceInTimeCompletesIt) {
  KeyDecoder decoder;
  decoder.feed("\x1B[1;", 10.0);
  EXPECT_EQ(decoder.next(10.01).kind, DecodeStep::Kind::kPending);
  // Had the first half been lost, these bytes would be the plain keys 5 and A. The code 141 shows
  // that a kPending answer leaves the waiting bytes in place.
  decoder.feed("5A", 10.02);
  const DecodeStep step = decoder.next(10.02);
  ASSERT_EQ(step.kind, DecodeStep::Kind::kKey);
  EXPECT_EQ(step.key, extended(141));
}

// Once the wait is over, Escape with [ or O can still be read as Alt with that character. A
// sequence broken off in its parameters or half a UTF-8 character has no such reading and gives
// nothing.
TEST(KeyDecoderTest, UnfinishedSequencesAfterTheWait) {
  const Case kCases[] = {
      {"\x1B[", extended(26)},  // Alt-[
      {"\x1BO", extended(24)},  // Alt-O
      {"\x1B[1;5", ""},         // dropped
      {"\xE2\x94", ""},         // half a character, dropped
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    EXPECT_EQ(decoder.next(0).kind, DecodeStep::Kind::kPending);
    // A single call must settle the matter: either the key, or kNone with the bytes already gone.
    const DecodeStep step = decoder.next(kEscapeWaitSeconds);
    if (c.key.empty()) {
      EXPECT_EQ(step.kind, DecodeStep::Kind::kNone);
    } else {
      ASSERT_EQ(step.kind, DecodeStep::Kind::kKey);
      EXPECT_EQ(step.key, c.key);
    }
    EXPECT_TRUE(decoder.empty());
  }
}

TEST(KeyDecoderTest, ClearDropsWhatWasTyped) {
  KeyDecoder decoder;
  decoder.feed("abc", 0);
  decoder.clear();
  EXPECT_EQ(decoder.next(0).kind, DecodeStep::Kind::kNone);
}

}  // namespace
}  // namespace tallidex
