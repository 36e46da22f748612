// SPDX-License-Identifier: MIT
#include "run/dry_run.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/scratch_folder.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

TEST(CopyingPrintTarget, TheCopyHasTheBytesTheFileGets) {
  ScratchFolder folder;
  ChannelTable channels;
  channels.openForWriting("BULL", 3);
  ChannelPrintTarget file(channels, 3);
  std::string copy;
  CopyingPrintTarget target(file, copy);
  PrintStatement(target)
      .item("Dir")
      .item(std::int64_t{7}, Separator::kZone)
      .item("x", Separator::kLineEnd);
  PrintStatement(target).item("\xCD\xCD").tab(20).item("q").end();
  PrintStatement(target).quoting().item("a b", Separator::kLineEnd);
  PrintStatement(target).mask("##,###,###").item(std::int64_t{2391356}, Separator::kLineEnd);
  PrintStatement(target).item(std::string(300, '-'), Separator::kZone).item("end").end();
  EXPECT_EQ(target.printPosition(), channels.printPosition(3));
  channels.closeChannel(3);
  EXPECT_EQ(copy, folder.read("BULL"));
  EXPECT_NE(copy.find("\"a b\""), std::string::npos);
  EXPECT_NE(copy.find("2,391,356\r\n"), std::string::npos);
}

TEST(BulletinForOutput, AFileGetsTheBytesATerminalTheGlyphs) {
  struct Case {
    std::string_view bytes;
    bool terminal;
    bool colour;
    std::string_view want;
    bool coloursShown = true;
  };
  constexpr Case kCases[] = {
      {"\xCD\xCD\r\n", false, false, "\xCD\xCD\r\n"},
      {"\xCD\xCD\r\n", true, false, "\u2550\u2550\n"},
      {"Dir  \xFA\xFA\xFA\r\n \r\n", true, false, "Dir  \u00B7\u00B7\u00B7\n \n"},
      {"a\rb\nc", true, false, "a\u266Ab\nc"},
      {"", true, false, ""},
      // The graphics bulletin's colours reach a terminal as they are; in the
      // plain bulletin an escape byte is a glyph like any other.
      {"\x1B[0;1;33;44m\xCD\x1B[K\x1B[0m\r\n\x1B[0m\r\n", true, true,
       "\x1B[0;1;33;44m\u2550\x1B[K\x1B[0m\n\x1B[0m\n"},
      {"\x1B[0;1;33;44m\xCD\r\n", false, true, "\x1B[0;1;33;44m\xCD\r\n"},
      // NO_COLOR: a terminal gets none of them; a file still gets the bytes.
      {"\x1B[0;1;33;44m\xCD\x1B[K\x1B[0m\r\n\x1B[0m\r\n", true, true, "\u2550\n\n", false},
      {"\x1B[0;1;33;44m\xCD\x1B[K\r\n", false, true, "\x1B[0;1;33;44m\xCD\x1B[K\r\n", false},
      {"\x1B[0mA", true, false, "\u2190[0mA"},
      // Nothing but SGR and EL passes: no other sequence, no unfinished one.
      {"\x1B[2J\x1B[0;9", true, true, "\u2190[2J\u2190[0;9"},
      {"\x1B]0;t\x07", true, true, "\u2190]0;t\u2022"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.want));
    EXPECT_EQ(bulletinForOutput(c.bytes, c.terminal, c.colour, c.coloursShown), c.want);
  }
}

}  // namespace
}  // namespace tallidex
