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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "console/fake_console_device.h"
#include "run/diagnostics.h"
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

void writeOldFiles(ScratchFolder& folder, const Layout& layout) {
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
}

void readFiles(ScratchFolder& folder, const Layout& layout, Outcome& outcome) {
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
}

ProgramOutcome runProgramOn(FaultHostFiles& host, FakeConsole& console, const std::string& tail,
                            const Layout& layout) {
  // A fault that hides TALLIDX.CFG starts the set-up, which then finds no keys.
  console.device().setInputEndsWhenEmpty(true);
  if (tail == "CF") console.device().typeBatches(setupKeys(layout));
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
  return runProgram(console, channels, options, fixedClock);
}

Outcome runOnce(FaultHostFiles& host, const std::string& tail, const Layout& layout) {
  ScratchFolder folder;
  writeOldFiles(folder, layout);
  FakeConsole console;
  Outcome outcome;
  const ProgramOutcome ended = runProgramOn(host, console, tail, layout);
  outcome.status = ended.status;
  outcome.diagnostic = ended.diagnostic;
  outcome.report = console.report();
  readFiles(folder, layout, outcome);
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
        // A failure on a hidden file names the file it stood in for.
        const std::string named = outcome.diagnostic.substr(0, outcome.diagnostic.find("; "));
        EXPECT_EQ(named.find(".TALLIDEX-"), std::string::npos) << outcome.diagnostic;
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
        // A set-up that never got to its last step keeps the history.
        if (keysRanOut) {
          EXPECT_EQ(outcome.history, kOldHistory);
        }
        // The history goes only with the new set-up in place: while
        // TALLIDX.CFG is the old one, OLDCOUNT.DAT is too, byte for byte.
        const bool historyGone = tail == "CF" && outcome.history.empty();
        EXPECT_TRUE(outcome.history == kOldHistory || outcome.history == clean.history ||
                    historyGone);
        if (tail == "CF" && outcome.configuration == kOldConfiguration) {
          EXPECT_EQ(outcome.history, kOldHistory);
        }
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

// A disk remounted read-only after the bulletin's rename: nothing can be
// put back, and the line on standard error says which file is new and
// which old, and what that means.
TEST(ProgramFaultLine, ADiskThatStaysFailedAfterTheFirstRenameIsNamedFileByFile) {
  FaultHostFiles host;
  host.fail(HostCall::kRename, 2, EROFS, true);
  host.fail(HostCall::kUnlink, 1, EROFS, true);
  const Outcome outcome = runOnce(host, "", kBeside);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.bulletin, "old bulletin\r\n");
  EXPECT_EQ(outcome.history, kOldHistory);
  const std::string& line = outcome.diagnostic;
  EXPECT_TRUE(line.starts_with("tallidex: error 70 ")) << line;
  EXPECT_NE(line.find("/FILEBULL; old /"), std::string::npos) << line;
  EXPECT_NE(line.find("/OLDCOUNT.DAT"), std::string::npos) << line;
  EXPECT_NE(line.find("no count is lost"), std::string::npos) << line;
}

// ---- Ending signals ------------------------------------------------------
//
// SIGTERM just before each host call of a run, in a child process whose
// handler does what the program's does: the files are then all old or all
// new (with CF: TALLIDX.CFG old only beside the old OLDCOUNT.DAT), no
// hidden file is left, and the line on standard error is true of the disk.

FakeConsole* signalledConsole = nullptr;  // the child's, for its handler
constexpr int kEndedBySignal = 128 + SIGTERM;

void endAsBySignal(int) {
  if (signalledConsole != nullptr) signalledConsole->raiseTermination();
  ::_exit(kEndedBySignal);
}

struct SignalledRun {
  bool endedBySignal = false;
  int status = -1;
  std::string standardError;
  Outcome files;
};

SignalledRun runSignalled(const std::string& tail, const Layout& layout, HostCall call, int nth) {
  ScratchFolder folder;
  writeOldFiles(folder, layout);
  int fds[2];
  if (::pipe(fds) != 0) ADD_FAILURE() << "no pipe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    struct sigaction action {};
    action.sa_handler = endAsBySignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // A run in this process before the fork held the signals off for good.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    FaultHostFiles host;
    host.beforeCall(call, nth, [] { ::raise(SIGTERM); });
    FakeConsole console;
    signalledConsole = &console;
    const ProgramOutcome ended = runProgramOn(host, console, tail, layout);
    if (::write(STDERR_FILENO, ended.diagnostic.data(), ended.diagnostic.size()) < 0) ::_exit(99);
    ::_exit(ended.status);
  }
  ::close(fds[1]);
  SignalledRun run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    run.standardError.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.endedBySignal = run.status == kEndedBySignal;
  readFiles(folder, layout, run.files);
  return run;
}

class ProgramSignalTest : public ::testing::TestWithParam<std::tuple<std::string, Layout>> {};

TEST_P(ProgramSignalTest, ASignalBeforeAnyHostCallLeavesWholeFilesAndATrueLine) {
  const std::string tail = std::get<0>(GetParam());
  const Layout layout = std::get<1>(GetParam());
  const bool graphics = layout.graphicsFile != nullptr;
  FaultHostFiles counting;
  const Outcome clean = runOnce(counting, tail, layout);
  ASSERT_EQ(clean.status, 0) << clean.report;

  int aimed = 0, ended = 0, completed = 0;
  for (std::size_t kind = 0; kind < kHostCallKinds; ++kind) {
    const auto call = static_cast<HostCall>(kind);
    for (int nth = 1; nth <= counting.calls(call); ++nth) {
      SCOPED_TRACE(testing::Message() << "call kind " << kind << " number " << nth);
      const SignalledRun run = runSignalled(tail, layout, call, nth);
      const Outcome& files = run.files;
      ++aimed;
      const bool setupOld = files.configuration == oldConfiguration(layout);
      const bool setupNew = files.configuration == clean.configuration;
      EXPECT_TRUE(setupOld || setupNew);
      if (tail == "CF" && setupOld) {
        EXPECT_EQ(files.history, kOldHistory);
      }
      const bool bulletinNew = files.bulletin == clean.bulletin;
      EXPECT_TRUE(bulletinNew || files.bulletin == "old bulletin\r\n");
      EXPECT_EQ(bulletinNew, files.history == clean.history);
      if (graphics) {
        EXPECT_EQ(bulletinNew, files.graphics == clean.graphics);
        EXPECT_TRUE(bulletinNew || files.graphics == kOldGraphics);
      }
      if (layout.everyOutput) {
        EXPECT_EQ(bulletinNew, files.json == clean.json);
        EXPECT_TRUE(bulletinNew || files.json == kOldJson);
        EXPECT_EQ(bulletinNew, files.runHistory == clean.runHistory);
        EXPECT_TRUE(bulletinNew || files.runHistory == kOldRunHistory);
        EXPECT_EQ(bulletinNew, files.page == clean.page);
        EXPECT_TRUE(bulletinNew || files.page == kOldPage);
      }
      for (const auto* names : {&files.names, &files.bulletinNames, &files.outNames}) {
        for (const std::string& name : *names) EXPECT_FALSE(isHidden(name)) << name;
      }
      if (run.endedBySignal) {
        ++ended;
        // Ended by the signal: nothing complete, and the line says what is.
        EXPECT_FALSE(bulletinNew);
        if (tail == "CF" && !setupOld) {
          EXPECT_EQ(files.history, "");
          EXPECT_EQ(run.standardError, interruptedAfterSetupLine(true));
        } else {
          EXPECT_EQ(files.history, kOldHistory);
          EXPECT_EQ(run.standardError, interruptedLine());
        }
      } else {
        ++completed;
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_TRUE(bulletinNew && setupNew);
        EXPECT_EQ(run.standardError, "");
      }
    }
  }
  std::printf(
      "[ figures  ] %s, bulletin %s%s: SIGTERM before %d host calls: %d ended with every file "
      "as its line says, %d came after the last rename and the run completed\n",
      tail.empty() ? "counting run" : "set-up and counting run",
      layout.bulletinPath[0] == '\0' ? "beside the history" : "in its own folder",
      layout.everyOutput ? " with every output"
      : graphics         ? " with the graphics bulletin"
                         : "",
      aimed, ended, completed);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramSignalTest,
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
