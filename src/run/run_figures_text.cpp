// SPDX-License-Identifier: MIT
#include "run/run_figures_text.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "console/cp437.h"

namespace tallidex {
namespace {

// Turns a run's names and its clock reading into text for output. Names go byte by byte through
// the code page 437 glyph table into UTF-8. The time is rounded on a real calendar first and then
// split into fields, which appendDigits pads with zeros; a value wider than its field is kept
// whole.
void appendDigits(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out += digits;
}

}  // namespace

std::string utf8OfCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast keeps bytes from 128 up positive where char is signed.
  for (const char c : text) appendUtf8(out, glyphOf(static_cast<std::uint8_t>(c)));
  return out;
}

std::string isoLocalTime(const LocalTime& now) {
  using namespace std::chrono;
  const sys_days day = year{now.year} / month{static_cast<unsigned>(now.month)} /
                       std::chrono::day{static_cast<unsigned>(now.day)};
  sys_seconds at = day + hours{now.hour} + minutes{now.minute} + seconds{now.second};
  // Added to the full time point, the second carries through to the year: 1999-12-31 23:59:59.50
  // becomes 2000-01-01 00:00:00.
  if (now.hundredths >= 50) at += seconds{1};
  const sys_days shownDay = floor<days>(at);
  const year_month_day date{shownDay};
  const hh_mm_ss clock{at - shownDay};
  std::string text;
  appendDigits(text, static_cast<int>(date.year()), 4);
  text += '-';
  appendDigits(text, static_cast<int>(static_cast<unsigned>(date.month())), 2);
  text += '-';
  appendDigits(text, static_cast<int>(static_cast<unsigned>(date.day())), 2);
  text += 'T';
  appendDigits(text, static_cast<int>(clock.hours().count()), 2);
  text += ':';
  appendDigits(text, static_cast<int>(clock.minutes().count()), 2);
  text += ':';
  appendDigits(text, static_cast<int>(clock.seconds().count()), 2);
  if (now.utcOffsetSeconds == 0) return text + 'Z';
  // The sign is written separately, so -12600 seconds become 210 minutes and then -03:30.
  const int offsetMinutes = std::abs(now.utcOffsetSeconds) / 60;
  text += now.utcOffsetSeconds < 0 ? '-' : '+';
  appendDigits(text, offsetMinutes / 60, 2);
  text += ':';
  appendDigits(text, offsetMinutes % 60, 2);
  return text;
}

}  // namespace tallidex
