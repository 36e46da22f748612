// SPDX-License-Identifier: MIT
#include "console/screen_print_target.h"

#include <gtest/gtest.h>

#include "console/fake_console_device.h"

namespace tallidex {
namespace {

// Drives a ScreenPrintTarget over a TextScreen with a fake device and reads back the cursor and
// the cells. The 40 characters written from column 41 fill the row to column 80, which leaves the
// cursor pending.
TEST(ScreenPrintTargetTest, PrintPositionIsTheColumnBeforeTheCursorAndEightyWhenPending) {
  FakeConsoleDevice device;
  TextScreen screen(device);
  ScreenPrintTarget target(screen);
  EXPECT_EQ(target.printPosition(), 0);
  screen.moveCursor(3, 41);
  EXPECT_EQ(target.printPosition(), 40);
  target.writeItem(std::string(40, 'x'));
  EXPECT_EQ(target.printPosition(), 80);
  EXPECT_EQ(target.tabWidth(), 80);
  EXPECT_TRUE(target.hasLineWidth());
}

TEST(ScreenPrintTargetTest, CharactersSkipTheFitRuleAndItemsKeepIt) {
  FakeConsoleDevice device;
  TextScreen screen(device);
  ScreenPrintTarget target(screen);
  // Three columns are left, 78 to 80: loose characters wrap after c, while the quoted item, four
  // characters with its quotes, moves whole to row 7.
  screen.moveCursor(3, 78);
  target.writeChars("abcd");
  EXPECT_EQ(screen.cell(3, 78).code, 'a');
  EXPECT_EQ(screen.cell(4, 1).code, 'd');
  screen.moveCursor(6, 78);
  target.writeQuoted("ab");
  EXPECT_EQ(screen.cell(7, 1).code, '"');
  EXPECT_EQ(screen.cell(7, 4).code, '"');
  target.endLine();
  EXPECT_EQ(screen.rawRow(), 8);
  EXPECT_EQ(screen.rawColumn(), 1);
}

}  // namespace
}  // namespace tallidex
