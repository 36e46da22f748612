// SPDX-License-Identifier: MIT
// What a whole run does to the BBS's files beyond counting: one run at a
// time in a folder, a bulletin that would replace another of the SysOp's
// files, what a killed run left behind, and reports that tell their places
// of call apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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

std::string configuration(const std::string& bulletinPath, const std::string& bulletinName,
                          const std::vector<std::string>& areas) {
  test_bbs::Setup setup;
  setup.listPath = "LISTS\\";
  setup.bulletinPath = bulletinPath;
  setup.bulletinName = bulletinName;
  setup.areas = areas;
  return test_bbs::configurationFile(setup);
}

const std::string kOldHistory = [] {
  std::string text;
  for (int slot = 1; slot <= 40; ++slot) text += test_bbs::historyLine(1, 100);
  return text;
}();

class ProgramFilesTest : public ::testing::Test {
 protected:
  static void writeBbs(const ScratchFolder& folder, const std::string& bulletinPath,
                       const std::string& bulletinName) {
    folder.write("TALLIDX.CFG", configuration(bulletinPath, bulletinName, {"GAMES", "UTILS"}));
    folder.write("OLDCOUNT.DAT", kOldHistory);
    folder.write("LISTS/GAMES", test_bbs::kGamesList);
    folder.write("LISTS/UTILS", test_bbs::kUtilsList);
    folder.write("BULL/FILEBULL", "old bulletin\r\n");
  }
  // Every file under the folder with its bytes.
  static std::map<std::string, std::string> everything(const ScratchFolder& folder) {
    std::map<std::string, std::string> files;
    for (const char* sub : {".", "LISTS", "BULL"}) {
      for (const std::string& name : folder.names(sub)) {
        const std::string path = std::string(sub) + "/" + name;
        if (name != "LISTS" && name != "BULL") files[path] = folder.read(path);
      }
    }
    return files;
  }
  int run() {
    ChannelTable channels(host);
    console.device().setInputEndsWhenEmpty(true);
    return runProgram(console, channels, "", fixedClock);
  }

  ScratchFolder folder;
  FaultHostFiles host;
  FakeConsole console;
};

TEST_F(ProgramFilesTest, ASecondRunFindsTheFolderLockedAndTouchesNothing) {
  writeBbs(folder, "BULL\\", "FILEBULL");
  const auto before = everything(folder);
  const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.report().substr(0, 19), "\r\nError 70 occurred");
  EXPECT_EQ(host.calls(HostCall::kRead), 0);
  EXPECT_EQ(host.calls(HostCall::kListDirectory), 0);
  EXPECT_EQ(everything(folder), before);
  ::close(held);
  // Once the first run is over the folder is free.
  EXPECT_EQ(run(), 0);
  EXPECT_NE(folder.read("OLDCOUNT.DAT"), kOldHistory);
}

TEST_F(ProgramFilesTest, ABulletinThatWouldReplaceAnotherFileStopsWith55) {
  constexpr struct {
    const char* path;
    const char* name;
  } kCases[] = {
      {"LISTS\\", "GAMES"},  // named like a list, in the list folder
      {"LISTS\\", "utils"},  // in another case
      {"", "HARDLINK"},      // a hard link to a list
      {"", "SOFTLINK"},      // a symbolic link to a list
      {"", "TALLIDX.CFG"},   // the configuration
      {"", "OLDCOUNT.DAT"},  // the history
      {"BULL\\..\\", "OLDCOUNT.DAT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + c.name);
    ScratchFolder here;
    writeBbs(here, c.path, c.name);
    ASSERT_EQ(::link("LISTS/GAMES", "HARDLINK"), 0);
    ASSERT_EQ(::symlink("LISTS/UTILS", "SOFTLINK"), 0);
    const auto old = everything(here);
    FakeConsole quiet;
    ChannelTable channels;
    EXPECT_EQ(runProgram(quiet, channels, "", fixedClock), 1);
    EXPECT_EQ(quiet.report().substr(0, 19), "\r\nError 55 occurred");
    EXPECT_EQ(everything(here), old);
  }
}

TEST_F(ProgramFilesTest, WhatAKilledRunLeftIsRemoved) {
  writeBbs(folder, "BULL\\", "FILEBULL");
  const std::string stale = ".TALLIDEX-0123456789ABCDEF.tmp";
  folder.write(stale, "half a history");
  folder.write("BULL/" + stale, "an old bulletin's second name");
  folder.write("LISTS/" + stale, "not a folder this run writes");
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(folder.exists(stale));
  EXPECT_FALSE(folder.exists("BULL/" + stale));
  EXPECT_TRUE(folder.exists("LISTS/" + stale));
}

// A run that changes nothing leaves even a killed run's hidden files, and
// the folders' times, as they were: a dry run, and a -g run refused for its
// bulletin name. That refusal comes before the lock, so a run holding the
// folder cannot turn it into error 70.
TEST_F(ProgramFilesTest, ARunThatChangesNothingLeavesLeftoversAndLocksAlone) {
  struct Case {
    const char* what;
    bool dryRun;
    bool graphics;
    bool locked;
    int status;
  };
  constexpr Case kCases[] = {
      {"dry run", true, false, false, 0},
      {"dry run with -g", true, true, false, 2},
      {"-g refused", false, true, false, 2},
      {"-g refused while another run holds the folder", false, true, true, 2},
      {"dry run -g refused while another run holds the folder", true, true, true, 2},
  };
  const std::string stale = ".TALLIDEX-0123456789ABCDEF.tmp";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder here;
    writeBbs(here, "BULL\\", "FILEBULL");  // 8 characters: no room for the G
    here.write(stale, "half a history");
    here.write("BULL/" + stale, "an old bulletin's second name");
    const auto before = everything(here);
    struct stat folderBefore, bulletinFolderBefore;
    ASSERT_EQ(::stat(here.path().c_str(), &folderBefore), 0);
    ASSERT_EQ(::stat((here.path() / "BULL").c_str(), &bulletinFolderBefore), 0);
    const int held = ::open(here.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (c.locked) {
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    FakeConsole quiet;
    quiet.device().setInputEndsWhenEmpty(true);
    ChannelTable channels;
    Options options;
    options.dryRun = c.dryRun;
    options.graphics = c.graphics;
    // The dry run's bulletin goes nowhere.
    std::fflush(stdout);
    const int savedOutput = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nowhere, STDOUT_FILENO);
    const ProgramOutcome outcome = runProgram(quiet, channels, options, fixedClock);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ::close(nowhere);
    ::close(held);
    EXPECT_EQ(outcome.status, c.status) << outcome.diagnostic;
    EXPECT_EQ(quiet.report(), "");
    EXPECT_EQ(everything(here), before);
    EXPECT_TRUE(here.exists(stale));
    EXPECT_TRUE(here.exists("BULL/" + stale));
    struct stat folderAfter, bulletinFolderAfter;
    ASSERT_EQ(::stat(here.path().c_str(), &folderAfter), 0);
    ASSERT_EQ(::stat((here.path() / "BULL").c_str(), &bulletinFolderAfter), 0);
    EXPECT_EQ(folderAfter.st_mtim.tv_nsec, folderBefore.st_mtim.tv_nsec);
    EXPECT_EQ(folderAfter.st_mtim.tv_sec, folderBefore.st_mtim.tv_sec);
    EXPECT_EQ(bulletinFolderAfter.st_mtim.tv_nsec, bulletinFolderBefore.st_mtim.tv_nsec);
  }
}

// The address of a report: its second location number.
std::string addressOf(const std::string& report) {
  const std::size_t at = report.find(" at address ");
  return at == std::string::npos ? "" : report.substr(at + 12, 9);
}

TEST_F(ProgramFilesTest, EachPlaceOfCallHasItsOwnAddressWhateverTheError) {
  struct Case {
    const char* what;
    void (*damage)(const ScratchFolder&);
    int error;
  };
  const Case kCases[] = {
      {"configuration is a folder", [](const ScratchFolder& f) { f.makeFolder("TALLIDX.CFG/X"); },
       75},
      {"history is a folder", [](const ScratchFolder& f) { f.makeFolder("OLDCOUNT.DAT/X"); }, 75},
      {"first list is a folder", [](const ScratchFolder& f) { f.makeFolder("LISTS/GAMES/X"); }, 75},
      {"first list's folder is gone",
       [](const ScratchFolder& f) { std::filesystem::remove_all(f.path() / "LISTS"); }, 76},
  };
  std::vector<std::string> addresses;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder here;
    here.write("TALLIDX.CFG", configuration("BULL\\", "FILEBULL", {"GAMES", "UTILS"}));
    here.write("OLDCOUNT.DAT", kOldHistory);
    here.write("LISTS/UTILS", test_bbs::kUtilsList);
    here.write("LISTS/GAMES", test_bbs::kGamesList);
    here.makeFolder("BULL");
    if (std::string(c.what).find("configuration") != std::string::npos) {
      std::filesystem::remove(here.path() / "TALLIDX.CFG");
    } else if (std::string(c.what).find("history") != std::string::npos) {
      std::filesystem::remove(here.path() / "OLDCOUNT.DAT");
    } else if (std::string(c.what).find("is a folder") != std::string::npos) {
      std::filesystem::remove(here.path() / "LISTS/GAMES");
    }
    c.damage(here);
    FakeConsole quiet;
    ChannelTable channels;
    EXPECT_EQ(runProgram(quiet, channels, "", fixedClock), 1);
    EXPECT_EQ(quiet.report().substr(2, 8), "Error " + std::to_string(c.error)) << quiet.report();
    addresses.push_back(addressOf(quiet.report()));
  }
  // Configuration, history and list: three places. The list's test, one
  // place, gives one address for 75 and for 76.
  EXPECT_NE(addresses[0], addresses[1]);
  EXPECT_NE(addresses[0], addresses[2]);
  EXPECT_NE(addresses[1], addresses[2]);
  EXPECT_EQ(addresses[2], addresses[3]);
}

// Sets an environment variable for a scope, and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Which step of the run the standard-error line of a failure names.
std::string stepNamedBy(const std::string& line) {
  if (line.find("would replace") != std::string::npos) return "bulletin opening";
  if (line.find("BULL\\") != std::string::npos) return "bulletin opening";
  if (line.find("the list of area") != std::string::npos) return "list scan";
  if (line.find("TALLIDX.CFG") != std::string::npos) return "configuration read";
  if (line.find("OLDCOUNT.DAT") != std::string::npos) return "history load";
  return "other: " + line;
}

// One place of call in the run's own sequence (the configuration read, the
// history load, the scan of an area's list, the bulletin's opening) gives
// one address, whatever the error and wherever below it was raised: a
// number too large, one in a form its field cannot take, data that ends
// early, a read that fails in the first block or a later one, a missing
// folder, a folder in the file's place, a file the bulletin would replace.
// Different places give different addresses.
TEST_F(ProgramFilesTest, OnePlaceOfCallGivesOneAddressWhateverTheErrorAndWhereItArose) {
  // Every read is this thread's, so that each fault meets the step it aims at.
  const ScopedVariable sequential("TALLIDEX_READ_AHEAD", "never");
  const std::string goodConfiguration = configuration("BULL\\", "FILEBULL", {"GAMES", "UTILS"});
  auto withAreaEnd = [&](const std::string& field) {
    std::string text = goodConfiguration;
    text.replace(text.rfind(" 3 \r\n"), 5, " " + field + " \r\n");
    return text;
  };
  auto withHistoryLine = [&](const std::string& line) {
    return line + kOldHistory.substr(test_bbs::historyLine(1, 100).size());
  };
  auto withUtilsSize = [](const std::string& size) {
    return "PKZ204G.EXE    " + size + "  02-01-93  Archiver\r\n";
  };
  struct Damage {
    const char* what;
    const char* file;
    std::string bytes;
    int error;
  };
  const Damage kDamage[] = {
      {"configuration ends early", "TALLIDX.CFG", goodConfiguration.substr(0, 150), 62},
      {"areaEnd 3E9", "TALLIDX.CFG", withAreaEnd("3E9"), 6},
      {"areaEnd 1E999", "TALLIDX.CFG", withAreaEnd("1E999"), 6},
      {"areaEnd 40000%", "TALLIDX.CFG", withAreaEnd("40000%"), 13},
      {"history ends early", "OLDCOUNT.DAT", kOldHistory.substr(0, 200), 62},
      {"history bytes 1E30", "OLDCOUNT.DAT", withHistoryLine(" 1             1E30 \r\n"), 6},
      {"history bytes 1E999", "OLDCOUNT.DAT", withHistoryLine(" 1             1E999 \r\n"), 6},
      {"history files 40000%", "OLDCOUNT.DAT", withHistoryLine(" 40000%        100 \r\n"), 13},
      {"list size 3E9", "LISTS/UTILS", withUtilsSize("3E9"), 6},
      {"list size 1E999", "LISTS/UTILS", withUtilsSize("1E999"), 6},
      {"list size 40000%", "LISTS/UTILS", withUtilsSize("40000%"), 13},
      {"bulletin folder missing", "TALLIDX.CFG",
       configuration("BULL\\GONE\\", "FILEBULL", {"GAMES", "UTILS"}), 76},
      {"bulletin is a folder", "BULL/SUB/X", "", 75},
      {"bulletin would replace a list", "TALLIDX.CFG",
       configuration("LISTS\\", "GAMES", {"GAMES", "UTILS"}), 55},
  };
  std::map<std::string, std::set<std::string>> addresses;  // step: the addresses it gave
  std::map<std::string, std::set<int>> errors;             // step: the errors met there
  auto runOnce = [&](const char* what, const Damage* damage, HostFiles& host, int wantError) {
    SCOPED_TRACE(what);
    ScratchFolder here;
    writeBbs(here, "BULL\\", "FILEBULL");
    if (damage != nullptr) here.write(damage->file, damage->bytes);
    if (damage != nullptr && std::string(damage->file) == "BULL/SUB/X") {
      here.write("TALLIDX.CFG", configuration("BULL\\", "SUB", {"GAMES", "UTILS"}));
    }
    FakeConsole quiet;
    ChannelTable channels(host);
    Options options;
    const ProgramOutcome outcome = runProgram(quiet, channels, options, fixedClock);
    ASSERT_EQ(outcome.status, 1);
    const std::string step = stepNamedBy(outcome.diagnostic);
    const int error = std::stoi(quiet.report().substr(8, 2));
    if (wantError != 0) {
      EXPECT_EQ(error, wantError) << outcome.diagnostic;
    }
    addresses[step].insert(addressOf(quiet.report()));
    errors[step].insert(error);
  };
  for (const Damage& damage : kDamage) runOnce(damage.what, &damage, realHostFiles(), damage.error);
  // Each read of the run fails in turn, in blocks of 40 bytes: the first
  // block of a file and the later ones.
  int reads = 0;
  {
    ScratchFolder here;
    writeBbs(here, "BULL\\", "FILEBULL");
    FaultHostFiles counting;
    counting.limitReads(40);
    FakeConsole quiet;
    ChannelTable channels(counting);
    ASSERT_EQ(runProgram(quiet, channels, Options{}, fixedClock).status, 0);
    reads = counting.calls(HostCall::kRead);
  }
  ASSERT_GT(reads, 20);
  for (int nth = 1; nth <= reads; ++nth) {
    FaultHostFiles failing;
    failing.limitReads(40);
    failing.fail(HostCall::kRead, nth, EIO);
    runOnce(("read " + std::to_string(nth) + " fails").c_str(), nullptr, failing, 57);
  }
  for (const auto& [step, seen] : addresses) {
    SCOPED_TRACE(step);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_GE(errors[step].size(), 3u);
  }
  for (const char* step : {"configuration read", "history load", "list scan", "bulletin opening"}) {
    EXPECT_EQ(addresses.count(step), 1u) << step;
  }
  EXPECT_EQ(addresses.size(), 4u);
  std::set<std::string> all;
  for (const auto& [step, seen] : addresses) all.insert(seen.begin(), seen.end());
  EXPECT_EQ(all.size(), addresses.size());
}

// Every error's standard-error line names what the SysOp must mend: the
// file by its DOS name and host path (a list with its area), the field too
// long for its place, the missing folder of a path, the file a bulletin
// would replace, the run that holds the folder.
TEST_F(ProgramFilesTest, EachErrorsLineNamesWhatToMend) {
  const ScopedVariable sequential("TALLIDEX_READ_AHEAD", "never");
  struct Case {
    const char* what;
    void (*damage)(const ScratchFolder&, FaultHostFiles&);
    int error;
    std::vector<std::string> named;  // "@" stands for the folder's host path
  };
  const Case kCases[] = {
      {"a list's size too large",
       [](const ScratchFolder& f, FaultHostFiles&) {
         f.write("LISTS/UTILS", "PKZ204G.EXE    3E9  02-01-93  Archiver\r\n");
       },
       6,
       {"the list of area 2, LISTS\\UTILS (@/LISTS/UTILS)"}},
      {"a list's size with a mark it cannot take",
       [](const ScratchFolder& f, FaultHostFiles&) {
         f.write("LISTS/GAMES", "PKZ204G.EXE    40000%  02-01-93  Archiver\r\n");
       },
       13,
       {"the list of area 1, LISTS\\GAMES (@/LISTS/GAMES)"}},
      {"the history's bytes too large",
       [](const ScratchFolder& f, FaultHostFiles&) {
         f.write("OLDCOUNT.DAT", " 1             1E30 \r\n" +
                                     kOldHistory.substr(test_bbs::historyLine(1, 100).size()));
       },
       6,
       {"OLDCOUNT.DAT (@/OLDCOUNT.DAT)"}},
      {"areaEnd with a mark it cannot take",
       [](const ScratchFolder& f, FaultHostFiles&) {
         std::string text = configuration("BULL\\", "FILEBULL", {"GAMES", "UTILS"});
         text.replace(text.rfind(" 3 \r\n"), 5, " 40000% \r\n");
         f.write("TALLIDX.CFG", text);
       },
       13,
       {"TALLIDX.CFG (@/TALLIDX.CFG)"}},
      {"a BBS name too long for its title",
       [](const ScratchFolder& f, FaultHostFiles&) {
         test_bbs::Setup setup;
         setup.bbsName = std::string(60, 'B');
         setup.listPath = "LISTS\\";
         setup.bulletinPath = "BULL\\";
         setup.areas = {"GAMES"};
         f.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
       },
       5,
       {"TALLIDX.CFG (@/TALLIDX.CFG)", "the BBS name in TALLIDX.CFG has 60 characters", "(56)"}},
      {"the lists' folder gone",
       [](const ScratchFolder& f, FaultHostFiles&) {
         std::filesystem::remove_all(f.path() / "LISTS");
       },
       76,
       {"the list of area 1, LISTS\\GAMES", "the folder LISTS is missing in @"}},
      {"a list that is a folder",
       [](const ScratchFolder& f, FaultHostFiles&) {
         std::filesystem::remove(f.path() / "LISTS" / "UTILS");
         f.makeFolder("LISTS/UTILS");
       },
       75,
       {"the list of area 2, LISTS\\UTILS (@/LISTS/UTILS)"}},
      {"the bulletin's folder gone",
       [](const ScratchFolder& f, FaultHostFiles&) {
         std::filesystem::remove_all(f.path() / "BULL");
       },
       76,
       {"BULL\\FILEBULL", "the folder BULL is missing in @"}},
      {"the disk full at the bulletin's first block",
       [](const ScratchFolder&, FaultHostFiles& host) {
         host.fail(HostCall::kWrite, 1, ENOSPC, true);
       },
       61,
       {"BULL\\FILEBULL (@/BULL/FILEBULL)"}},
      {"an end of the areas past the table",
       [](const ScratchFolder& f, FaultHostFiles&) {
         test_bbs::Setup setup;
         setup.listPath = "LISTS\\";
         setup.bulletinPath = "BULL\\";
         setup.areas = std::vector<std::string>(40, "GAMES");
         setup.areaEnd = 0;
         f.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
       },
       9,
       {"TALLIDX.CFG (@/TALLIDX.CFG); its last line, the end of the areas, reads 0, not 1 to 41"}},
      {"a bulletin that would replace a list",
       [](const ScratchFolder& f, FaultHostFiles&) {
         f.write("TALLIDX.CFG", configuration("LISTS\\", "GAMES", {"GAMES", "UTILS"}));
       },
       55,
       {"LISTS\\GAMES (@/LISTS/GAMES); it would replace LISTS\\GAMES"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder here;
    writeBbs(here, "BULL\\", "FILEBULL");
    FaultHostFiles faulty;
    c.damage(here, faulty);
    FakeConsole quiet;
    ChannelTable channels(faulty);
    const ProgramOutcome outcome = runProgram(quiet, channels, Options{}, fixedClock);
    ASSERT_EQ(outcome.status, 1);
    EXPECT_EQ(std::stoi(quiet.report().substr(8, 2)), c.error) << quiet.report();
    for (std::string want : c.named) {
      if (const std::size_t at = want.find('@'); at != std::string::npos) {
        want.replace(at, 1, here.path().string());
      }
      EXPECT_NE(outcome.diagnostic.find(want), std::string::npos)
          << want << "\n  in " << outcome.diagnostic;
    }
  }
}

TEST_F(ProgramFilesTest, ALockedFolderNamesTheRunThatHoldsIt) {
  writeBbs(folder, "BULL\\", "FILEBULL");
  const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  FakeConsole quiet;
  ChannelTable channels;
  const ProgramOutcome outcome = runProgram(quiet, channels, Options{}, fixedClock);
  ::close(held);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.diagnostic,
            "tallidex: error 70 (refused by another program's lock or a read-only medium): " +
                folder.path().string() + "; another tallidex run (PID " +
                std::to_string(::getpid()) + ") holds this folder; run again once it has ended\n");
}

// Anything that is not an ordinary file where the run reads one (a list,
// TALLIDX.CFG, OLDCOUNT.DAT) is a file that exists but cannot be used:
// error 75 naming it, and every file as it was.
TEST_F(ProgramFilesTest, AnythingButAnOrdinaryFileWhereOneIsReadStopsWith75) {
  enum class Odd { kFifo, kSocket, kDevice, kLoop };
  struct Case {
    const char* name;
    const char* file;
    Odd odd;
  };
  const Case kCases[] = {
      {"a FIFO list", "LISTS/UTILS", Odd::kFifo},
      {"a device list", "LISTS/GAMES", Odd::kDevice},
      {"a socket configuration", "TALLIDX.CFG", Odd::kSocket},
      {"a history in a loop of links", "OLDCOUNT.DAT", Odd::kLoop},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder bbs;
    writeBbs(bbs, "BULL\\", "FILEBULL");
    const std::string path = (bbs.path() / c.file).string();
    ::unlink(path.c_str());
    int socket = -1;
    switch (c.odd) {
      case Odd::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      case Odd::kDevice:
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
        break;
      case Odd::kLoop:
        ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);
        break;
      case Odd::kSocket: {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", c.file);
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        break;
      }
    }
    FakeConsole quiet;
    quiet.device().setInputEndsWhenEmpty(true);
    ChannelTable channels(host);
    const ProgramOutcome outcome = runProgram(quiet, channels, Options{}, fixedClock);
    if (socket >= 0) ::close(socket);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.diagnostic.starts_with("tallidex: error 75 ")) << outcome.diagnostic;
    EXPECT_NE(outcome.diagnostic.find(path), std::string::npos) << outcome.diagnostic;
    EXPECT_EQ(bbs.read("BULL/FILEBULL"), "old bulletin\r\n");
    if (c.odd != Odd::kLoop) {
      EXPECT_EQ(bbs.read("OLDCOUNT.DAT"), kOldHistory);
    }
    EXPECT_EQ(bbs.names("BULL"), std::vector<std::string>{"FILEBULL"});
  }
}

// Two nodes, each with its own working folder, share the bulletin folder.
// Node 2's whole run, in a process of its own, comes just before each host
// call of node 1's run: neither may remove the other's hidden files, and
// both end with their files whole and no hidden file left.
TEST_F(ProgramFilesTest, TwoNodesSharingABulletinFolderKeepEachOthersFiles) {
  auto writeNode = [](const ScratchFolder& bbs, const std::string& node, const char* bulletin) {
    bbs.write(node + "/TALLIDX.CFG", configuration("..\\SHARED\\", bulletin, {"GAMES"}));
    bbs.write(node + "/OLDCOUNT.DAT", kOldHistory);
    bbs.write(node + "/LISTS/GAMES", test_bbs::kGamesList);
    bbs.write(std::string("SHARED/") + bulletin, "old bulletin\r\n");
  };
  auto runNode = [](FaultHostFiles& nodeHost) {
    FakeConsole quiet;
    quiet.device().setInputEndsWhenEmpty(true);
    ChannelTable channels(nodeHost);
    return runProgram(quiet, channels, Options{}, fixedClock).status;
  };
  FaultHostFiles counting;
  {
    ScratchFolder bbs;
    writeNode(bbs, "NODE1", "BULL1");
    ASSERT_EQ(::chdir("NODE1"), 0);
    ASSERT_EQ(runNode(counting), 0);
    ASSERT_EQ(::chdir(".."), 0);
  }
  int interleavings = 0;
  for (const HostCall call : {HostCall::kOpen, HostCall::kFsync, HostCall::kLink,
                              HostCall::kHardLink, HostCall::kRename, HostCall::kUnlink}) {
    for (int nth = 1; nth <= counting.calls(call); ++nth) {
      SCOPED_TRACE(testing::Message()
                   << "call kind " << static_cast<int>(call) << " number " << nth);
      ScratchFolder bbs;
      writeNode(bbs, "NODE1", "BULL1");
      writeNode(bbs, "NODE2", "BULL2");
      ASSERT_EQ(::chdir("NODE1"), 0);
      FaultHostFiles node1;
      int node2Status = -1;
      node1.beforeCall(call, nth, [&] {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
          if (::chdir("../NODE2") != 0) ::_exit(98);
          FaultHostFiles node2;
          ::_exit(runNode(node2));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        node2Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      });
      EXPECT_EQ(runNode(node1), 0);
      ASSERT_EQ(::chdir(".."), 0);
      if (node2Status < 0) continue;
      ++interleavings;
      EXPECT_EQ(node2Status, 0);
      for (const char* bulletin : {"SHARED/BULL1", "SHARED/BULL2"}) {
        EXPECT_NE(bbs.read(bulletin), "old bulletin\r\n") << bulletin;
      }
      for (const std::string& name : bbs.names("SHARED")) EXPECT_NE(name.front(), '.') << name;
    }
  }
  std::printf(
      "[ figures  ] two nodes sharing a bulletin folder: node 2 ran before %d of node 1's "
      "host calls; both finished whole every time\n",
      interleavings);
  EXPECT_GT(interleavings, 10);
}

}  // namespace
}  // namespace tallidex
