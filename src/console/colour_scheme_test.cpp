// SPDX-License-Identifier: MIT
#include "console/colour_scheme.h"

#include <gtest/gtest.h>

namespace tallidex {
namespace {

// Checks the palette choice by parity, the classification from given values, and the counts looked
// up by terminfoColours. The first two take nothing from the environment; the last depends on the
// terminfo entries of the host.
TEST(ColourSchemeTest, ParityChoosesThePalette) {
  const ColourScheme monochrome{0, 7, 15, 15, 15};
  const ColourScheme colour{1, 14, 11, 13, 15};
  for (int code = 0; code <= 10; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(chooseColourScheme(code), code % 2 == 0 ? monochrome : colour);
    EXPECT_EQ(isMonochrome(code), code % 2 == 0);
  }
}

TEST(ColourSchemeTest, TerminalClassification) {
  struct Case {
    const char* name;
    std::optional<std::string_view> term;
    bool noColour;
    int colours;
    bool colourDisplay;
  };
  // The dumb, empty and unset rows carry 8 colours and the NO_COLOR row 256, so the count alone
  // would make them colour displays.
  const Case kCases[] = {
      {"256 colours", "xterm-256color", false, 256, true},
      {"8 colours", "linux", false, 8, true},
      {"fewer than 8", "vt220", false, 2, false},
      {"no colours capability", "vt100", false, -1, false},
      {"no terminfo entry", "no-such-terminal", false, -1, false},
      {"NO_COLOR", "xterm-256color", true, 256, false},
      {"dumb", "dumb", false, 8, false},
      {"TERM empty", "", false, 8, false},
      {"TERM unset", std::nullopt, false, 8, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int code = classifyTerminal(c.term, c.noColour, c.colours);
    EXPECT_EQ(isMonochrome(code), !c.colourDisplay);
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 10);
  }
}

TEST(ColourSchemeTest, TerminfoColourCounts) {
  EXPECT_GE(terminfoColours("xterm-256color"), 256);
  // A negative count passes too, so this holds even on a host with no entry for dumb.
  EXPECT_LT(terminfoColours("dumb"), 8);
  EXPECT_LT(terminfoColours("no-such-terminal-here"), 0);
}

}  // namespace
}  // namespace tallidex
