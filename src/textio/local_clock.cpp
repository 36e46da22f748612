// SPDX-License-Identifier: MIT
#include "textio/local_clock.h"

#include <time.h>

namespace tallidex {
namespace {

// Reads the system's real-time clock once, splits it into local fields, and turns such fields into
// texts of fixed width. The texts take the fields as an argument, so one reading can give both a
// date and a time that belong together.
constexpr char kDateSeparator = '-';

void appendTwoDigits(std::string& out, int value) {
  // Keeps the last two digits: 7 gives 07, 131 gives 31. Needs a value that is not negative.
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

LocalTime localTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  // Cut off, not rounded: 999,999,999 ns gives 99, so the field stays below 100.
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  time.utcOffsetSeconds = static_cast<int>(local.tm_gmtoff);
  return time;
}

std::string dateText(const LocalTime& now) {
  std::string text;
  appendTwoDigits(text, now.month);
  text += kDateSeparator;
  appendTwoDigits(text, now.day);
  text += kDateSeparator;
  // The year goes out as two pairs: 2031 is 20, then 31.
  appendTwoDigits(text, now.year / 100);
  appendTwoDigits(text, now.year % 100);
  return text;
}

std::string timeText(const LocalTime& now) {
  constexpr char kTimeSeparator = ':';
  int hour = now.hour;
  int minute = now.minute;
  int second = now.second;
  if (now.hundredths >= 50) ++second;
  if (second >= 60) {
    second = 0;
    ++minute;
  }
  if (minute >= 60) {
    minute = 0;
    ++hour;  // not carried into the date: the last half second is 24:00:00
  }
  std::string text;
  appendTwoDigits(text, hour);
  text += kTimeSeparator;
  appendTwoDigits(text, minute);
  text += kTimeSeparator;
  appendTwoDigits(text, second);
  return text;
}

}  // namespace tallidex
