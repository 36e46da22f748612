// SPDX-License-Identifier: MIT
#include "textio/local_clock.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tallidex {
namespace {

// Pins the two texts to exact strings for fixed fields, and checks the live clock only by the
// range of each field and the length of its texts, since its values change with every run.
TEST(DateAndTime, TheTextsOfTheClock) {
  EXPECT_EQ(dateText(LocalTime{1990, 7, 15}), "07-15-1990");
  EXPECT_EQ(dateText(LocalTime{2000, 1, 1}), "01-01-2000");
  EXPECT_EQ(dateText(LocalTime{2031, 12, 31, 23, 59, 59, 99}), "12-31-2031");

  // The rows lie on both sides of the rounding edge, 49 and 50 hundredths, and carry into the
  // second, the minute and the hour.
  constexpr struct {
    int hour, minute, second, hundredths;
    std::string_view want;
  } kTimes[] = {
      {9, 5, 7, 49, "09:05:07"},    {9, 5, 7, 50, "09:05:08"},    {10, 59, 59, 50, "11:00:00"},
      {23, 59, 59, 50, "24:00:00"}, {23, 59, 59, 49, "23:59:59"}, {0, 0, 0, 0, "00:00:00"},
      {12, 34, 59, 99, "12:35:00"},
  };
  for (const auto& t : kTimes) {
    SCOPED_TRACE(t.want);
    EXPECT_EQ(timeText(LocalTime{2000, 1, 1, t.hour, t.minute, t.second, t.hundredths}), t.want);
  }
}

TEST(DateAndTime, TheLocalClockGivesPlausibleFields) {
  const LocalTime now = localTimeNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
  // 60 is allowed because tm_sec can hold a leap second.
  EXPECT_TRUE(now.second >= 0 && now.second <= 60);
  EXPECT_TRUE(now.hundredths >= 0 && now.hundredths <= 99);
  EXPECT_EQ(dateText(now).size(), 10u);
  EXPECT_EQ(timeText(now).size(), 8u);
}

}  // namespace
}  // namespace tallidex
