// SPDX-License-Identifier: MIT
#include "run/run_figures_text.h"

#include <gtest/gtest.h>

namespace tallidex {
namespace {

// Checks the two text conversions against fixed results. The times cover both sides of the
// rounding limit, 49 and 50 hundredths, offsets with half and quarter hours, carries over a year's
// end and into a leap day, and a year of three digits.
TEST(RunFiguresText, TheRunTimeIsTheSecondTheBulletinShowsWithItsOffset) {
  struct Case {
    LocalTime now;
    const char* want;
  };
  const Case kCases[] = {
      {{1994, 3, 1, 22, 30, 0, 49, 0}, "1994-03-01T22:30:00Z"},
      {{1994, 3, 1, 22, 30, 0, 50, 3600}, "1994-03-01T22:30:01+01:00"},
      {{2027, 1, 4, 1, 38, 59, 0, -(3 * 3600 + 30 * 60)}, "2027-01-04T01:38:59-03:30"},
      {{2027, 1, 4, 1, 38, 59, 0, 5 * 3600 + 45 * 60}, "2027-01-04T01:38:59+05:45"},
      // Where the bulletin shows 24:00:00, the next day begins.
      {{1999, 12, 31, 23, 59, 59, 50, 0}, "2000-01-01T00:00:00Z"},
      {{2024, 2, 28, 23, 59, 59, 99, 0}, "2024-02-29T00:00:00Z"},
      {{990, 7, 15, 9, 5, 7, 0, 0}, "0990-07-15T09:05:07Z"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(isoLocalTime(c.now), c.want);
  }
}

TEST(RunFiguresText, CodePage437NamesBecomeTheGlyphsTheScreenShows) {
  EXPECT_EQ(utf8OfCp437("Caf\x82 \xCD\xCD BBS"), "Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90 BBS");
  EXPECT_EQ(utf8OfCp437("plain"), "plain");
  // The length is given because the text starts with a byte 0, which would end a plain C string;
  // that byte becomes a blank.
  EXPECT_EQ(utf8OfCp437(std::string_view("\0\x01", 2)), " \xE2\x98\xBA");
}

}  // namespace
}  // namespace tallidex
