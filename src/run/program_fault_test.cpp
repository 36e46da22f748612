// The whole program under host faults: every host call of a run, in turn,
// fails with the errors the disk and the system give. Each such run must end
// in the numbered report and its line on standard error with exit status 1,
// leave OLDCOUNT.DAT, the bulletin and TALLIDX.CFG each either as they were
// or complete, and leave no temporary file behind.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/fake_console_device.h"
#include "run/program.h"
#include "run/test_bbs.h"
#include "textio/fault_host_files.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

LocalTime fixedClock() { return LocalTime{1994, 3, 1, 22, 30, 0, 0}; }

const std::string kOldConfiguration = [] {
  test_bbs::Setup setup;
  setup.bbsName = "Fault BBS";
  setup.listPath = "LISTS\\";
  setup.bulletinPath = "BULL\\";
  setup.areas = {"GAMES", "utils"};
  return test_bbs::configurationFile(setup);
}();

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
const std::vector<std::string> kSetupKeys = {
    "x", "New BBS\r", "Pat\r", "LISTS\\\r", "BULL\\\r", "\r", "GAMES\rUTILS\r\r"};

struct Outcome {
  int status = 0;
  std::string report;
  std::string diagnostic;  // the line for standard error
  std::string configuration, history, bulletin;
  std::vector<std::string> names, bulletinNames;
};

Outcome runOnce(FaultHostFiles& host, const std::string& tail) {
  ScratchFolder folder;
  folder.write("TALLIDX.CFG", kOldConfiguration);
  folder.write("OLDCOUNT.DAT", kOldHistory);
  folder.write("LISTS/GAMES", kGamesList);
  folder.write("LISTS/UTILS", test_bbs::kUtilsList);
  folder.write("BULL/FILEBULL", "old bulletin\r\n");
  FakeConsole console;
  // A fault that hides TALLIDX.CFG starts the set-up, which then finds no keys.
  console.device().setInputEndsWhenEmpty(true);
  if (tail == "CF") console.device().typeBatches(kSetupKeys);
  Outcome outcome;
  {
    ChannelTable channels(host);
    Options options;
    options.commandTail = tail;
    const ProgramOutcome ended = runProgram(console, channels, options, fixedClock);
    outcome.status = ended.status;
    outcome.diagnostic = ended.diagnostic;
  }
  outcome.report = console.report();
  outcome.configuration = folder.read("TALLIDX.CFG");
  outcome.history = folder.exists("OLDCOUNT.DAT") ? folder.read("OLDCOUNT.DAT") : "";
  outcome.bulletin = folder.read("BULL/FILEBULL");
  outcome.names = folder.names();
  outcome.bulletinNames = folder.names("BULL");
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
};

class ProgramFaultTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramFaultTest, EveryHostCallFailingLeavesFilesWholeAndIsReported) {
  const std::string tail = GetParam();
  FaultHostFiles counting;
  const Outcome clean = runOnce(counting, tail);
  ASSERT_EQ(clean.status, 0) << clean.report;
  ASSERT_NE(clean.history, kOldHistory);
  ASSERT_NE(clean.bulletin, "old bulletin\r\n");

  int injected = 0;
  int allOld = 0;
  int harmless = 0;
  for (const FaultKind& kind : kFaultKinds) {
    for (int nth = 1; nth <= counting.calls(kind.call); ++nth) {
      for (const int error : kind.errors) {
        SCOPED_TRACE(std::string(kind.name) + " call " + std::to_string(nth) + " errno " +
                     std::to_string(error));
        FaultHostFiles host;
        host.fail(kind.call, nth, error);
        const Outcome outcome = runOnce(host, tail);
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
          EXPECT_EQ(outcome.names, clean.names);
          EXPECT_EQ(outcome.bulletinNames, clean.bulletinNames);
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
        // No temporary file is left: nothing but what a clean run leaves.
        for (const std::string& name : outcome.names) {
          EXPECT_NE(std::find(clean.names.begin(), clean.names.end(), name), clean.names.end())
              << name;
        }
        EXPECT_EQ(outcome.bulletinNames, clean.bulletinNames);
        if (outcome.configuration == kOldConfiguration && outcome.bulletin == "old bulletin\r\n" &&
            (outcome.history == kOldHistory || historyGone)) {
          ++allOld;
        }
      }
    }
  }
  std::printf(
      "[ figures  ] %s: %d faults injected, all survived; %d reported with every file as it was, "
      "%d harmless\n",
      tail.empty() ? "counting run" : "set-up and counting run", injected, allOld, harmless);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramFaultTest, ::testing::Values("", "CF"), [](const auto& info) {
  return info.param.empty() ? "Counting" : "Setup";
});

}  // namespace
}  // namespace tallidex
