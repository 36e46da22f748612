// SPDX-License-Identifier: MIT
#include "run/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/fake_console_device.h"
#include "run/test_bbs.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

// The characters of screen row `row`, trailing blanks dropped.
std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += screen.cell(row, column).code;
  // A blank row has no character to find: find_last_not_of gives npos, adding 1 wraps it to 0, and
  // the text comes out empty, which the checks for an empty row rest on.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The 50 hundredths matter: the time is rounded to the nearest second, so 09:05:07.50 has to
// appear in the bulletin as 09:05:08.
LocalTime fixedClock() { return LocalTime{1990, 7, 15, 9, 5, 7, 50}; }

using test_bbs::historyLine;
using test_bbs::kGamesList;
using test_bbs::kUtilsList;

// A configuration from the set-up, with the test's list path and areas.
std::string configuration(const std::string& listPath, const std::vector<std::string>& areas,
                          int areaEnd = -1) {
  test_bbs::Setup setup;
  setup.listPath = listPath;
  setup.areas = areas;
  // areaEnd goes in as given, even where it disagrees with the number of areas: tests below pass
  // 0, 50 and 40000 to get a configuration whose end does not fit its table.
  setup.areaEnd = areaEnd;
  return test_bbs::configurationFile(setup);
}

class ProgramTest : public ::testing::Test {
 protected:
  int run(const std::string& tail = "") {
    ChannelTable channels;
    const int status = runProgram(console, channels, tail, fixedClock);
    // Asked while the table is still alive, and after failed runs as well as completed ones: a run
    // must close its channels itself and not leave that to the table's destructor.
    EXPECT_FALSE(channels.anyOpen());
    return status;
  }
  // Only the files the test wrote and the program's own results: no temporary file.
  void expectNames(const std::vector<std::string>& names) { EXPECT_EQ(folder.names(), names); }

  // runProgram is given no folder, so the bare names it opens, such as TALLIDX.CFG, have to
  // resolve inside this one; it must exist before a run starts.
  ScratchFolder folder;
  FakeConsole console;
};

TEST_F(ProgramTest, CountingRunWritesBulletinHistoryAndTable) {
  // The areas are spelt games and Utils, the files GAMES and utils, and the list path ends in a
  // backslash: the run must find the lists whatever the case and print the names in capitals.
  folder.write("TALLIDX.CFG", configuration("LISTS\\", {"games", "Utils"}));
  folder.write("lists/GAMES", kGamesList);
  folder.write("lists/utils", kUtilsList);
  // One line per slot, 40 in all, holding a file count and a byte count. GAMES had 2,345,678 bytes
  // and now has 2,391,356, so 45,678 are new; UTILS shrank from 300,000 to 202,574, and a negative
  // difference is printed as 0.
  folder.write(
      "OLDCOUNT.DAT", historyLine(1, 2345678) + historyLine(2, 300000) + [] {
        std::string rest;
        for (int i = 3; i <= 40; ++i) rest += historyLine(0, 0);
        return rest;
      }());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.report(), "");

  const std::string rule(76, '\xCD');
  // Titles are centred in 76 columns with the padding rounded up on both sides: the 29 characters
  // of the first title get 24 blanks a side and make a line of 77, the 34 of the date line get 21
  // and make 76. A Meg is 1,048,576 bytes, so 2,593,930 bytes give 2.4738.
  const std::string expected =
      "\r\n" + rule + "\r\n" +                                                                  //
      std::string(24, ' ') + "File area Totals for Test BBS" + std::string(24, ' ') + "\r\n" +  //
      std::string(34, ' ') + "Sysop Sam" + std::string(34, ' ') + "\r\n" +                      //
      std::string(21, ' ') + "Date: 07-15-1990    Time: 09:05:08" + std::string(21, ' ') + "\r\n" +
      rule + "\r\n" + " \r\n" +
      "                      Previous              New                 Totals\r\n"
      "Dir  FileArea    Files       Bytes    Files      Bytes     Files       Bytes\r\n"
      "===  ========    =================    =================    =================\r\n"
      " 1   GAMES       1       2,345,678    1          45,678    2       2,391,356\r\n"
      " 2   UTILS       2         300,000    0               0    1         202,574\r\n"
      " \r\n"
      "                SYSTEM TOTALS:  3  Files -    2.4738 Megs\r\n"
      "\r\n";
  EXPECT_EQ(folder.read("FILEBULL"), expected);

  // The new figures replace the old ones even where an area shrank. Unused slots are written as
  // zeros to keep the file at 40 lines, since a history that is too short stops a run with error
  // 62.
  std::string history = historyLine(2, 2391356) + historyLine(1, 202574);
  for (int i = 3; i <= 40; ++i) history += historyLine(0, 0);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history);
  expectNames({"FILEBULL", "OLDCOUNT.DAT", "TALLIDX.CFG", "lists"});

  // The screen shows the same table from row 1, without the bulletin's first empty line.
  EXPECT_EQ(rowText(console.screen(), 1), rule);
  // Line n of the bulletin stands on screen row n - 1, so its blank seventh line is row 6, GAMES
  // is row 10 and the totals are row 13.
  EXPECT_EQ(rowText(console.screen(), 6), "");
  EXPECT_EQ(rowText(console.screen(), 10),
            " 1   GAMES       1       2,345,678    1          45,678    2       2,391,356");
  EXPECT_EQ(rowText(console.screen(), 13),
            "                SYSTEM TOTALS:  3  Files -    2.4738 Megs");
  // The totals text is 57 characters long and no line end follows it on the screen, so the cursor
  // rests in column 58 of the same row.
  EXPECT_EQ(console.screen().cursorRow(), 13);
  EXPECT_EQ(console.screen().cursorColumn(), 58);
  // Yellow on blue in the colour scheme.
  EXPECT_EQ(console.screen().cell(10, 2).foreground, 14);
  EXPECT_EQ(console.screen().cell(10, 2).background, 1);
  EXPECT_EQ(console.restores(), 1);
  EXPECT_EQ(console.prompts(), 0);
}

TEST_F(ProgramTest, WithoutHistoryEverythingIsNew) {
  folder.write("TALLIDX.CFG", configuration("", {"GAMES"}));
  folder.write("GAMES", kGamesList);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(
      folder.read("FILEBULL")
          .find(" 1   GAMES       0               0    2       2,391,356    2       2,391,356\r\n"),
      std::string::npos);
}

TEST_F(ProgramTest, NoAreasGivesZeroTotalsAndFortyHistoryLines) {
  folder.write("TALLIDX.CFG", configuration("", {}));
  EXPECT_EQ(run(), 0);
  const std::string bulletin = folder.read("FILEBULL");
  // The text looked for joins the heading rule straight to the blank line before the totals, so
  // finding it also proves that no area row was printed.
  EXPECT_NE(bulletin.find("=================\r\n \r\n                SYSTEM TOTALS:  0  Files -    "
                          "0.0000 Megs\r\n\r\n"),
            std::string::npos);
  std::string zeros;
  for (int i = 1; i <= 40; ++i) zeros += historyLine(0, 0);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), zeros);
}

// The gap lies in the middle of the set, with good lists on both sides: whatever has been counted
// by then must not reach the bulletin or the history.
TEST_F(ProgramTest, MissingListShowsMessageAndKeepsOldFiles) {
  folder.write("TALLIDX.CFG", configuration("", {"A1", "A2", "A3", "A4", "A5"}));
  folder.write("A1", kUtilsList);
  folder.write("A2", kUtilsList);
  folder.write("A3", "");  // an empty list counts as missing
  folder.write("A4", kUtilsList);
  folder.write("A5", kUtilsList);
  std::string oldHistory;
  for (int i = 1; i <= 40; ++i) oldHistory += historyLine(i, i * 100);
  folder.write("OLDCOUNT.DAT", oldHistory);
  folder.write("FILEBULL", "old bulletin");
  EXPECT_EQ(run(), 1);
  // A missing list is told on the screen, so unlike the run-time errors below it leaves the report
  // empty and raises no prompt.
  EXPECT_EQ(console.report(), "");
  EXPECT_EQ(console.prompts(), 0);
  EXPECT_EQ(rowText(console.screen(), 10),
            std::string(14, ' ') + "The \"A3\" file you requested, does not exist.");
  EXPECT_EQ(rowText(console.screen(), 11),
            std::string(16, ' ') + "To FIX - Run TALLIDEX with the CF option.");
  EXPECT_EQ(rowText(console.screen(), 1), "");
  EXPECT_EQ(console.screen().cell(10, 15).foreground, 13);  // the alert colour
  EXPECT_EQ(console.screen().cell(10, 15).background, 1);
  EXPECT_EQ(console.screen().foreground(), 14);  // normal colour set again
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), oldHistory);
  EXPECT_EQ(folder.read("FILEBULL"), "old bulletin");
  expectNames({"A1", "A2", "A3", "A4", "A5", "FILEBULL", "OLDCOUNT.DAT", "TALLIDX.CFG"});
}

TEST_F(ProgramTest, MonochromeDisplayUsesGreyOnBlack) {
  folder.write("TALLIDX.CFG", configuration("", {"GAMES"}));
  folder.write("GAMES", kGamesList);
  FakeConsole monochrome(kMonochromeDisplay);
  ChannelTable channels;
  EXPECT_EQ(runProgram(monochrome, channels, "", fixedClock), 0);
  EXPECT_EQ(monochrome.screen().cell(10, 2).foreground, 7);
  EXPECT_EQ(monochrome.screen().cell(10, 2).background, 0);
}

struct FailureCase {
  const char* name;
  std::string configuration;
  int error;
};

TEST_F(ProgramTest, RunTimeErrorsAreReportedAndKeepOldFiles) {
  const std::string full = configuration("", {"GAMES"});
  // Text that ends 40 bytes early gives 62, areaEnd 50 outruns a table of 40 areas and gives 9,
  // and 40000 is above 32,767, the largest signed 16-bit value, and gives 6.
  const FailureCase kCases[] = {
      {"configuration cut short", full.substr(0, full.size() - 40), 62},
      {"list folder gone", configuration("GONE\\", {"GAMES"}), 76},
      {"drive that does not exist", configuration("D:\\", {"GAMES"}), 68},
      {"name the rules refuse", configuration("", {"GA+MES"}), 64},
      {"areaEnd beyond the table", configuration("", std::vector<std::string>(40, "GAMES"), 50), 9},
      {"areaEnd too large for 16 bits", configuration("", {"GAMES"}, 40000), 6},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    FakeConsole fake;
    scratch.write("TALLIDX.CFG", c.configuration);
    scratch.write("GAMES", kGamesList);
    std::string oldHistory;
    for (int i = 1; i <= 40; ++i) oldHistory += historyLine(i, i);
    scratch.write("OLDCOUNT.DAT", oldHistory);
    scratch.write("FILEBULL", "old bulletin");
    ChannelTable channels;
    EXPECT_EQ(runProgram(fake, channels, "", fixedClock), 1);
    // This has to be an ASSERT: substr throws when its start lies past the end of the text, so a
    // report that is too short must end the test here. The 61 characters are the 19 and 36
    // compared below and 6 more that are left unchecked.
    ASSERT_EQ(fake.report().size(), 61u) << fake.report();
    // Adding 100 and dropping the first digit pads the number to two digits: 9 gives 109 and then
    // 09, 62 gives 162 and then 62.
    const std::string number = std::to_string(100 + c.error).substr(1);
    EXPECT_EQ(fake.report().substr(0, 19), "\r\nError " + number + " occurred");
    EXPECT_EQ(fake.report().substr(19, 36), " in module TALLIDEX at address 0F6E:");
    EXPECT_EQ(fake.prompts(), 1);
    EXPECT_EQ(scratch.read("OLDCOUNT.DAT"), oldHistory);
    EXPECT_EQ(scratch.read("FILEBULL"), "old bulletin");
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"FILEBULL", "GAMES", "OLDCOUNT.DAT", "TALLIDX.CFG"}));
  }
}

// An end of 0 does not mean that there are no areas: the run goes past GAMES to the next slot,
// takes the three filler bytes there for a list name and stops as it does for a missing list.
TEST_F(ProgramTest, AreaEndZeroRunsOnToTheFillerAndStops) {
  folder.write("TALLIDX.CFG", configuration("", {"GAMES"}, 0));
  folder.write("GAMES", kGamesList);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(rowText(console.screen(), 10),
            std::string(14, ' ') + "The \"\xFA\xFA\xFA\" file you requested, does not exist.");
}

TEST_F(ProgramTest, SetupSwitchThenEscapeKeepsTheHistoryAndWritesNothing) {
  folder.write("OLDCOUNT.DAT", historyLine(1, 1));
  // 27 is Escape. Leaving the set-up this way gives status 0, but no counting follows: neither a
  // configuration nor a bulletin appears.
  console.device().typeKey(27);
  EXPECT_EQ(run("CF"), 0);
  expectNames({"OLDCOUNT.DAT"});
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), historyLine(1, 1));
}

TEST_F(ProgramTest, ACompleteSetupSwitchForgetsTheHistory) {
  folder.write("OLDCOUNT.DAT", historyLine(7, 7));
  folder.write("GAMES", kGamesList);
  // The x leaves the first screen, five lone Enters pass the questions after it, and the last
  // batch names one area and ends the list with an empty entry. Counting follows in the same call,
  // and the zeros it prints as previous figures show that the old 7 files were dropped first.
  console.device().typeBatches({"x", "\r", "\r", "\r", "\r", "\r", "GAMES\r\r"});
  EXPECT_EQ(run("CF"), 0);
  EXPECT_NE(
      folder.read("FILEBULL")
          .find(" 1   GAMES       0               0    2       2,391,356    2       2,391,356\r\n"),
      std::string::npos);
  EXPECT_TRUE(folder.read("OLDCOUNT.DAT").starts_with(historyLine(2, 2391356)));
}

TEST_F(ProgramTest, FirstRunWithoutConfigurationStartsTheSetup) {
  console.device().typeKey(27);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(rowText(console.screen(), 3).find("TALLIDEX"), std::string::npos);
  expectNames({});
}

TEST_F(ProgramTest, KeyboardInputEndingDuringSetupEndsWithStatusOne) {
  folder.write("TALLIDX.CFG", "old configuration");
  folder.write("OLDCOUNT.DAT", historyLine(1, 1));
  console.device().typeText("xMy");  // past the first screen, into the questions
  // Input that ends is not taken for Escape: the status is 1 and not 0. The answers given so far
  // are dropped, and both files keep their old text.
  EXPECT_EQ(run("CF"), 1);
  EXPECT_EQ(console.report(), "");
  EXPECT_EQ(folder.read("TALLIDX.CFG"), "old configuration");
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), historyLine(1, 1));
  expectNames({"OLDCOUNT.DAT", "TALLIDX.CFG"});
}

TEST_F(ProgramTest, OtherCommandTailsAreNoSwitch) {
  folder.write("TALLIDX.CFG", configuration("", {"GAMES"}));
  folder.write("GAMES", kGamesList);
  folder.write("OLDCOUNT.DAT", historyLine(5, 5) + historyLine(0, 0));  // too short: 62
  // The tail is compared whole, so the blank after CF makes it no switch and a counting run
  // begins. Error 62 comes from reading the two-line history, which shows that the run took the
  // counting path.
  EXPECT_EQ(run("CF "), 1);
  EXPECT_EQ(console.report().substr(0, 19), "\r\nError 62 occurred");
}

// A console on a terminal that cannot be drawn on.
class UndrawableConsole : public FakeConsole {
 public:
  bool terminalLacksCursorAddressing() const override { return true; }
};

// A console drawn on a terminal of a given size.
class SizedConsole : public FakeConsole {
 public:
  SizedConsole(int rows, int columns) : size_{rows, columns} {}
  std::optional<TerminalSize> terminalSize() override { return size_; }

 private:
  TerminalSize size_;
};

// The set-up on a terminal smaller than the screen would hide its question
// row: it stops with the size on standard error, nothing changed. A
// counting run draws what fits and completes.
TEST(ProgramOutcomeTest, TheSetUpNeedsATerminalOfTheWholeScreen) {
  struct Case {
    int rows, columns;
    const char* tail;
    bool configured;
    int status;
    const char* line;
  };
  // One row short, one column short, a counting run on a small terminal, and a terminal of exactly
  // 80 by 25, which is enough. In the second case the tail is empty, and it is the missing
  // TALLIDX.CFG that leads to the set-up.
  constexpr Case kCases[] = {
      {24, 80, "CF", true, 1,
       "tallidex: the set-up needs a terminal of at least 80 columns and 25 rows, and this one "
       "has 80 columns and 24 rows; nothing was changed\n"},
      {25, 79, "", false, 1,
       "tallidex: the set-up needs a terminal of at least 80 columns and 25 rows, and this one "
       "has 79 columns and 25 rows; nothing was changed\n"},
      {20, 60, "", true, 0, ""},
      {25, 80, "CF", true, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + c.tail);
    ScratchFolder scratch;
    scratch.write("GAMES", kGamesList);
    if (c.configured) scratch.write("TALLIDX.CFG", configuration("", {"GAMES"}));
    std::string oldHistory;
    for (int i = 1; i <= 40; ++i) oldHistory += historyLine(3, 3);
    scratch.write("OLDCOUNT.DAT", oldHistory);
    const std::vector<std::string> before = scratch.names();
    SizedConsole sized(c.rows, c.columns);
    // A set-up that goes ahead meets Escape on its first screen.
    sized.device().typeText("\x1B");
    ChannelTable channels;
    Options options;
    options.commandTail = c.tail;
    const ProgramOutcome outcome = runProgram(sized, channels, options, fixedClock);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.diagnostic, c.line);
    if (c.status != 0) {
      EXPECT_EQ(scratch.names(), before);
      EXPECT_EQ(scratch.read("OLDCOUNT.DAT"), oldHistory);
      // The Escape is still waiting, so the size was checked before any key was read.
      EXPECT_EQ(sized.device().keysLeft(), 1u);
    }
  }
}

TEST(ProgramOutcomeTest, EveryUnfinishedEndLeavesItsLineAndACompletedRunNone) {
  struct Case {
    const char* name;
    std::string configuration;  // "" for none
    const char* tail;
    const char* keys;
    bool inputEnds;
    bool undrawable;
    int status;
    std::string line;  // "@" stands for the folder's host path
  };
  const std::string twoAreas = configuration("", {"GAMES", "DOCS"});
  const std::string oneArea = configuration("", {"GAMES"});
  // GAMES is the one list written for these cases, so the configuration with two areas fails at
  // its second, DOCS. The first 100 characters of a configuration end too early and give error 62.
  const Case kCases[] = {
      {"completed run", oneArea, "", "", false, false, 0, ""},
      {"Escape on the first screen", "", "", "\x1B", false, false, 0, ""},
      {"missing list", twoAreas, "", "", false, false, 1,
       "tallidex: the list file of area 2, DOCS, is missing or empty (looked for @/DOCS); run "
       "tallidex CF to change the areas\n"},
      {"run-time error", oneArea.substr(0, 100), "", "", false, false, 1,
       "tallidex: error 62 (a file ends where more data must follow): TALLIDX.CFG "
       "(@/TALLIDX.CFG)\n"},
      {"first set-up without a keyboard", "", "", "x", true, false, 1,
       "tallidex: TALLIDX.CFG is missing in @, and the set-up that writes it needs a terminal\n"},
      {"CF without a keyboard", oneArea, "CF", "", true, false, 1,
       "tallidex: the set-up asked for with CF needs a terminal; TALLIDX.CFG and OLDCOUNT.DAT "
       "in @ are unchanged\n"},
      {"CF on a terminal without cursor addressing", oneArea, "CF", "", false, true, 1,
       "tallidex: the set-up needs a terminal with cursor addressing\n"},
      {"first set-up on a terminal without cursor addressing", "", "", "", false, true, 1,
       "tallidex: the set-up needs a terminal with cursor addressing\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    if (!c.configuration.empty()) scratch.write("TALLIDX.CFG", c.configuration);
    scratch.write("GAMES", kGamesList);
    std::string oldHistory;
    for (int i = 1; i <= 40; ++i) oldHistory += historyLine(3, 3);
    scratch.write("OLDCOUNT.DAT", oldHistory);
    const std::vector<std::string> before = scratch.names();
    std::unique_ptr<FakeConsole> fake =
        c.undrawable ? std::make_unique<UndrawableConsole>() : std::make_unique<FakeConsole>();
    fake->device().typeText(c.keys);
    fake->device().setInputEndsWhenEmpty(c.inputEnds);
    ChannelTable channels;
    Options options;
    options.commandTail = c.tail;
    const ProgramOutcome outcome = runProgram(*fake, channels, options, fixedClock);
    EXPECT_EQ(outcome.status, c.status);
    std::string want = c.line;
    // The expected lines hold at most one mark, so one replacement is enough; the path is not
    // known until the scratch folder exists.
    if (const std::size_t at = want.find('@'); at != std::string::npos) {
      want.replace(at, 1, scratch.path().string());
    }
    EXPECT_EQ(outcome.diagnostic, want);
    if (c.status != 0) {
      EXPECT_EQ(scratch.names(), before);
      EXPECT_EQ(scratch.read("OLDCOUNT.DAT"), oldHistory);
    }
  }
}

TEST(ProgramOutcomeTest, ADryRunWithoutConfigurationIsAnErrorAndNeverASetUp) {
  ScratchFolder scratch;
  FakeConsole fake;
  // These are 7 keys, one x and six Enters, for a set-up to read if it started; finding 7 left at
  // the end proves that none was taken.
  fake.device().typeText("x\r\r\r\r\r\r");
  ChannelTable channels;
  Options options;
  options.dryRun = true;
  const ProgramOutcome outcome = runProgram(fake, channels, options, fixedClock);
  EXPECT_EQ(outcome.status, 1);
  // An ordinary run turns to the set-up when this file is absent; with dryRun set the same absence
  // is error 53.
  EXPECT_EQ(outcome.diagnostic,
            "tallidex: error 53 (a file to be read does not exist or cannot be "
            "opened): TALLIDX.CFG (" +
                (scratch.path() / "TALLIDX.CFG").string() + ")\n");
  EXPECT_EQ(fake.device().keysLeft(), 7u);
  EXPECT_TRUE(scratch.names().empty());
}

}  // namespace
}  // namespace tallidex
