// SPDX-License-Identifier: MIT
// Whole counting runs over random BBS list sets, once with every list
// scanned at its turn and once with the lists scanned ahead on worker
// threads: the screen, the report, the exit status, the bulletin and the
// history must come out the same to the byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/fake_console_device.h"
#include "run/program.h"
#include "run/test_bbs.h"
#include "textio/hooked_host_files.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

constexpr char kPolicyVariable[] = "TALLIDEX_READ_AHEAD";

LocalTime fixedClock() { return LocalTime{1994, 3, 1, 22, 30, 0, 0}; }

struct Outcome {
  int status = 0;
  std::string report, screen, bulletin, history;
  std::vector<std::string> names;
  bool operator==(const Outcome&) const = default;
};

// Waits until the file system's clock has moved on from the files just
// written: the workers take no file changed in the tick they begin in.
void letTheFileClockPass() {
  struct timespec resolution {};
  clock_getres(CLOCK_REALTIME_COARSE, &resolution);
  const auto tick =
      std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec);
  std::this_thread::sleep_for(
      std::max<std::chrono::nanoseconds>(2 * tick, std::chrono::milliseconds(10)));
}

Outcome runWith(const char* policy, const ScratchFolder& folder,
                HostFiles& host = realHostFiles()) {
  setenv(kPolicyVariable, policy, 1);
  FakeConsole console;
  Outcome outcome;
  {
    ChannelTable channels(host);
    outcome.status = runProgram(console, channels, "", fixedClock);
  }
  unsetenv(kPolicyVariable);
  outcome.report = console.report();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      outcome.screen += console.screen().cell(row, column).code;
    }
  }
  outcome.bulletin = folder.exists("BULL/FILEBULL") ? folder.read("BULL/FILEBULL") : "";
  outcome.history = folder.exists("OLDCOUNT.DAT") ? folder.read("OLDCOUNT.DAT") : "";
  outcome.names = folder.names();
  return outcome;
}

// A list of random entries and descriptions with, now and then, a line end
// of another kind, a byte 0 or 26 or a long line; one list in eighty holds a
// size that stops the run.
std::string randomList(std::mt19937& random, int lines = -1) {
  static const std::vector<std::string> kOdd = {
      "  | a description\n",    "\r",   "\n\r",
      std::string(1, '\0'),     "\x1a", std::string(70000, 'L') + "\r\n",
      "HALF.ZIP        2.5\r\n"};
  static const std::vector<std::string> kStopping = {"BIG.ZIP         3E9\r\n",
                                                     "MARK.ZIP     40000%\r\n"};
  std::string list = "             A file area\r\n";
  if (lines < 0) lines = static_cast<int>(random() % 3000);
  const int stopAt = random() % 80 == 0 ? static_cast<int>(random() % (lines + 1)) : -1;
  for (int i = 0; i < lines; ++i) {
    if (i == stopAt) list += kStopping[random() % kStopping.size()];
    if (random() % 400 == 0) {
      list += kOdd[random() % kOdd.size()];
      continue;
    }
    const std::string size = std::to_string(random() % 5000000);
    list += "F" + std::to_string(100000 + i) + ".ZIP" + std::string(10 - size.size(), ' ') + size +
            "  03-01-94  A file\r\n";
  }
  return list;
}

TEST(ProgramReadAheadTest, RandomListSetsGiveTheSameRunWithAndWithoutWorkers) {
  std::mt19937 random(2026);
  int finished = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder folder;
    test_bbs::Setup setup;
    setup.listPath = "LISTS\\";
    setup.bulletinPath = "BULL\\";
    const int areas = 1 + static_cast<int>(random() % 40);
    for (int area = 1; area <= areas; ++area) {
      const std::string name = "AREA" + std::to_string(area);
      setup.areas.push_back(name);
      // Now and then a list big enough to be split into pieces; a few missing.
      const int lines = random() % 60 == 0 ? 250000 : -1;
      if (random() % 100 != 0) folder.write("LISTS/" + name, randomList(random, lines));
    }
    letTheFileClockPass();
    folder.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
    const bool withHistory = random() % 2 == 0;
    auto oldFiles = [&] {
      std::string history;
      for (int slot = 1; slot <= 40; ++slot) history += test_bbs::historyLine(slot, 1000 * slot);
      if (withHistory) {
        folder.write("OLDCOUNT.DAT", history);
      } else {
        std::filesystem::remove(folder.path() / "OLDCOUNT.DAT");
      }
      folder.write("BULL/FILEBULL", "old bulletin\r\n");
    };
    oldFiles();
    const Outcome alone = runWith("never", folder);
    oldFiles();
    const Outcome ahead = runWith("always", folder);
    EXPECT_TRUE(ahead == alone) << "status " << alone.status << " / " << ahead.status << ", report "
                                << alone.report << " / " << ahead.report;
    finished += alone.status == 0;
    if (HasFailure()) break;
  }
  // Both kinds of end are met: runs that get through, runs that stop.
  EXPECT_GT(finished, 5);
  EXPECT_LT(finished, 25);
}

// Lists rewritten in place at the same size with their times put back while
// the run is on an earlier area, after the workers read them: whole, or big
// enough to be split at its turn. The run counts them as they are now.
TEST(ProgramReadAheadTest, ListsRewrittenWithTheirTimesPutBackAreReadAsTheyAreNow) {
  for (const int lines : {2000, 250000}) {
    SCOPED_TRACE(lines);
    std::mt19937 random(static_cast<unsigned>(lines));
    ScratchFolder folder;
    test_bbs::Setup setup;
    setup.listPath = "LISTS\\";
    setup.bulletinPath = "BULL\\";
    for (int area = 1; area <= 6; ++area) setup.areas.push_back("AREA" + std::to_string(area));
    for (int area = 1; area <= 6; ++area) {
      folder.write("LISTS/AREA" + std::to_string(area),
                   randomList(random, area == 4 ? lines : 500));
    }
    // The same lines with other sizes of the same width.
    std::string rewritten = folder.read("LISTS/AREA4");
    for (char& c : rewritten) {
      if (c >= '1' && c <= '8') ++c;
    }
    folder.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
    folder.write("BULL/FILEBULL", "old bulletin\r\n");
    letTheFileClockPass();
    HookedHostFiles host;
    host.beforeOpen("/AREA2", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers are done
      ASSERT_TRUE(rewriteInPlace((folder.path() / "LISTS/AREA4").string(), rewritten));
    });
    const Outcome ahead = runWith("always", folder, host);
    ASSERT_EQ(folder.read("LISTS/AREA4"), rewritten);
    std::filesystem::remove(folder.path() / "OLDCOUNT.DAT");
    folder.write("BULL/FILEBULL", "old bulletin\r\n");
    const Outcome alone = runWith("never", folder);
    EXPECT_TRUE(ahead == alone) << ahead.report << " / " << alone.report;
    EXPECT_EQ(alone.status, 0) << alone.report;
  }
}

}  // namespace
}  // namespace tallidex
