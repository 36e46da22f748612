// SPDX-License-Identifier: MIT
#include "report/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/json_report.h"
#include "report/report.h"

namespace tallidex {
namespace {

// Checks the page builder and its text helpers by calling them and searching the strings they
// return. The text tests compare exact results, then feed random bytes to the escaping and judge
// the output with a separate UTF-8 checker. The page tests start from one small run, change the
// fields under test, render it, and pull counts or regex captures out of the HTML. Bar and line
// geometry is compared as printed text, so the number of decimals counts as well as the value. The
// tests share no mutable state, so their order is free.
const std::string kFFFD = "\xEF\xBF\xBD";

// Whether `s` is well-formed UTF-8, by the table of well-formed byte
// sequences in the Unicode standard (a reading independent of the page's).
bool wellFormed(const std::string& s) {
  // One row per range of lead bytes: byte k of a sequence must lie in lo[k]..hi[k], and only the
  // first n entries are read. The narrowed second bytes do the real work: E0 A0 and F0 90 shut out
  // overlong forms, ED 9F stops before the surrogates, and F4 8F ends at U+10FFFF.
  struct Form {
    unsigned char lo[4], hi[4];
    int n;
  };
  static const Form kForms[] = {
      {{0x00}, {0x7F}, 1},
      {{0xC2, 0x80}, {0xDF, 0xBF}, 2},
      {{0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}, 3},
      {{0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}, 3},
      {{0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}, 3},
      {{0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}, 3},
      {{0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}, 4},
      {{0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}, 4},
      {{0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}, 4},
  };
  std::size_t i = 0;
  while (i < s.size()) {
    bool matched = false;
    for (const Form& f : kForms) {
      // A form longer than what is left cannot match, so a sequence cut off at the end of the
      // string counts as ill-formed, and s[i + k] stays in range.
      if (i + f.n > s.size()) continue;
      bool all = true;
      for (int k = 0; k < f.n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        all = all && b >= f.lo[k] && b <= f.hi[k];
      }
      // The lead-byte ranges of the rows do not overlap, so at most one row can match and the
      // order of the table does not matter.
      if (all) {
        i += f.n;
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

TEST(HtmlTextTest, EscapesMarkupAndMakesBadBytesSafe) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  // The number of replacements follows the longest bad part. E2 82 is a valid start of a
  // three-byte form, so with z after it the pair gives one U+FFFD. In E0 80 AF the 80 may not
  // follow E0, so each of the three bytes stands alone and gives its own. The control case passes
  // its length, 6, because a plain literal would stop at the NUL. The noncharacters are
  // well-formed UTF-8 and are replaced all the same.
  const Case cases[] = {
      {"plain", "UPLOADS 2", "UPLOADS 2"},
      {"a script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"quotes and ampersands", "a&b\"c'd &amp;", "a&amp;b&quot;c&#39;d &amp;amp;"},
      {"two-, three- and four-byte forms kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"tab, line feed, carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"a lead byte before ASCII", "\xC3(", kFFFD + "("},
      {"a lead byte at the end", "ok\xC3", "ok" + kFFFD},
      {"a truncated three-byte form is one replacement", "\xE2\x82z", kFFFD + "z"},
      {"a lone continuation byte", "\x80z", kFFFD + "z"},
      {"an overlong form", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
      {"an overlong slash", "\xC0\xAF", kFFFD + kFFFD},
      {"a surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
      {"bytes never in UTF-8", "\xFF\xFE", kFFFD + kFFFD},
      {"C0 controls", std::string("\x01\x1B[0m\0", 6), kFFFD + kFFFD + "[0m" + kFFFD},
      {"DEL and a C1 control", "\x7F\xC2\x85", kFFFD + kFFFD},
      {"noncharacters", "\xEF\xB7\x90\xEF\xBF\xBE\xF0\x9F\xBF\xBF", kFFFD + kFFFD + kFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(htmlText(c.in), c.want);
  }
}

// Whatever bytes come in, what goes out is UTF-8 that cannot end a text or
// an attribute value, nor start a tag.
TEST(HtmlTextTest, AnyBytesGiveSafeUtf8) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(21);
  const std::regex reference("&(amp|lt|gt|quot|#39);");
  // Inputs are 0 to 11 bytes long, so the empty string and sequences cut short by the end come up
  // often.
  for (int round = 0; round < 20000; ++round) {
    std::string in(random() % 12, '\0');
    for (char& c : in) {
      // Mostly the bytes of UTF-8's forms and of markup.
      const unsigned pick = random() % 4;
      // A quarter of the picks take one of seven markup or plain characters, a quarter a
      // continuation byte 80 to BF, and the remaining half any byte value.
      c = static_cast<char>(pick == 0   ? "<>&\"'x\t"[random() % 7]
                            : pick == 1 ? 0x80 + random() % 0x40
                                        : random() % 256);
    }
    const std::string out = htmlText(in);
    ASSERT_TRUE(wellFormed(out)) << testing::PrintToString(in);
    // With the five references taken out, a markup character still present was not escaped. An
    // ampersand that starts anything else also stays behind and fails the check.
    const std::string bare = std::regex_replace(out, reference, "");
    ASSERT_EQ(bare.find_first_of("<>&\"'"), std::string::npos) << testing::PrintToString(in);
  }
}

TEST(GroupedNumberTest, GroupsThousandsAtEveryMagnitude) {
  struct Case {
    std::int64_t n;
    const char* want;
  };
  // 999 and 1000 sit on either side of the first comma. The minimum is there because its magnitude
  // does not fit in int64_t, so code that simply negates n would overflow.
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {4294967296, "4,294,967,296"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(groupedNumber(c.n), c.want);
}

// Derives the other figures from the number: area 3 has 30 files, 3 of them new and 27 previous.
// Previous bytes are bytes less new bytes and are not clamped, so 200 bytes with 300 new give
// -100.
AreaFigures area(int number, std::string name, std::int64_t bytes, std::int64_t newBytes) {
  AreaFigures a;
  a.number = number;
  a.listName = std::move(name);
  a.files = number * 10;
  a.bytes = bytes;
  a.newFiles = number;
  a.newBytes = newBytes;
  a.previousFiles = a.files - a.newFiles;
  a.previousBytes = bytes - newBytes;
  return a;
}

// The totals agree with the areas: 10 + 20 + 30 + 40 files, and 1000 + 500 + 0 + 250 bytes, which
// is 0.0017 megabytes. They are plain fields, so a test that changes the areas must set the totals
// too if it needs them to agree. History is left unset, and the tests that want trend charts add
// it.
RunFigures smallRun() {
  RunFigures r;
  r.bbsName = "Night Owl";
  r.sysopName = "Ada";
  r.localTime = "2027-01-04T03:15:00+01:00";
  r.areas = {area(1, "UPLOADS", 1000, 100), area(2, "UTILS", 500, 500), area(3, "EMPTY", 0, 0),
             area(4, "TEXTS", 250, 0)};
  r.totalFiles = 100;
  r.totalBytes = 1750;
  r.totalMegabytes = "0.0017";
  return r;
}

HistoryPoint run(std::string time, std::int64_t files, std::int64_t bytes) {
  return {std::move(time), files, bytes};
}

// The search resumes one character after each hit, so overlapping occurrences count separately.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Returns the first capture group of each match in the order of the text, so the pattern needs a
// group. The regex is a named local because the iterator keeps a pointer to it, and a temporary
// would be gone before the loop.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(WebPageTest, IsOneDocumentThatRunsNothingAndFetchesNothing) {
  RunFigures r = smallRun();
  r.history = {run("2027-01-03T03:15:00+01:00", 90, 1500), run(r.localTime, 100, 1750)};
  const std::string page = webPage(r);
  // rfind with position 0 can only match at the very start, which makes this a prefix test.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  for (const char* absent : {"<script", "src=", "href=", "http:", "https:", "@import", "<link"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  EXPECT_EQ(count(page, "<table"), 2u);  // the areas, and every run's figures
  EXPECT_EQ(count(page, "<caption>"), 2u);
  // The bar chart plus the two trend charts, files and megabytes.
  EXPECT_EQ(count(page, "role=\"img\""), 3u);
  // Every element named once, and every name a chart refers to is there.
  const std::vector<std::string> ids = matches(page, "id=\"([^\"]+)\"");
  // The set drops duplicates, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (const std::string& refs : matches(page, "aria-labelledby=\"([^\"]+)\"")) {
    // aria-labelledby holds a list of ids separated by spaces, and each one has to be looked up.
    std::istringstream words(refs);
    for (std::string id; words >> id;)
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  }
  EXPECT_NE(page.find("<time datetime=\"2027-01-04T03:15:00+01:00\">2027-01-04 03:15:00 "
                      "(UTC+01:00)</time>"),
            std::string::npos);
}

TEST(WebPageTest, WithoutHistoryHasNoTrendCharts) {
  const std::string page = webPage(smallRun());
  EXPECT_EQ(count(page, "role=\"img\""), 1u);
  EXPECT_EQ(page.find("polyline"), std::string::npos);
}

TEST(WebPageTest, EveryTextOfTheRunIsEscaped) {
  RunFigures r = smallRun();
  const std::string hostile = "<script>alert(1)</script>";
  r.bbsName = hostile;
  r.sysopName = "\"><img onerror=x>";
  r.localTime = "<b>now</b>";
  r.areas[0].listName = "</desc><svg onload=x>";
  r.areas[1].description = "</span></th><script>x</script>";
  // The second time is a valid one, so the check below for no time element also covers the
  // history's rows.
  r.history = {run("<i>then</i>", 1, 1), run("2027-01-04T03:15:00+01:00", 2, 2)};
  const std::string page = webPage(r);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<svg onload"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<time"), std::string::npos);  // a time that is not one goes in as text
  EXPECT_EQ(count(page, "&lt;script&gt;alert(1)&lt;/script&gt;"), 2u);  // title and heading
  EXPECT_TRUE(wellFormed(page));
}

TEST(WebPageTest, TimesHtmlRefusesGoInAsText) {
  // A leap second, an offset past 23 hours and one past 59 minutes.
  for (const char* refused :
       {"2027-01-04T03:15:60+01:00", "2027-01-04T03:15:00+24:00", "2027-01-04T03:15:00+01:60"}) {
    RunFigures r = smallRun();
    r.localTime = refused;
    r.history = {run(refused, 1, 1)};
    const std::string page = webPage(r);
    EXPECT_EQ(page.find("<time"), std::string::npos) << refused;
    // These times hold no character that needs a reference, so the raw text can be searched for as
    // it is.
    EXPECT_NE(page.find(refused), std::string::npos) << refused;
    EXPECT_TRUE(wellFormed(page)) << refused;
  }
}

TEST(WebPageTest, AllFiguresInFullEvenWhereTheBulletinOverflows) {
  RunFigures r = smallRun();
  r.areas[0].bytes = 98'765'432'109;
  r.areas[0].previousBytes = 98'765'432'000;
  r.totalBytes = 12'945'678'901;
  // The bulletin's figure past its mask, as the JSON report carries it
  // (12345.9619, where the exact quotient rounds to 12345.9615).
  r.totalMegabytes = totalMegabytesText(r.totalBytes);
  ASSERT_EQ(r.totalMegabytes, "%12345.9619");
  ASSERT_EQ(jsonMegabytes(r.totalMegabytes), "12345.9619");
  std::string page = webPage(r);
  EXPECT_NE(page.find(">98,765,432,109</td>"), std::string::npos);
  EXPECT_NE(page.find(">98,765,432,000</td>"), std::string::npos);
  EXPECT_NE(page.find(">12,945,678,901</td>"), std::string::npos);
  EXPECT_NE(page.find("12,345.9619 megabytes"), std::string::npos);
  EXPECT_EQ(page.find('%' + std::string("12345")), std::string::npos);
  // A figure the bulletin printed whole is the page's, grouped.
  r.totalMegabytes = "12345.9614";
  // This differs in the last digit from the quotient of totalBytes, so it is found only if the
  // page takes the given text and does not work the figure out again.
  page = webPage(r);
  EXPECT_NE(page.find("12,345.9614 megabytes"), std::string::npos);
  // The columns' sums in the totals row, beyond 64 bits if need be.
  r.areas[0].previousBytes = r.areas[1].previousBytes = std::numeric_limits<std::int64_t>::max();
  page = webPage(r);
  // Twice 9,223,372,036,854,775,807 plus the 250 previous bytes of the fourth area. That is past
  // the unsigned 64-bit range too, so a wider integer type of 64 bits would not be enough.
  EXPECT_NE(page.find(">18,446,744,073,709,551,864</td>"), std::string::npos);
}

// The bars: each area's bar ends at its share of the largest area's bytes,
// its new part last.
TEST(WebPageTest, BarsAreInProportionToBytes) {
  struct Case {
    const char* name;
    std::vector<AreaFigures> areas;
    std::vector<std::string> oldWidths, newStarts, newWidths;
  };
  // Widths are percentages of the largest area's bytes, and the new part starts where the old one
  // ends. Area A of the first case has 900 old bytes of 1000, hence 90 wide, then 10 from 90. New
  // bytes are held between 0 and the area's bytes: 300 of 200 fill the bar, and -5 counts as none.
  // When the largest is 0 every width is 0, with no division by it.
  const Case cases[] = {
      {"a largest area and smaller ones",
       {area(1, "A", 1000, 100), area(2, "B", 500, 500), area(3, "C", 0, 0), area(4, "D", 250, 0)},
       {"90.0000", "0.0000", "0.0000", "25.0000"},
       {"90.0000", "0.0000", "0.0000", "25.0000"},
       {"10.0000", "50.0000", "0.0000", "0.0000"}},
      {"thirds to four decimals",
       {area(1, "A", 3, 1), area(2, "B", 1, 0)},
       {"66.6667", "33.3333"},
       {"66.6667", "33.3333"},
       {"33.3333", "0.0000"}},
      {"new bytes beyond the bytes fill the bar and no more",
       {area(1, "A", 200, 300), area(2, "B", 100, -5)},
       {"0.0000", "50.0000"},
       {"0.0000", "50.0000"},
       {"100.0000", "0.0000"}},
      {"nothing anywhere",
       {area(1, "A", 0, 0), area(2, "B", 0, 0)},
       {"0.0000", "0.0000"},
       {"0.0000", "0.0000"},
       {"0.0000", "0.0000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFigures r = smallRun();
    r.areas = c.areas;
    const std::string page = webPage(r);
    // Both rectangles are expected for every area, even at zero width, so the lists line up with
    // the areas by index.
    EXPECT_EQ(matches(page, "<rect class=\"old\" x=\"0\" y=\"\\d+\" width=\"([0-9.]+)%\""),
              c.oldWidths);
    EXPECT_EQ(matches(page, "<rect class=\"new\" x=\"([0-9.]+)%\""), c.newStarts);
    EXPECT_EQ(matches(page, "<rect class=\"new\" x=\"[0-9.]+%\" y=\"\\d+\" width=\"([0-9.]+)%\""),
              c.newWidths);
  }
}

TEST(WebPageTest, NoAreasGiveATableWithoutRowsAndNoBarChart) {
  RunFigures r = smallRun();
  r.areas.clear();
  r.totalFiles = r.totalBytes = 0;
  const std::string page = webPage(r);
  EXPECT_NE(page.find("<tbody>\n</tbody>"), std::string::npos);
  EXPECT_NE(page.find("No file areas are configured."), std::string::npos);
  EXPECT_EQ(page.find("role=\"img\""), std::string::npos);
}

// The x coordinates of a history chart's line, in thousandths of its width.
std::vector<std::string> lineXs(const std::string& page) {
  const std::vector<std::string> lines = matches(page, "points=\"([^\"]*)\"");
  if (lines.empty()) return {};
  return matches(lines.front(), "([0-9.]+),");
}

TEST(WebPageTest, HistoryLiesAlongTimeAndShowsTheLastYearOfRuns) {
  RunFigures r = smallRun();
  r.history = {run("2027-01-01T00:00:00+00:00", 1, 1), run("2027-01-02T00:00:00+00:00", 2, 2),
               run("2027-01-05T01:00:00+01:00", 3, 3)};  // 2027-01-05 00:00 UTC
  // The span is four days and the second run comes one day in, hence 250. The last time counts as
  // midnight UTC only once its offset is applied; read without it, the span would be 97 hours and
  // the middle point about 247.4.
  EXPECT_EQ(lineXs(webPage(r)), (std::vector<std::string>{"0.0", "250.0", "1000.0"}));
  // A time that cannot be read puts the runs evenly by their order.
  r.history[1].localTime = "yesterday";
  // One unreadable time moves the whole line to even spacing, not just its own point.
  EXPECT_EQ(lineXs(webPage(r)), (std::vector<std::string>{"0.0", "500.0", "1000.0"}));
  // One run: a level line across.
  r.history = {run("2027-01-01T00:00:00+00:00", 5, 5)};
  EXPECT_EQ(lineXs(webPage(r)), (std::vector<std::string>{"0.0", "1000.0"}));

  r.history.clear();
  // The labels run from 2026-1000 to 2026-1399, all four digits long, so none is the start of
  // another and the searches below are exact. Of 400 runs the last 365 stay, which drops the first
  // 35 and makes 2026-1035 the oldest one shown.
  for (int i = 0; i < 400; ++i)
    r.history.push_back(run("2026-" + std::to_string(1000 + i) + "T00:00:00Z", i, i));
  const std::string page = webPage(r);
  EXPECT_EQ(lineXs(page).size(), kMaxHistoryRuns);
  EXPECT_NE(page.find("The last 365 runs"), std::string::npos);
  EXPECT_EQ(page.find("2026-1034"), std::string::npos);  // the 35th run is left out
  EXPECT_NE(page.find("2026-1035"), std::string::npos);
}

}  // namespace
}  // namespace tallidex
