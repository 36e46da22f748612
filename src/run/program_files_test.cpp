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
