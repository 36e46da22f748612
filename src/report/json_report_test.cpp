// SPDX-License-Identifier: MIT
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "textio/utf8_text.h"

namespace tallidex {
namespace {

// Pins down the exact text of the JSON report, from a whole document to a single string or figure.
// Tests of a whole report start from the one-area figures built here and change the fields they
// are about, so an expected value a test does not set comes from this function. The string tests
// call jsonString directly, first on fixed pairs, then on short byte sequences read back by a
// small decoder.
RunFigures oneArea() {
  RunFigures figures;
  figures.bbsName = "The Night Owl";
  figures.sysopName = "Kim Sysop";
  figures.localTime = "2027-01-04T01:38:59+01:00";
  AreaFigures games;
  games.number = 1;
  games.listName = "GAMES";
  games.description = "Games for DOS";
  games.hostPath = "/srv/bbs/lists/GAMES";
  // Previous plus new gives current: 118 + 2 = 120 files and 34000000 + 567890 = 34567890 bytes.
  // The totals below repeat this area's figures.
  games.previousFiles = 118;
  games.previousBytes = 34000000;
  games.newFiles = 2;
  games.newBytes = 567890;
  games.files = 120;
  games.bytes = 34567890;
  figures.areas.push_back(games);
  figures.totalFiles = 120;
  figures.totalBytes = 34567890;
  figures.totalMegabytes = "32.9665";
  return figures;
}

TEST(JsonReport, WritesTheWholeDocument) {
  RunFigures figures = oneArea();
  // The second area holds the edge cases: a number that skips 2, no description, which becomes
  // null, a negative figure and both ends of the 64-bit range. The expected totals stay at 120
  // files, so the report prints the totals it is given and does not add up the areas.
  AreaFigures utils;
  utils.number = 3;
  utils.listName = "UTILS";
  utils.hostPath = "/srv/bbs/lists/UTILS";
  utils.previousBytes = -5;
  utils.files = std::numeric_limits<std::int64_t>::max();
  utils.bytes = std::numeric_limits<std::int64_t>::min();
  figures.areas.push_back(utils);
  EXPECT_EQ(jsonReport(figures),
            "{\n"
            "  \"format\": \"tallidex-report\",\n"
            "  \"version\": 1,\n"
            "  \"bbs_name\": \"The Night Owl\",\n"
            "  \"sysop_name\": \"Kim Sysop\",\n"
            "  \"local_time\": \"2027-01-04T01:38:59+01:00\",\n"
            "  \"areas\": [\n"
            "    {\n"
            "      \"number\": 1,\n"
            "      \"list_name\": \"GAMES\",\n"
            "      \"description\": \"Games for DOS\",\n"
            "      \"host_path\": \"/srv/bbs/lists/GAMES\",\n"
            "      \"previous\": {\"files\": 118, \"bytes\": 34000000},\n"
            "      \"new\": {\"files\": 2, \"bytes\": 567890},\n"
            "      \"current\": {\"files\": 120, \"bytes\": 34567890}\n"
            "    },\n"
            "    {\n"
            "      \"number\": 3,\n"
            "      \"list_name\": \"UTILS\",\n"
            "      \"description\": null,\n"
            "      \"host_path\": \"/srv/bbs/lists/UTILS\",\n"
            "      \"previous\": {\"files\": 0, \"bytes\": -5},\n"
            "      \"new\": {\"files\": 0, \"bytes\": 0},\n"
            "      \"current\": {\"files\": 9223372036854775807, \"bytes\": -9223372036854775808}\n"
            "    }\n"
            "  ],\n"
            "  \"totals\": {\n"
            "    \"files\": 120,\n"
            "    \"bytes\": 34567890,\n"
            "    \"megabytes\": 32.9665\n"
            "  }\n"
            "}\n");
}

TEST(JsonReport, NoAreasGiveAnEmptyList) {
  RunFigures figures = oneArea();
  figures.areas.clear();
  EXPECT_NE(jsonReport(figures).find("\n  \"areas\": [],\n"), std::string::npos);
}

TEST(JsonReport, EscapesStringsByTheJsonRules) {
  // The control bytes carry a length of 5 because a view of the bare literal would stop at its
  // leading NUL. The U+2028 text is split because a hex escape takes in all hex digits after it,
  // the letter b included. ED A0 80 has the shape of a surrogate, which UTF-8 forbids, and gives
  // one U+FFFD a byte.
  constexpr struct {
    std::string_view text, json;
  } kCases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\PCB\\GAMES", "\"C:\\\\PCB\\\\GAMES\""},
      {"/a/b", "\"/a/b\""},  // "/" may stay as it is
      {"tab\there\r\nnext\bx\fy", "\"tab\\there\\r\\nnext\\bx\\fy\""},
      {std::string_view("\0\x01\x1A\x1F\x7F", 5), "\"\\u0000\\u0001\\u001a\\u001f\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "\"a\\u2028b\\u2029c\""},
      // Bytes that are not UTF-8, as a host path may hold: U+FFFD each.
      {"/srv/\xE9t\xE9/\xC3", "\"/srv/\xEF\xBF\xBDt\xEF\xBF\xBD/\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

// A JSON string's text as a strict reader decodes it, or nothing when the
// string breaks the JSON rules (a raw control character, quote or backslash;
// an unknown escape; text after the closing quote).
std::optional<std::string> decodedJsonString(std::string_view json) {
  // The length test comes first: front and back need a non-empty view, and a lone quote would pass
  // as both the opening and the closing one.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  json = json.substr(1, json.size() - 2);
  std::string out;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const auto c = static_cast<unsigned char>(json[at]);
    if (c < 0x20 || c == '"') return std::nullopt;
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A backslash at the end of the body would have escaped the closing quote, leaving the string
    // open.
    if (++at >= json.size()) return std::nullopt;
    switch (json[at]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        if (at + 4 >= json.size()) return std::nullopt;
        const unsigned code = std::stoul(std::string(json.substr(at + 1, 4)), nullptr, 16);
        at += 4;
        // Puts the code back into one, two or three UTF-8 bytes. 0x2028 takes the last branch:
        // 0xE0 | 2, 0x80 | 0 and 0x80 | 0x28 give E2 80 A8.
        if (code < 0x80) {
          out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
          out.push_back(static_cast<char>(0xC0 | (code >> 6)));
          out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xE0 | (code >> 12)));
          out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Every text of one and two bytes, and every two between E2 (the lead of
// U+2028 and U+2029) and a quote: valid UTF-8 out, and decoded it gives
// the text with U+FFFD for its ill-formed parts.
TEST(JsonReport, EveryShortTextGivesAStringThatDecodesToIt) {
  // An ASSERT returns from the lambda only, so a failing text ends its own check and the loops go
  // on.
  auto check = [](const std::string& text) {
    const std::string json = jsonString(text);
    ASSERT_EQ(firstNonUtf8Byte(json), json.size()) << testing::PrintToString(text);
    // An empty optional equals no string, so a text the decoder refuses fails here too.
    ASSERT_EQ(decodedJsonString(json), withReplacementCharacters(text))
        << testing::PrintToString(text);
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      check(std::string{static_cast<char>(a), static_cast<char>(b)});
      // The closing quote shows whether a broken sequence swallows what follows it: after E2 41 42
      // it must still come out escaped.
      check(std::string{'\xE2', static_cast<char>(a), static_cast<char>(b), '"'});
    }
  }
}

TEST(JsonReport, EveryStringFieldIsEscaped) {
  RunFigures figures = oneArea();
  figures.bbsName = "\"B\\B\"";
  figures.sysopName = "\n";
  figures.localTime = "\x01";
  figures.areas[0].listName = "\"L\"";
  figures.areas[0].description = "\x7F";
  figures.areas[0].hostPath = "/\xFF";
  const std::string json = jsonReport(figures);
  // The wanted pieces join key, value and comma, so a value escaped correctly but written under
  // another key fails as well.
  for (const std::string_view want :
       {"\"bbs_name\": \"\\\"B\\\\B\\\"\",", "\"sysop_name\": \"\\n\",",
        "\"local_time\": \"\\u0001\",", "\"list_name\": \"\\\"L\\\"\",",
        "\"description\": \"\\u007f\",", "\"host_path\": \"/\xEF\xBF\xBD\","}) {
    EXPECT_NE(json.find(want), std::string::npos) << want;
  }
}

// The overflow mark and leading blanks go, a bare point gains a zero, and the exponent letter D
// becomes E. Text that JSON would still not take as a number, such as 007.5 or 1. with no digit
// after the point, gives an empty result.
TEST(JsonReport, MegabytesBecomeAJsonNumber) {
  constexpr struct {
    std::string_view bulletin, json;
  } kCases[] = {
      {"0.0000", "0.0000"},
      {"117.7376", "117.7376"},
      {"%12345.5996", "12345.5996"},
      {"   1.0000", "1.0000"},
      {".5000", "0.5000"},
      {"-.0313", "-0.0313"},
      {"-1.5000", "-1.5000"},
      {"%-12345.5996", "-12345.5996"},
      {"1.5D+07", "1.5E+07"},
      {"2048", "2048"},
      {"", ""},
      {"%", ""},
      {"1.2.3", ""},
      {"007.5", ""},
      {"1.", ""},
      {"abc", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bulletin);
    EXPECT_EQ(jsonMegabytes(c.bulletin), c.json);
  }
  // A figure that is no number gives way to the quotient worked out afresh.
  RunFigures figures = oneArea();
  // 1572864 / 1048576 is 1.5. No comma follows in the match because megabytes is the last member
  // of the totals.
  figures.totalMegabytes = "";
  figures.totalBytes = 1572864;
  EXPECT_NE(jsonReport(figures).find("\"megabytes\": 1.5000\n"), std::string::npos);
}

}  // namespace
}  // namespace tallidex
