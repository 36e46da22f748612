// SPDX-License-Identifier: MIT
// The whole program under host faults: every host call of a run, in turn,
// fails with the errors the disk and the system give, with the bulletin in
// the working folder beside the history and in a folder of its own. Each
// such run must end in the numbered report, its line on standard error and
// exit status 1, leave
// TALLIDX.CFG as it was or complete, leave the bulletin and OLDCOUNT.DAT (and
// with -g the graphics bulletin) all as they were or all new, never a mix,
// and leave no hidden file behind. One layout writes every output at once:
// the JSON report and the run history then go with the bulletins.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "console/fake_console_device.h"
#include "run/program.h"
#include "run/test_bbs.h"
#include "textio/fault_host_files.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

LocalTime fixedClock() { return LocalTime{1994, 3, 1, 22, 30, 0, 0}; }

// Where the bulletin lies: its folder as the configuration names it, and on
// disk; with a graphics file, the run is asked for the graphics bulletin too.
struct Layout {
  const char* name;
  const char* bulletinPath;
  const char* bulletinFile;
  const char* setupAnswer;
  const char* bulletinName = "FILEBULL";
  const char* nameAnswer = "\r";
  const char* graphicsFile = nullptr;
  // Every output at once: with the graphics bulletin, also the JSON report
  // and the run history (in a folder of their own) and the names file.
  bool everyOutput = false;
};

constexpr Layout kBeside = {"Beside", "", "FILEBULL", "\r"};
constexpr Layout kOwnFolder = {"OwnFolder", "BULL\\", "BULL/FILEBULL", "BULL\\\r"};
constexpr Layout kGraphicsBeside = {"GraphicsBeside", "", "BLT", "\r", "BLT", "BLT\r", "BLTG"};
constexpr Layout kGraphicsOwnFolder = {
    "GraphicsOwnFolder", "BULL\\", "BULL/BLT", "BULL\\\r", "BLT", "BLT\r", "BULL/BLTG"};
constexpr Layout kEveryOutput = {"EveryOutput", "BULL\\", "BULL/BLT",  "BULL\\\r",
                                 "BLT",         "BLT\r",  "BULL/BLTG", true};
constexpr std::string_view kOldGraphics = "\x1B[0;93;44mold graphics bulletin\x1B[0m\r\n";
constexpr std::string_view kOldJson = "{\"old\": true}\n";
constexpr std::string_view kOldPage = "<!DOCTYPE html><title>old</title>\n";
constexpr std::string_view kOldRunHistory =
    "run_time,area,list_name,files,bytes\r\n"
    "1994-02-28T22:30:00Z,1,GAMES,1,100\r\n"
    "1994-02-28T22:30:00Z,total,,1,100\r\n";
constexpr std::string_view kNames = "# areas\nGAMES Games\nUTILS Utilities\n";

std::string oldConfiguration(const Layout& layout) {
  test_bbs::Setup setup;
  setup.bbsName = "Fault BBS";
  setup.listPath = "LISTS\\";
  setup.bulletinPath = layout.bulletinPath;
  setup.bulletinName = layout.bulletinName;
  setup.areas = {"GAMES", "utils"};
  return test_bbs::configurationFile(setup);
}

const std::string kOldHistory = [] {
  std::string text;
  for (int slot = 1; slot <= 40; ++slot) text += test_bbs::historyLine(1, 100);
  return text;
}();

// A list big enough to take several transfer blocks.
const std::string kGamesList = [] {
  std::string text = "             Games\r\n";
  for (int i = 0; i < 3000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "GAME%04d.ZIP%9d  03-01-94  A game\r\n", i, 1000 + i);
    text += line;
    text += "                               | more about it\r\n";
  }
  return text;
}();

// The keys of a whole set-up, batch by batch: any key, five answers, two areas.
std::vector<std::string> setupKeys(const Layout& layout) {
  return {"x",
          "New BBS\r",
          "Pat\r",
          "LISTS\\\r",
          layout.setupAnswer,
          layout.nameAnswer,
          "GAMES\rUTILS\r\r"};
}

struct Outcome {
  int status = 0;
  std::string report;
  std::string diagnostic;  // the line for standard error
  std::string configuration, history, bulletin, graphics, json, runHistory, page;
  std::vector<std::string> names, bulletinNames, outNames;
};

Outcome runOnce(FaultHostFiles& host, const std::string& tail, const Layout& layout) {
  ScratchFolder folder;
  folder.write("TALLIDX.CFG", oldConfiguration(layout));
  folder.write("OLDCOUNT.DAT", kOldHistory);
  folder.write("LISTS/GAMES", kGamesList);
  folder.write("LISTS/UTILS", test_bbs::kUtilsList);
  folder.write(layout.bulletinFile, "old bulletin\r\n");
  if (layout.graphicsFile != nullptr) folder.write(layout.graphicsFile, std::string(kOldGraphics));
  folder.makeFolder("BULL");
  folder.makeFolder("OUT");
  if (layout.everyOutput) {
    folder.write("OUT/report.json", std::string(kOldJson));
    folder.write("OUT/runs.csv", std::string(kOldRunHistory));
    folder.write("OUT/index.html", std::string(kOldPage));
    folder.write("names.txt", std::string(kNames));
  }
  FakeConsole console;
  // A fault that hides TALLIDX.CFG starts the set-up, which then finds no keys.
  console.device().setInputEndsWhenEmpty(true);
  if (tail == "CF") console.device().typeBatches(setupKeys(layout));
  Outcome outcome;
  {
    ChannelTable channels(host);
    Options options;
    options.commandTail = tail;
    options.graphics = layout.graphicsFile != nullptr;
    if (layout.everyOutput) {
      options.json = "OUT/report.json";
      options.history = "OUT/runs.csv";
      options.html = "OUT/index.html";
      options.names = "names.txt";
    }
    const ProgramOutcome ended = runProgram(console, channels, options, fixedClock);
    outcome.status = ended.status;
    outcome.diagnostic = ended.diagnostic;
  }
  outcome.report = console.report();
  outcome.configuration = folder.read("TALLIDX.CFG");
  outcome.history = folder.exists("OLDCOUNT.DAT") ? folder.read("OLDCOUNT.DAT") : "";
  outcome.bulletin = folder.read(layout.bulletinFile);
  if (layout.graphicsFile != nullptr) outcome.graphics = folder.read(layout.graphicsFile);
  if (layout.everyOutput) {
    // The lists' host paths name this run's scratch folder.
    outcome.json = std::regex_replace(folder.read("OUT/report.json"),
                                      std::regex(folder.path().string()), "SCRATCH");
    outcome.runHistory = folder.read("OUT/runs.csv");
    outcome.page = folder.read("OUT/index.html");
  }
  outcome.names = folder.names();
  outcome.bulletinNames = folder.names("BULL");
  outcome.outNames = folder.names("OUT");
  return outcome;
}

struct FaultKind {
  HostCall call;
  const char* name;
  std::vector<int> errors;
};

const FaultKind kFaultKinds[] = {
    {HostCall::kOpen, "open", {EACCES, EROFS, EMFILE, ENOSPC, EIO, ENAMETOOLONG}},
    {HostCall::kRead, "read", {EIO, EACCES}},
    {HostCall::kWrite, "write", {ENOSPC, EIO, EDQUOT, EROFS}},
    {HostCall::kFsync, "fsync", {EIO, ENOSPC}},
    {HostCall::kClose, "close", {EIO}},
    {HostCall::kFstat, "fstat", {EIO}},
    {HostCall::kFchmod, "fchmod", {EPERM}},
    {HostCall::kStat, "stat", {EACCES, EIO}},  // a missing entry is no fault: it is absent
    {HostCall::kRename, "rename", {EIO, EROFS, EACCES}},
    {HostCall::kLink, "link", {EIO, ENOSPC, EEXIST}},
    {HostCall::kListDirectory, "listDirectory", {EACCES, EIO}},
    {HostCall::kCurrentDirectory, "currentDirectory", {ENOENT}},  // the folder was removed
    {HostCall::kLstat, "lstat", {EIO, EACCES}},
    {HostCall::kHardLink, "hard link", {EIO, ENOSPC, EPERM}},  // EPERM: no hard links there
    {HostCall::kFchown, "fchown", {EIO, EPERM}},               // EPERM: a refusal, no error
    {HostCall::kFlock, "flock", {EWOULDBLOCK, ENOLCK}},        // ENOLCK: cannot lock there
    {HostCall::kUnlink, "unlink", {EIO}},
};

bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

class ProgramFaultTest : public ::testing::TestWithParam<std::tuple<std::string, Layout>> {};

TEST_P(ProgramFaultTest, EveryHostCallFailingLeavesFilesWholeAndIsReported) {
  const std::string tail = std::get<0>(GetParam());
  const Layout layout = std::get<1>(GetParam());
  const std::string kOldConfiguration = oldConfiguration(layout);
  FaultHostFiles counting;
  const Outcome clean = runOnce(counting, tail, layout);
  ASSERT_EQ(clean.status, 0) << clean.report;
  ASSERT_NE(clean.history, kOldHistory);
  ASSERT_NE(clean.bulletin, "old bulletin\r\n");
  if (layout.everyOutput) {
    ASSERT_TRUE(clean.json.starts_with("{\n  \"format\": \"tallidex-report\"")) << clean.json;
    ASSERT_TRUE(clean.runHistory.starts_with(kOldRunHistory));
    ASSERT_GT(clean.runHistory.size(), kOldRunHistory.size());
    ASSERT_TRUE(clean.page.starts_with("<!DOCTYPE html>\n")) << clean.page;
  }
  const bool graphics = layout.graphicsFile != nullptr;
  if (graphics) {
    ASSERT_NE(clean.graphics, kOldGraphics);
  }

  int injected = 0;
  int allOld = 0;
  int harmless = 0;
  int leftover = 0;
  for (const FaultKind& kind : kFaultKinds) {
    for (int nth = 1; nth <= counting.calls(kind.call); ++nth) {
      for (const int error : kind.errors) {
        SCOPED_TRACE(std::string(kind.name) + " call " + std::to_string(nth) + " errno " +
                     std::to_string(error));
        FaultHostFiles host;
        host.fail(kind.call, nth, error);
        const Outcome outcome = runOnce(host, tail, layout);
        ++injected;
        if (outcome.status == 0) {
          // A fault the run could do without (closing a file it only read,
          // say) must leave exactly what a clean run leaves.
          ++harmless;
          EXPECT_EQ(outcome.report, "");
          EXPECT_EQ(outcome.diagnostic, "");
          EXPECT_EQ(outcome.configuration, clean.configuration);
          EXPECT_EQ(outcome.history, clean.history);
          EXPECT_EQ(outcome.bulletin, clean.bulletin);
          EXPECT_EQ(outcome.graphics, clean.graphics);
          EXPECT_EQ(outcome.json, clean.json);
          EXPECT_EQ(outcome.runHistory, clean.runHistory);
          EXPECT_EQ(outcome.page, clean.page);
          EXPECT_EQ(outcome.names, clean.names);
          EXPECT_EQ(outcome.bulletinNames, clean.bulletinNames);
          EXPECT_EQ(outcome.outNames, clean.outNames);
          continue;
        }
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.diagnostic.starts_with("tallidex: ")) << outcome.diagnostic;
        EXPECT_EQ(outcome.diagnostic.find('\n'), outcome.diagnostic.size() - 1);
        // A directory test that fails only refuses the path: the set-up asks
        // again until the keys run out, which ends the program quietly.
        const bool keysRanOut =
            tail == "CF" && outcome.report.empty() && outcome.configuration == kOldConfiguration;
        if (!keysRanOut) {
          ASSERT_EQ(outcome.report.substr(0, 8), "\r\nError ") << outcome.report;
        }
        EXPECT_EQ(outcome.report.find("Error", 10), std::string::npos) << "a second report";
        EXPECT_TRUE(outcome.configuration == kOldConfiguration ||
                    outcome.configuration == clean.configuration);
        // With CF the history is deleted at the set-up's last step: a set-up
        // that never got there keeps it.
        if (keysRanOut) {
          EXPECT_EQ(outcome.history, kOldHistory);
        }
        const bool historyGone = tail == "CF" && outcome.history.empty();
        EXPECT_TRUE(outcome.history == kOldHistory || outcome.history == clean.history ||
                    historyGone);
        EXPECT_TRUE(outcome.bulletin == "old bulletin\r\n" || outcome.bulletin == clean.bulletin);
        // The pair: a new bulletin only beside a new history.
        const bool newPair = outcome.bulletin == clean.bulletin && outcome.history == clean.history;
        EXPECT_EQ(outcome.bulletin == clean.bulletin, outcome.history == clean.history);
        // The graphics bulletin goes with them.
        if (graphics) {
          EXPECT_TRUE(outcome.graphics == kOldGraphics || outcome.graphics == clean.graphics);
          EXPECT_EQ(outcome.graphics == clean.graphics, outcome.bulletin == clean.bulletin);
        }
        // And so do the JSON report and the run history.
        if (layout.everyOutput) {
          EXPECT_TRUE(outcome.json == kOldJson || outcome.json == clean.json);
          EXPECT_EQ(outcome.json == clean.json, outcome.bulletin == clean.bulletin);
          EXPECT_TRUE(outcome.runHistory == kOldRunHistory ||
                      outcome.runHistory == clean.runHistory);
          EXPECT_EQ(outcome.runHistory == clean.runHistory, outcome.bulletin == clean.bulletin);
          EXPECT_TRUE(outcome.page == kOldPage || outcome.page == clean.page);
          EXPECT_EQ(outcome.page == clean.page, outcome.bulletin == clean.bulletin);
        }
        // No hidden file is left: nothing but what a clean run leaves. Only
        // when the old files' hidden names cannot go after both new files
        // are in place is one left, for the next run to remove.
        std::vector<std::string> names = outcome.names;
        for (const std::string& name : outcome.bulletinNames) names.push_back("BULL/" + name);
        for (const std::string& name : outcome.outNames) names.push_back("OUT/" + name);
        std::vector<std::string> cleanNames = clean.names;
        for (const std::string& name : clean.bulletinNames) cleanNames.push_back("BULL/" + name);
        for (const std::string& name : clean.outNames) cleanNames.push_back("OUT/" + name);
        int hidden = 0;
        for (const std::string& name : names) {
          if (std::find(cleanNames.begin(), cleanNames.end(), name) != cleanNames.end()) continue;
          const bool leftBehind = isHidden(name.substr(name.rfind('/') + 1));
          const bool committed = newPair || outcome.configuration == clean.configuration;
          EXPECT_TRUE(leftBehind && committed && kind.call == HostCall::kUnlink) << name;
          ++hidden;
        }
        if (hidden > 0) ++leftover;
        if (outcome.configuration == kOldConfiguration && outcome.bulletin == "old bulletin\r\n" &&
            (!graphics || outcome.graphics == kOldGraphics) &&
            (!layout.everyOutput ||
             (outcome.json == kOldJson && outcome.runHistory == kOldRunHistory &&
              outcome.page == kOldPage)) &&
            (outcome.history == kOldHistory || historyGone)) {
          ++allOld;
        }
      }
    }
  }
  std::printf(
      "[ figures  ] %s, bulletin %s%s%s: %d faults injected, all survived; %d reported with every "
      "file as it was, %d harmless, %d left an old file's hidden name after the new files were in "
      "place\n",
      tail.empty() ? "counting run" : "set-up and counting run",
      layout.bulletinPath[0] == '\0' ? "beside the history" : "in its own folder",
      graphics ? " with the graphics bulletin" : "",
      layout.everyOutput ? ", the JSON report, the run history and the web page" : "", injected,
      allOld, harmless, leftover);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramFaultTest,
                         ::testing::Combine(::testing::Values("", "CF"),
                                            ::testing::Values(kBeside, kOwnFolder, kGraphicsBeside,
                                                              kGraphicsOwnFolder, kEveryOutput)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).empty() ? "Counting"
                                                                              : "Setup") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tallidex
