// SPDX-License-Identifier: MIT
// Whole runs with the outputs and inputs the command line names: the JSON
// report, the run history and the names file. Where they are written, what
// they may never be, how a bad input stops the run before anything is
// written, and how a dry run writes none of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "console/fake_console_device.h"
#include "run/program.h"
#include "run/test_bbs.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

// 22:30:00.50 local time, two hours east of UTC: the bulletin shows 22:30:01.
LocalTime fixedClock() { return LocalTime{1994, 3, 1, 22, 30, 0, 50, 7200}; }

// Forty lines with the same figures, 1 file and 100 bytes. Whichever line belongs to an area, its
// previous counts are therefore known, and the tests can work out the "new" figures from them.
const std::string kOldHistory = [] {
  std::string text;
  for (int slot = 1; slot <= 40; ++slot) text += test_bbs::historyLine(1, 100);
  return text;
}();
// Rows end in CR LF, as does this header, which a new run history gets once and a later run does
// not repeat.
constexpr std::string_view kRunHistoryHeader = "run_time,area,list_name,files,bytes\r\n";

// Gives each test a scratch BBS folder and a console. The tests pass relative paths such as
// "OUT/link" straight to system calls, so the scratch folder has to be the current folder while
// they run.
class OutputsRunTest : public ::testing::Test {
 protected:
  // A BBS of two areas, "Caf\x82 BBS" in code page 437, bulletin BULL\FILEBULL.
  static void writeBbs(const ScratchFolder& where) {
    test_bbs::Setup setup;
    setup.bbsName = "Caf\x82 BBS";
    setup.listPath = "LISTS\\";
    setup.bulletinPath = "BULL\\";
    // "utils" is in small letters on purpose: its list is the file LISTS/UTILS, and the reports
    // name the area UTILS.
    setup.areas = {"GAMES", "utils"};
    where.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
    where.write("OLDCOUNT.DAT", kOldHistory);
    where.write("LISTS/GAMES", test_bbs::kGamesList);
    where.write("LISTS/UTILS", test_bbs::kUtilsList);
    where.write("BULL/FILEBULL", "old bulletin\r\n");
    where.makeFolder("OUT");
  }
  // Every file under the folder with its bytes.
  static std::map<std::string, std::string> everything(const ScratchFolder& where) {
    std::map<std::string, std::string> files;
    // Looks into these four folders only and not below them. A file written in any other folder
    // would go unnoticed, so a new folder in a test must be added here.
    for (const char* sub : {".", "LISTS", "BULL", "OUT"}) {
      for (const std::string& name : where.names(sub)) {
        const std::string path = std::string(sub) + "/" + name;
        // stat follows links, so a link to a list is recorded with the list's bytes, while a link
        // whose target does not exist yet is left out. Folders are left out by the test for a
        // regular file.
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
          files[path] = where.read(path);
      }
    }
    return files;
  }
  // Runs the program on the fixture's console with the fixed clock, and checks that the run closed
  // every channel it opened, whatever its outcome.
  ProgramOutcome run(const Options& options) {
    ChannelTable channels;
    console.device().setInputEndsWhenEmpty(true);
    ProgramOutcome outcome = runProgram(console, channels, options, fixedClock);
    EXPECT_FALSE(channels.anyOpen());
    return outcome;
  }
  // Sets the JSON report, the run history and the names file, but not the web page. The names file
  // is an input, so a test that expects success must write names.txt first.
  static Options everyOutput() {
    Options options;
    options.json = "OUT/report.json";
    options.history = "OUT/runs.csv";
    options.names = "names.txt";
    return options;
  }

  // Declared before the console, and so destroyed after it.
  ScratchFolder folder;
  FakeConsole console;
};

// Follows two runs in the same folder. The first run's figures come from the old counts and the
// lists: GAMES goes from 1 file and 100 bytes to 2 files and 2391356 bytes, so 1 file and 2391256
// bytes are new.
TEST_F(OutputsRunTest, ARunWritesTheJsonReportAndAddsItselfToTheRunHistory) {
  writeBbs(folder);
  // Holds a comment line, a description for one area and a name that matches no area, which must
  // not stop the run. GAMES has no line, so its description is null in the JSON.
  folder.write("names.txt", "# areas\r\nUTILS  Utilities & tools\r\nnomatch Never asked\r\n");
  ProgramOutcome first = run(everyOutput());
  ASSERT_EQ(first.status, 0) << first.diagnostic;
  EXPECT_EQ(first.standardOutput, "");
  const std::string root = folder.path().string();
  const std::string json = folder.read("OUT/report.json");
  // The parts show the conversions: byte 82 of code page 437 becomes the two UTF-8 bytes C3 A9,
  // the half second rounds 22:30:00 up to 22:30:01, and the offset of 7200 seconds is written
  // +02:00. The megabytes are the total, 2593930 / 1048576 = 2.4738.
  for (const std::string& part : {
           std::string("\"bbs_name\": \"Caf\xC3\xA9 BBS\""),
           std::string("\"local_time\": \"1994-03-01T22:30:01+02:00\""),
           "\"list_name\": \"GAMES\",\n      \"description\": null,\n      \"host_path\": \"" +
               root + "/LISTS/GAMES\"",
           "\"list_name\": \"UTILS\",\n      \"description\": \"Utilities & tools\",\n"
           "      \"host_path\": \"" +
               root + "/LISTS/UTILS\"",
           std::string("\"previous\": {\"files\": 1, \"bytes\": 100},\n"
                       "      \"new\": {\"files\": 1, \"bytes\": 2391256},\n"
                       "      \"current\": {\"files\": 2, \"bytes\": 2391356}"),
           std::string("\"megabytes\": 2.4738"),
       }) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  // A row for each area and then a total row with an empty list name: 2391356 + 202574 = 2593930
  // bytes in 3 files.
  const std::string firstRun =
      "1994-03-01T22:30:01+02:00,1,GAMES,2,2391356\r\n"
      "1994-03-01T22:30:01+02:00,2,UTILS,1,202574\r\n"
      "1994-03-01T22:30:01+02:00,total,,3,2593930\r\n";
  EXPECT_EQ(folder.read("OUT/runs.csv"), std::string(kRunHistoryHeader) + firstRun);

  // The next run adds its rows after the first run's; the JSON is replaced.
  folder.write("LISTS/UTILS", "");
  // The list twice over doubles the area's figures to 2 files and 405148 bytes, so the second
  // run's rows differ from the first's.
  folder.write("LISTS/UTILS", test_bbs::kUtilsList + test_bbs::kUtilsList);
  ASSERT_EQ(run(everyOutput()).status, 0);
  EXPECT_EQ(folder.read("OUT/runs.csv"), std::string(kRunHistoryHeader) + firstRun +
                                             "1994-03-01T22:30:01+02:00,1,GAMES,2,2391356\r\n"
                                             "1994-03-01T22:30:01+02:00,2,UTILS,2,405148\r\n"
                                             "1994-03-01T22:30:01+02:00,total,,4,2796504\r\n");
  EXPECT_NE(folder.read("OUT/report.json").find("\"current\": {\"files\": 2, \"bytes\": 405148}"),
            std::string::npos);
  // Nothing but the outputs is left: no hidden file.
  EXPECT_EQ(folder.names("OUT"), (std::vector<std::string>{"report.json", "runs.csv"}));
}

// The report comes back in the outcome's standardOutput, after a run that also replaced the
// bulletin. The last check makes sure that "-" was not taken as a file name.
TEST_F(OutputsRunTest, TheJsonReportOnStandardOutputWaitsForTheEndOfTheRun) {
  writeBbs(folder);
  Options options;
  options.json = "-";
  const ProgramOutcome outcome = run(options);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.standardOutput.starts_with("{\n  \"format\": \"tallidex-report\","));
  EXPECT_NE(folder.read("BULL/FILEBULL"), "old bulletin\r\n");
  EXPECT_EQ(folder.names("OUT"), std::vector<std::string>{});
  EXPECT_FALSE(folder.exists("-"));
}

// Each case gives an output the path of another file of the run, directly, by another spelling or
// through a link. The run must end with status 1 and leave every file as it was, so the clash has
// to be found before the first write.
TEST_F(OutputsRunTest, AnOutputThatWouldReplaceAnotherFileOfTheRunStopsWith55) {
  // A nullptr leaves that option unset, or makes no link.
  struct Case {
    const char* name;
    const char* json;
    const char* history;
    const char* names;
    const char* link;  // OUT/link made a symbolic link to this path first
  };
  const Case kCases[] = {
      {"the configuration", "TALLIDX.CFG", nullptr, nullptr, nullptr},
      {"a list, spelled another way", "LISTS/../LISTS/GAMES", nullptr, nullptr, nullptr},
      {"the count history", "OLDCOUNT.DAT", nullptr, nullptr, nullptr},
      {"the bulletin", "BULL/FILEBULL", nullptr, nullptr, nullptr},
      {"the run history", "OUT/x", "OUT/x", nullptr, nullptr},
      {"the names file", nullptr, "both.txt", "both.txt", nullptr},
      {"a link to a list", "OUT/link", nullptr, nullptr, "../LISTS/UTILS"},
      {"a link to where the run history will be made", "OUT/link", "OUT/new.csv", nullptr,
       "new.csv"},
      // The run history is read before it is written: a file of the run
      // named as the history is refused as such, not read as a bad history.
      {"the configuration as the run history", nullptr, "TALLIDX.CFG", nullptr, nullptr},
      {"a list as the run history", nullptr, "LISTS/GAMES", nullptr, nullptr},
      {"the count history as the run history", nullptr, "OLDCOUNT.DAT", nullptr, nullptr},
      {"the bulletin as the run history", nullptr, "BULL/FILEBULL", nullptr, nullptr},
      {"the names file as the run history", nullptr, "names.txt", "names.txt", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no link or file of one case reaches the next.
    ScratchFolder here;
    writeBbs(here);
    here.write("names.txt", "GAMES Games\n");
    here.write("both.txt", "");  // as good a names file as a run history
    if (c.link != nullptr) {
      // A link's target is read from the link's own folder: "../LISTS/UTILS" starts at OUT, and
      // "new.csv" means OUT/new.csv, which does not exist yet.
      ASSERT_EQ(::symlink(c.link, "OUT/link"), 0);
    }
    // Taken after the last preparation, or the test's own files would count as changes.
    const auto before = everything(here);
    Options options;
    if (c.json != nullptr) options.json = c.json;
    if (c.history != nullptr) options.history = c.history;
    if (c.names != nullptr) options.names = c.names;
    FakeConsole quiet;
    ChannelTable channels;
    const ProgramOutcome outcome = runProgram(quiet, channels, options, fixedClock);
    EXPECT_EQ(outcome.status, 1);
    // 19 is the length of the expected text, with its CR and LF.
    EXPECT_EQ(quiet.report().substr(0, 19), "\r\nError 55 occurred");
    EXPECT_TRUE(outcome.diagnostic.starts_with("tallidex: error 55 ")) << outcome.diagnostic;
    EXPECT_EQ(everything(here), before);
  }
}

// Covers unreadable content and missing paths, in the names file and in the run history. Each case
// keeps the other input good where it can, so that the diagnostic can only come from the input
// under test.
TEST_F(OutputsRunTest, ABadOrMissingInputStopsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* namesFile;   // written as names.txt unless nullptr
    const char* runHistory;  // written as OUT/runs.csv unless nullptr
    Options options;
    const char* diagnostic;  // what the line on standard error holds
  };
  // Both start from everyOutput and change one path, so the rest of the command line stays valid.
  Options missingNames = everyOutput();
  missingNames.names = "missing.txt";
  Options historyNowhere = everyOutput();
  historyNowhere.history = "NOWHERE/runs.csv";
  const Case kCases[] = {
      {"a names line without a description", "GAMES Games\nUTILS\n", nullptr, everyOutput(),
       "/names.txt, line 2: "},
      {"a name twice", "GAMES Games\ngames again\n", nullptr, everyOutput(),
       "/names.txt, line 2: "},
      {"a names file that is not UTF-8", "GAMES Caf\xE9\n", nullptr, everyOutput(),
       "/names.txt, line 1: "},
      {"a run history with a bad header", "GAMES Games\n", "when,what\r\n", everyOutput(),
       "/OUT/runs.csv, line 1: "},
      {"a run history row without its totals", "GAMES Games\n",
       "run_time,area,list_name,files,bytes\r\n1994-02-28T22:30:00Z,1,GAMES,1,100\r\n",
       everyOutput(), "/OUT/runs.csv, line "},
      {"a names file that is missing", nullptr, nullptr, missingNames,
       "error 53 (a file to be read does not exist or cannot be opened): missing.txt ("},
      {"a run history in a folder that is missing", "GAMES Games\n", nullptr, historyNowhere,
       "error 76 (a folder named in the path does not exist): NOWHERE/runs.csv ("},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder here;
    writeBbs(here);
    if (c.namesFile != nullptr) here.write("names.txt", c.namesFile);
    if (c.runHistory != nullptr) here.write("OUT/runs.csv", c.runHistory);
    // An old report is in place so that writing the JSON before the inputs are checked would show
    // as a change.
    here.write("OUT/report.json", "old report\n");
    const auto before = everything(here);
    FakeConsole quiet;
    ChannelTable channels;
    const ProgramOutcome outcome = runProgram(quiet, channels, c.options, fixedClock);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.diagnostic.starts_with("tallidex: ")) << outcome.diagnostic;
    EXPECT_NE(outcome.diagnostic.find(c.diagnostic), std::string::npos) << outcome.diagnostic;
    // The first line feed is also the last character, so the diagnostic is exactly one line.
    EXPECT_EQ(outcome.diagnostic.find('\n'), outcome.diagnostic.size() - 1);
    EXPECT_EQ(everything(here), before);
  }
}

// A host path from the command line is looked up as the host has it, not
// by the DOS name rules: the line names the folder of the path that is not
// there, whatever its name looks like.
TEST_F(OutputsRunTest, TheMissingFolderOfAHostPathIsTheOneNamed) {
  // `detail` is the end of the diagnostic and must hold exactly one "@": the replacement below
  // changes only the first, and throws when there is none.
  struct Case {
    const char* json;
    const char* detail;  // "@" stands for the folder's host path
  };
  // In the second row the outer folder exists and only "daily" is missing. In the third REPORTS
  // exists but "Reports" does not, as the lookup minds the case of letters. In the last a plain
  // file stands where a folder is needed.
  const Case kCases[] = {
      {"NOWHERE/report.json", "; the folder NOWHERE is missing in @\n"},
      {"my.reports.d/daily/report.json", "; the folder daily is missing in @/my.reports.d\n"},
      {"Reports/report.json", "; the folder Reports is missing in @\n"},
      {"names.txt/report.json", "; @/names.txt is not a folder\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    ScratchFolder here;
    writeBbs(here);
    here.makeFolder("my.reports.d");
    here.makeFolder("REPORTS");
    here.write("names.txt", "GAMES Games\n");
    Options options;
    options.json = c.json;
    FakeConsole quiet;
    ChannelTable channels;
    const ProgramOutcome outcome = runProgram(quiet, channels, options, fixedClock);
    EXPECT_EQ(outcome.status, 1);
    std::string want = c.detail;
    // The folder's path is known only at run time, so it is put in here.
    want.replace(want.find('@'), 1, here.path().string());
    EXPECT_TRUE(outcome.diagnostic.ends_with(want)) << outcome.diagnostic;
  }
}

// The report is reached through a link to a file with mode 0640. A run that simply put a new file
// at the link's name would lose the link, and one that made a new target without copying the mode
// could lose the 0640.
TEST_F(OutputsRunTest, AMissingRunHistoryStartsANewOneAndALinkedReportKeepsItsLinkAndMode) {
  writeBbs(folder);
  folder.write("OUT/real.json", "old report\n");
  ASSERT_EQ(::chmod("OUT/real.json", 0640), 0);
  ASSERT_EQ(::symlink("real.json", "OUT/report.json"), 0);
  Options options;
  options.json = "OUT/report.json";
  options.history = "OUT/runs.csv";
  ASSERT_EQ(run(options).status, 0);
  struct stat info;
  // lstat looks at the link itself; the stat below follows it to the real file.
  ASSERT_EQ(::lstat("OUT/report.json", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat("OUT/real.json", &info), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_TRUE(folder.read("OUT/real.json").starts_with("{\n"));
  EXPECT_TRUE(folder.read("OUT/runs.csv").starts_with(kRunHistoryHeader));
}

// Even with all three options set, the files keep their bytes, the bulletin and the old counts
// among them. The old report must stay as it was, and no run history may appear beside it.
TEST_F(OutputsRunTest, ADryRunWritesNoneOfTheOutputs) {
  writeBbs(folder);
  folder.write("names.txt", "GAMES Games\n");
  folder.write("OUT/report.json", "old report\n");
  const auto before = everything(folder);
  Options options = everyOutput();
  options.dryRun = true;
  EXPECT_EQ(run(options).status, 0);
  EXPECT_EQ(everything(folder), before);
  EXPECT_EQ(folder.names("OUT"), std::vector<std::string>{"report.json"});
}

}  // namespace
}  // namespace tallidex
