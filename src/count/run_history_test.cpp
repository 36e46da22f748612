// SPDX-License-Identifier: MIT
#include "count/run_history.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/malformed_file.h"

namespace tallidex {
namespace {

// Tests the run history in both directions: rows to text and text to rows, the faults that
// malformed text raises, and the runs that may not be added. Expected text is spelled out byte for
// byte while expected rows mostly come from appendRun, so a mistake made alike in writing and
// reading still shows. Malformed input goes through faultOf, which turns the exception into one
// comparable string. Nothing touches the disk, as the path is just a label that must come back in
// a fault.
const std::string kPath = "/srv/bbs/history.csv";
// Spelled out with its line end instead of built from kRunHistoryHeader, so that a change to that
// constant makes these tests fail.
constexpr std::string_view kHeader = "run_time,area,list_name,files,bytes\r\n";
constexpr std::string_view kFirst = "2027-01-03T23:00:05+01:00";
constexpr std::string_view kSecond = "2027-01-04T23:00:07+01:00";

// What reading `bytes` ends with: the line and reason, or "" when it reads.
std::string faultOf(std::string_view bytes) {
  try {
    readRunHistory(bytes, kPath);
    // Cannot be mistaken for a fault, whose text begins with "line ".
    return "";
  } catch (const MalformedFileEnd& end) {
    // Checked here for every fault, so the table of cases needs to give only the line and the
    // reason.
    EXPECT_EQ(end.exitStatus(), 1);
    EXPECT_EQ(end.hostPath(), kPath);
    return "line " + std::to_string(end.line()) + ": " + end.reason();
  }
}

// Two runs that between them hold a gap in the area numbers, the highest area 40, a negative size
// and a row of zeros. The totals are true sums: 34567890 - 1200345 = 33367545 in the first run and
// 34600000 + 0 + 1 = 34600001 in the second.
RunHistory twoRuns() {
  RunHistory history;
  appendRun(history, kFirst, {{1, "GAMES", 120, 34567890}, {3, "UTILS", 75, -1200345}}, 195,
            33367545);
  appendRun(history, kSecond, {{1, "GAMES", 121, 34600000}, {3, "UTILS", 0, 0}, {40, "LAST", 1, 1}},
            122, 34600001);
  return history;
}

TEST(RunHistory, WritesRowsPerAreaAndATotalsRowPerRun) {
  const std::string text = runHistoryText(twoRuns());
  EXPECT_EQ(text, std::string(kHeader) +
                      "2027-01-03T23:00:05+01:00,1,GAMES,120,34567890\r\n"
                      "2027-01-03T23:00:05+01:00,3,UTILS,75,-1200345\r\n"
                      "2027-01-03T23:00:05+01:00,total,,195,33367545\r\n"
                      "2027-01-04T23:00:07+01:00,1,GAMES,121,34600000\r\n"
                      "2027-01-04T23:00:07+01:00,3,UTILS,0,0\r\n"
                      "2027-01-04T23:00:07+01:00,40,LAST,1,1\r\n"
                      "2027-01-04T23:00:07+01:00,total,,122,34600001\r\n");
  // Goes round twice: the rows read must equal those written, and writing them again must give the
  // same bytes.
  const RunHistory read = readRunHistory(text, kPath);
  EXPECT_EQ(read, twoRuns());
  EXPECT_EQ(runHistoryText(read), text);
  const std::vector<RunTotals> want = {{std::string(kFirst), 195, 33367545},
                                       {std::string(kSecond), 122, 34600001}};
  EXPECT_EQ(runTotals(read), want);
}

TEST(RunHistory, EmptyHistories) {
  // A history with no runs is still written with its header line, so its text is not empty.
  EXPECT_EQ(runHistoryText(RunHistory{}), kHeader);
  // Four texts that hold no rows: no bytes at all, a byte order mark alone, and the header with
  // either kind of line end. The first two are accepted without a header.
  for (const std::string_view bytes :
       {std::string_view(""), std::string_view("\xEF\xBB\xBF"), kHeader,
        std::string_view("run_time,area,list_name,files,bytes\n")}) {
    SCOPED_TRACE(bytes);
    EXPECT_TRUE(readRunHistory(bytes, kPath).rows.empty());
  }
  RunHistory noAreas;
  // A run without areas consists of its totals row alone. Its time ends in Z, so the short form of
  // the offset makes the round trip too.
  appendRun(noAreas, "2027-01-04T00:00:00Z", {}, 0, 0);
  EXPECT_EQ(runHistoryText(noAreas), std::string(kHeader) + "2027-01-04T00:00:00Z,total,,0,0\r\n");
  EXPECT_EQ(readRunHistory(runHistoryText(noAreas), kPath), noAreas);
}

// Names that need quotes keep every byte through a write and a read.
TEST(RunHistory, QuotesTheFieldsThatNeedIt) {
  RunHistory history;
  // The names cover a comma, inner quotes, outer blanks, line ends, a lone quote and a letter
  // outside ASCII. The lone quote becomes four: one to open, two for the text, one to close. The
  // carriage return before MORE has no line feed after it, which is allowed between quotes though
  // not outside them. The last name has no character that calls for quotes and is written bare.
  appendRun(history, kFirst,
            {{1, "A,B", 1, 2},
             {2, "SAY \"HI\"", 3, 4},
             {3, " EDGE ", 5, 6},
             {4, "TWO\r\nLINES\nAND\rMORE", 7, 8},
             {5, "\"", 9, 10},
             {6, "M\xC3\x9CSIK", 11, 12}},
            36, 42);
  const std::string text = runHistoryText(history);
  EXPECT_EQ(text, std::string(kHeader) +
                      "2027-01-03T23:00:05+01:00,1,\"A,B\",1,2\r\n"
                      "2027-01-03T23:00:05+01:00,2,\"SAY \"\"HI\"\"\",3,4\r\n"
                      "2027-01-03T23:00:05+01:00,3,\" EDGE \",5,6\r\n"
                      "2027-01-03T23:00:05+01:00,4,\"TWO\r\nLINES\nAND\rMORE\",7,8\r\n"
                      "2027-01-03T23:00:05+01:00,5,\"\"\"\",9,10\r\n"
                      "2027-01-03T23:00:05+01:00,6,M\xC3\x9CSIK,11,12\r\n"
                      "2027-01-03T23:00:05+01:00,total,,36,42\r\n");
  EXPECT_EQ(readRunHistory(text, kPath), history);
}

// What a spreadsheet may make of the file: every field quoted, LF line
// ends, a byte order mark.
TEST(RunHistory, ReadsTheFileAsASpreadsheetSavesIt) {
  // The mark has to go before the first field is read, or the quote behind it would count as a
  // quote inside a plain field. Quoted and plain rows are mixed, 03 and 0075 must lose their
  // leading zeros, and the quoted empty list name of the totals row must count as empty.
  const RunHistory history = readRunHistory(
      "\xEF\xBB\xBF\"run_time\",\"area\",\"list_name\",\"files\",\"bytes\"\n"
      "\"2027-01-03T23:00:05+01:00\",\"1\",\"GAMES\",\"120\",\"34567890\"\n"
      "2027-01-03T23:00:05+01:00,03,UTILS,0075,-1200345\n"
      "2027-01-03T23:00:05+01:00,total,\"\",195,33367545\n",
      kPath);
  RunHistory want;
  appendRun(want, kFirst, {{1, "GAMES", 120, 34567890}, {3, "UTILS", 75, -1200345}}, 195, 33367545);
  EXPECT_EQ(history, want);
}

TEST(RunHistory, KeepsEvery64BitValue) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  RunHistory history;
  // The least value has a magnitude of 2^63, one more than the largest positive value, so it takes
  // a path of its own when read. The totals are not the sums of the rows, which neither writing
  // nor reading minds.
  appendRun(history, kFirst, {{1, "BIG", kMost, kLeast}, {2, "SMALL", 0, kMost}}, kMost, kLeast);
  const std::string text = runHistoryText(history);
  EXPECT_NE(text.find(",1,BIG,9223372036854775807,-9223372036854775808\r\n"), std::string::npos);
  EXPECT_EQ(readRunHistory(text, kPath), history);
}

TEST(RunHistory, MalformedFilesNameTheLine) {
  const std::string h(kHeader);
  const std::string row = std::string(kFirst) + ",1,GAMES,120,345\r\n";
  const std::string total = std::string(kFirst) + ",total,,120,345\r\n";
  // Builds a row of the first run from the fields after its time, with the line end added.
  auto line = [](std::string_view fields) {
    return std::string(kFirst) + "," + std::string(fields) + "\r\n";
  };
  const struct {
    std::string bytes, fault;
  } kCases[] = {
      {"run_time,area,list,files,bytes\r\n",
       "line 1: the first line is not the header run_time,area,list_name,files,bytes"},
      {"run_time,area,list_name,files\r\n",
       "line 1: the first line is not the header run_time,area,list_name,files,bytes"},
      {"RUN_TIME,AREA,LIST_NAME,FILES,BYTES\r\n",
       "line 1: the first line is not the header run_time,area,list_name,files,bytes"},
      {h + row + line("2,UTILS,1") + total,
       "line 3: a row has 4 fields where 5 belong (run_time,area,list_name,files,bytes)"},
      {h + row + "\r\n" + total,
       "line 3: a row has 1 field where 5 belong (run_time,area,list_name,files,bytes)"},
      {h + row + line("2,UTILS,1,2,3") + total,
       "line 3: a row has 6 fields where 5 belong (run_time,area,list_name,files,bytes)"},
      {h + "2027-01-03 23:00:05,1,GAMES,1,2\r\n",
       "line 2: the run_time field \"2027-01-03 23:00:05\" is not a local time such as "
       "2027-01-04T01:38:59+01:00"},
      {h + "2027-13-03T23:00:05+01:00,1,GAMES,1,2\r\n",
       "line 2: the run_time field \"2027-13-03T23:00:05+01:00\" is not a local time such as "
       "2027-01-04T01:38:59+01:00"},
      {h + "2027-01-03T23:00:05,1,GAMES,1,2\r\n",
       "line 2: the run_time field \"2027-01-03T23:00:05\" is not a local time such as "
       "2027-01-04T01:38:59+01:00"},
      {h + line("41,GAMES,1,2"),
       "line 2: the area field \"41\" is neither an area number from 1 to 40 nor total"},
      {h + line("0,GAMES,1,2"),
       "line 2: the area field \"0\" is neither an area number from 1 to 40 nor total"},
      {h + line("TOTAL,,1,2"),
       "line 2: the area field \"TOTAL\" is neither an area number from 1 to 40 nor total"},
      {h + line("1,,1,2"), "line 2: the row of area 1 has no list name"},
      {h + line("total,GAMES,1,2"),
       "line 2: a totals row with a list name (its list_name field is left empty)"},
      {h + line("1,GAMES,-1,2"),
       "line 2: the files field \"-1\" is not a whole number from 0 to 9223372036854775807"},
      {h + line("1,GAMES,9223372036854775808,2"),
       "line 2: the files field \"9223372036854775808\" is not a whole number from 0 to "
       "9223372036854775807"},
      {h + line("1,GAMES,+1,2"),
       "line 2: the files field \"+1\" is not a whole number from 0 to 9223372036854775807"},
      {h + line("1,GAMES, 1,2"),
       "line 2: the files field \" 1\" is not a whole number from 0 to 9223372036854775807"},
      {h + line("1,GAMES,,2"),
       "line 2: the files field \"\" is not a whole number from 0 to 9223372036854775807"},
      {h + line("1,GAMES,1,1.5"),
       "line 2: the bytes field \"1.5\" is not a whole number within 64 bits"},
      {h + line("1,GAMES,1,-"),
       "line 2: the bytes field \"-\" is not a whole number within 64 bits"},
      {h + line("1,GAMES,1,-9223372036854775809"),
       "line 2: the bytes field \"-9223372036854775809\" is not a whole number within 64 bits"},
      {h + line("1,GAMES,1,99999999999999999999999999999999999999999999"),
       "line 2: the bytes field is not a whole number within 64 bits"},
      {h + line("1,GA\"MES,1,2"),
       "line 2: a double quote inside a field that does not begin with one (a quote in a field "
       "is doubled, the field put between quotes)"},
      {h + line("1,\"GAMES\"X,1,2"), "line 2: text after the closing double quote of a field"},
      {h + row + line("2,\"UTILS\r\n,1,2") + total,
       "line 3: a field opens with a double quote that is never closed"},
      {h + row + line("2,\"UT\r\nILS\",1,2\rX") + total,
       "line 4: a carriage return that is not followed by a line feed"},
      {h + row + line("1,AGAIN,1,2"),
       "line 3: area 1 appears twice in the run of " + std::string(kFirst)},
      {h + row + std::string(kSecond) + ",total,,1,2\r\n",
       "line 3: the run time " + std::string(kSecond) + " differs from " + std::string(kFirst) +
           " of the rows above, whose run has no totals row"},
      {h + row + total + row,
       "line 4: the run of " + std::string(kFirst) + " ends without its totals row"},
      {h + row + total.substr(0, total.size() - 2),
       "line 3: the last line has no line end: the file may have been cut short"},
      {"run_time,area,list_name,files,bytes",
       "line 1: the last line has no line end: the file may have been cut short"},
      {h + row + "2027-01-03T23:00:05+01:00,2,M\xFCSIK,1,2\r\n" + total,
       "line 3: byte 0xFC is not UTF-8 text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(faultOf(c.bytes), c.fault);
  }
}

// A file cut short anywhere, as a full disk or a killed editor leaves it,
// either reads as the runs it still holds whole or names a line of it.
TEST(RunHistory, EveryTruncationReadsOrNamesALine) {
  const RunHistory whole = twoRuns();
  const std::string text = runHistoryText(whole);
  std::size_t lines = 0;
  // No name in twoRuns holds a line end, so the line feeds are the lines: one header, three rows
  // and four rows make 8.
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  // Runs from no bytes up to and including the whole text. Four sizes read without a fault: 0, the
  // end of the header, and the end of each of the two runs. A cut elsewhere leaves a line without
  // its end, a carriage return without its line feed or a run without its totals row.
  for (std::size_t size = 0; size <= text.size(); ++size) {
    SCOPED_TRACE(size);
    try {
      const RunHistory history = readRunHistory(std::string_view(text).substr(0, size), kPath);
      // Has to be an ASSERT, which leaves the test on failure: with more rows than the whole
      // history, the iterator below would pass its end.
      ASSERT_LE(history.rows.size(), whole.rows.size());
      const std::vector<HistoryRow> prefix(whole.rows.begin(),
                                           whole.rows.begin() + history.rows.size());
      EXPECT_EQ(history.rows, prefix);
      // What was read must stop at the end of a run, never between two of its areas.
      if (!history.rows.empty()) {
        EXPECT_EQ(history.rows.back().area, kTotalsRow);
      }
    } catch (const MalformedFileEnd& end) {
      EXPECT_GE(end.line(), 1u);
      EXPECT_LE(end.line(), lines);
    }
  }
}

TEST(RunHistory, AppendRefusesWhatItCouldNotReadBack) {
  auto refuses = [](std::string_view runTime, std::vector<HistoryArea> areas, std::int64_t files) {
    RunHistory history;
    EXPECT_THROW(appendRun(history, runTime, areas, files, 0), std::invalid_argument);
    // A refusal must leave no rows behind. The repeated area shows this best: its first area is
    // good, and would already be in the history if rows were added while they were being checked.
    EXPECT_TRUE(history.rows.empty());
  };
  refuses("2027-01-04 01:00:00", {}, 0);
  refuses(kFirst, {}, -1);
  refuses(kFirst, {{0, "A", 1, 1}}, 1);
  refuses(kFirst, {{41, "A", 1, 1}}, 1);
  refuses(kFirst, {{1, "A", 1, 1}, {1, "B", 1, 1}}, 2);
  refuses(kFirst, {{1, "", 1, 1}}, 1);
  // The byte 0xE9 opens a three-byte sequence in UTF-8, so it is not valid text on its own.
  refuses(kFirst, {{1, "\xE9", 1, 1}}, 1);
  refuses(kFirst, {{1, "A", -1, 1}}, 0);
}

TEST(RunHistory, RunTimes) {
  // The accepted times include a leap second, a negative offset and Z.
  for (const std::string_view good :
       {"2027-01-04T01:38:59+01:00", "1999-12-31T23:59:60-11:30", "2027-01-04T01:38:59Z"}) {
    EXPECT_TRUE(isRunTime(good)) << good;
  }
  // Some fail by length alone, such as the missing offset, the fraction of a second and the
  // trailing blank. Others have the right length and fail on one character or range: hour 24,
  // month 0, day 32, minute 60, a small t, or a blank where the sign of the offset belongs.
  for (const std::string_view bad :
       {"", "2027-01-04T01:38:59", "2027-01-04T24:00:00Z", "2027-00-04T01:38:59Z",
        "2027-01-32T01:38:59Z", "2027-01-04T01:60:59Z", "2027-01-04t01:38:59Z",
        "2027-01-04T01:38:59+0100", "2027-01-04T01:38:59.5Z", "2027-01-04T01:38:59+01:00 ",
        "27-01-04T01:38:59+01:00", "2027-01-04T01:38:59 01:00"}) {
    EXPECT_FALSE(isRunTime(bad)) << bad;
  }
}

}  // namespace
}  // namespace tallidex
