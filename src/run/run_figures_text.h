// SPDX-License-Identifier: MIT
// The texts of a run's figures as the outputs beyond the bulletin carry
// them: UTF-8 names and the run's time in ISO 8601.
#pragma once

#include <string>
#include <string_view>

#include "textio/local_clock.h"

namespace tallidex {

// Code page 437 text (a name from TALLIDX.CFG) in UTF-8, each byte as the
// glyph the screen shows for it.
std::string utf8OfCp437(std::string_view text);

// The run's local date and time in ISO 8601 with its offset from UTC,
// "2027-01-04T01:38:59+01:00" ("Z" for none): the second that the bulletin
// shows, rounded on the hundredths, and carried into the date where the
// bulletin shows 24:00:00.
std::string isoLocalTime(const LocalTime& now);

}  // namespace tallidex
