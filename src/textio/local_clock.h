// SPDX-License-Identifier: MIT
// The local clock: the date and time of day a report is stamped with, and
// their texts.
#pragma once

#include <string>

namespace tallidex {

// The local date and time of day with hundredths of a second.
struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int utcOffsetSeconds = 0;  // east of UTC, as the local time zone has it then
};
LocalTime localTimeNow();
// MM-DD-YYYY.
std::string dateText(const LocalTime& now);
// HH:MM:SS, rounded on the hundredths; the last half second of a day is 24:00:00.
std::string timeText(const LocalTime& now);

}  // namespace tallidex
