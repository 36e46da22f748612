// SPDX-License-Identifier: MIT
#include "count/list_read_ahead.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textio/error_of.h"
#include "textio/hooked_host_files.h"
#include "textio/run_error.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

constexpr int kAreas = 12;

std::string listOf(int entries, int size) {
  std::string list = "             A file area\r\n";
  for (int i = 0; i < entries; ++i) {
    list += "FILE" + std::to_string(1000 + i) + ".ZIP" +
            std::string(9 - std::to_string(size).size(), ' ') + std::to_string(size) +
            "  01-01-94  A file\r\n";
  }
  return list;
}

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

struct Outcome {
  std::vector<ListCounts> counts;
  int error = 0;  // the run-time error that stopped the run, 0 for none
  std::uint16_t place = 0;
  int listsTakenAhead = 0;
  int listsTakenSplit = 0;
  std::size_t workers = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
  if (a.counts.size() != b.counts.size() || a.error != b.error || a.place != b.place) return false;
  for (std::size_t i = 0; i < a.counts.size(); ++i) {
    if (a.counts[i].files != b.counts[i].files || a.counts[i].bytes != b.counts[i].bytes) {
      return false;
    }
  }
  return true;
}

// The areas as the counting run takes them: the list's file-exists test,
// then its scan; a missing list ends the run. With `beforeTheirTurn`, the
// workers are let finish after the first list, and then `change` runs.
template <typename Change>
Outcome runAreas(ReadAheadPolicy policy, int areas, bool beforeTheirTurn, Change change,
                 HostFiles& workersHost = realHostFiles()) {
  SlotTable<std::string> names;
  for (int area = 1; area <= areas; ++area) names[area] = "area" + std::to_string(area);
  ChannelTable channels;
  ListReadAhead readAhead("LISTS\\", names, areas + 1, policy, workersHost);
  Outcome outcome;
  try {
    for (int area = 1; area <= areas; ++area) {
      const std::string name = "LISTS\\AREA" + std::to_string(area);
      if (channels.FEXIST(name) == 0) break;
      ListCounts counts;
      readAhead.LISTSCAN(channels, area, name, counts);
      outcome.counts.push_back(counts);
      if (area == 1 && beforeTheirTurn) {
        readAhead.waitUntilScannedAhead();
        change();
      }
    }
  } catch (const RunTimeFailure& failure) {
    outcome.error = failure.number();
    outcome.place = failure.place();
  }
  if (outcome.error == 0) {
    EXPECT_FALSE(channels.anyOpen());
  }
  outcome.listsTakenAhead = readAhead.listsTakenAhead();
  outcome.listsTakenSplit = readAhead.listsTakenSplit();
  outcome.workers = readAhead.workers();
  return outcome;
}

Outcome runAreas(ReadAheadPolicy policy, int areas) {
  return runAreas(policy, areas, false, [] {});
}

TEST(ListReadAheadTest, ListsScannedAheadCountAsAtTheirTurn) {
  ScratchFolder folder;
  for (int area = 1; area <= kAreas; ++area) {
    folder.write("LISTS/AREA" + std::to_string(area), listOf(200 * area, area));
  }
  letTheFileClockPass();
  const Outcome alone = runAreas(ReadAheadPolicy::kNever, kAreas);
  ASSERT_EQ(alone.counts.size(), static_cast<std::size_t>(kAreas));
  EXPECT_EQ(alone.counts[2].files, 600);
  EXPECT_EQ(alone.counts[2].bytes, 1800);
  EXPECT_EQ(alone.listsTakenAhead, 0);
  const Outcome ahead = runAreas(ReadAheadPolicy::kAlways, kAreas, true, [] {});
  EXPECT_EQ(ahead, alone);
  // The first list starts the workers and is the run's own; all others come from them.
  EXPECT_EQ(ahead.listsTakenAhead, kAreas - 1);
  // Lists that are many bytes in all start the workers; a few small ones none.
  for (int area = 1; area <= kAreas; ++area) {
    folder.write("LISTS/AREA" + std::to_string(area), listOf(5000, area));
  }
  letTheFileClockPass();
  const Outcome many = runAreas(ReadAheadPolicy::kWhenLarge, kAreas, true, [] {});
  EXPECT_GT(many.workers, 0U);
  EXPECT_GT(many.listsTakenAhead, 0);
  for (int area = 1; area <= kAreas; ++area) {
    folder.write("LISTS/AREA" + std::to_string(area), listOf(20, area));
  }
  const Outcome small = runAreas(ReadAheadPolicy::kWhenLarge, kAreas, true, [] {});
  EXPECT_EQ(small.workers, 0U);
  EXPECT_EQ(small.counts[2].files, 20);
}

TEST(ListReadAheadTest, AListChangedAfterItsScanAheadIsScannedAgainAtItsTurn) {
  struct Change {
    const char* what;
    std::string newList;  // empty: the list is removed
    bool inPlace;         // rewritten in its own file, not replaced by a new one
  };
  const Change kChanges[] = {
      {"rewritten longer", listOf(301, 3), true},
      {"rewritten, the same size, times put back", listOf(300, 4), true},
      {"replaced, the same size, other sizes", listOf(300, 4), false},
      {"removed", "", false},
      {"a size that does not fit", listOf(300, 3) + "BIG.ZIP      3E9\r\n", true},
  };
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    for (int area = 1; area <= 4; ++area) {
      folder.write("LISTS/AREA" + std::to_string(area), listOf(100 * area, area));
    }
    letTheFileClockPass();
    auto change = [&] {
      if (c.newList.empty()) {
        std::filesystem::remove(folder.path() / "LISTS/AREA3");
      } else if (c.inPlace) {
        ASSERT_TRUE(rewriteInPlace((folder.path() / "LISTS/AREA3").string(), c.newList));
      } else {
        // Replaced by a new file: another inode, whatever the size and time.
        folder.write("LISTS/AREA3.NEW", c.newList);
        std::filesystem::rename(folder.path() / "LISTS/AREA3.NEW", folder.path() / "LISTS/AREA3");
      }
    };
    const Outcome ahead = runAreas(ReadAheadPolicy::kAlways, 4, true, change);
    // What a run of one thread gives on the changed lists.
    ScratchFolder same;
    for (int area = 1; area <= 4; ++area) {
      same.write("LISTS/AREA" + std::to_string(area),
                 area == 3 ? c.newList : listOf(100 * area, area));
    }
    if (c.newList.empty()) std::filesystem::remove(same.path() / "LISTS/AREA3");
    const Outcome alone = runAreas(ReadAheadPolicy::kNever, 4);
    EXPECT_EQ(ahead.counts.size(), alone.counts.size());
    EXPECT_EQ(ahead, alone);
    // Area 2 comes from the workers, area 4 too when the run gets there.
    EXPECT_EQ(ahead.listsTakenAhead, c.newList.empty() || alone.error != 0 ? 1 : 2);
  }
}

// Random list sets, some lists missing, empty, broken or holding sizes that
// stop the run: the run with workers ends exactly as the run without.
TEST(ListReadAheadTest, RandomListSetsEndAlikeWithAndWithoutWorkers) {
  std::mt19937 random(1994);
  const std::vector<std::string> pieces = {"A.ZIP               10  01-01-94  x\r\n",
                                           "B.ZIP          20\n",
                                           "  | more\r",
                                           "C.ZIP        3E9\r\n",
                                           "D.ZIP     40000%\r\n",
                                           "E.ZIP          1.5\n\r",
                                           std::string(1, '\0'),
                                           "\x1a",
                                           std::string(40000, 'L') + "\r\n",
                                           "F.ZIP          77",
                                           "\r\n\n"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder folder;
    const int areas = 1 + static_cast<int>(random() % 10);
    for (int area = 1; area <= areas; ++area) {
      const unsigned kind = random() % 20;
      if (kind == 0) continue;  // missing
      std::string list;
      const int count = kind == 1 ? 0 : static_cast<int>(random() % 400);
      for (int i = 0; i < count; ++i) {
        // Mostly plain entries; now and then something else.
        const std::size_t piece = random() % 8 == 0 ? random() % pieces.size() : 0;
        list += pieces[piece];
      }
      folder.write("LISTS/AREA" + std::to_string(area), list);
    }
    const Outcome alone = runAreas(ReadAheadPolicy::kNever, areas);
    const Outcome ahead = runAreas(ReadAheadPolicy::kAlways, areas);
    EXPECT_EQ(ahead, alone);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace tallidex

namespace tallidex {
namespace {

// A list rewritten at the same size with its times put back while the
// workers read it: whole ahead of its turn, or split into pieces at its
// turn. Every figure must come from one reading of the list as it stood
// (here the new one, which the run reads itself); none mixes the two.
TEST(ListReadAheadTest, AListRewrittenWhileTheWorkersReadItIsReadAgainAtItsTurn) {
  struct Case {
    const char* what;
    int entries;    // in area 3's list
    int rewriteAt;  // the read of area 3 before which it is rewritten; 0: never
    bool split;     // the list is split at its turn
  };
  const Case kCases[] = {
      {"ahead, untouched", 3000, 0, false},
      {"ahead, rewritten after its first block", 3000, 2, false},
      {"split, untouched", 200000, 0, true},
      {"split, rewritten after some pieces' first blocks", 200000, 5, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string oldList = listOf(c.entries, 3);
    const std::string newList = listOf(c.entries, 4);
    ASSERT_EQ(oldList.size(), newList.size());
    if (c.split) {
      ASSERT_GE(static_cast<std::int64_t>(oldList.size()), kSplitFromBytes);
    }
    for (int area = 1; area <= 4; ++area) {
      folder.write("LISTS/AREA" + std::to_string(area), area == 3 ? oldList : listOf(50, area));
    }
    letTheFileClockPass();
    const std::string path = (folder.path() / "LISTS/AREA3").string();
    HookedHostFiles host;
    if (c.rewriteAt != 0) {
      host.beforeRead("/AREA3", c.rewriteAt, [&] { ASSERT_TRUE(rewriteInPlace(path, newList)); });
    }
    const Outcome ahead = runAreas(
        ReadAheadPolicy::kAlways, 4, true, [] {}, host);
    // The run of one thread over the lists as they are now.
    const Outcome alone = runAreas(ReadAheadPolicy::kNever, 4);
    EXPECT_EQ(ahead, alone);
    EXPECT_EQ(alone.counts.at(2).bytes, alone.counts.at(2).files * (c.rewriteAt != 0 ? 4 : 3));
    // Areas 2 and 4 come from the workers; area 3 only when nothing changed.
    EXPECT_EQ(ahead.listsTakenAhead, c.rewriteAt != 0 ? 2 : 3);
    EXPECT_EQ(ahead.listsTakenSplit, c.split && c.rewriteAt == 0 ? 1 : 0);
  }
}

// One line of a big list: mostly entries, now and then something that
// tests the pieces' first lines and the fall back to the run's own scan.
std::string randomLine(std::mt19937& random, int i, bool stopping) {
  static const std::vector<std::string> kOdd = {
      "\r",
      "\n",
      "\r\n",
      "\n\r",
      std::string("\r\0\n", 3),
      std::string("\0\0\0", 3),
      "  | a description\r\n",
      std::string(70000, 'L') + "\r\n",
      "HALF.ZIP        2.5\r\n",
      std::string("NUL.ZIP") + std::string(1, '\0') + "       7\r\n"};
  static const std::vector<std::string> kStopping = {"BIG.ZIP         3E9\r\n",
                                                     "MARK.ZIP     40000%\r\n", "\x1a"};
  if (stopping) return kStopping[random() % kStopping.size()];
  if (random() % 300 == 0) return kOdd[random() % kOdd.size()];
  const std::string size = std::to_string(random() % 5000000);
  return "F" + std::to_string(100000 + i) + ".ZIP" + std::string(10 - size.size(), ' ') + size +
         "  03-01-94  A file\r\n";
}

// Big lists split into pieces count as the run's own scan counts them, odd
// bytes lying right at the pieces' edges included; a size that stops the
// run or a byte 26 leaves the list to the run, which stops or ends alike.
TEST(ListReadAheadTest, SplitListsCountAsTheRunsOwnScan) {
  std::mt19937 random(2027);
  int split = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder folder;
    std::string list;
    const std::int64_t size = kSplitFromBytes + static_cast<std::int64_t>(random() % kPieceBytes);
    const bool stops = round % 4 == 3;
    const std::int64_t stopAt = static_cast<std::int64_t>(random() % size);
    bool stopped = false;
    for (int i = 0; static_cast<std::int64_t>(list.size()) < size; ++i) {
      // Now and then an odd line placed to straddle a piece's edge.
      const std::int64_t toEdge =
          kPieceBytes - static_cast<std::int64_t>(list.size()) % kPieceBytes;
      if (toEdge <= 3) {
        static const std::vector<std::string> kEdges = {
            "\r\n", "\r", "\n", "\n\r", std::string("\r\0\n", 3), std::string("\0\r", 2)};
        list += kEdges[random() % kEdges.size()];
      }
      const bool stopHere = stops && !stopped && static_cast<std::int64_t>(list.size()) >= stopAt;
      stopped = stopped || stopHere;
      list += randomLine(random, i, stopHere);
    }
    folder.write("LISTS/AREA1", listOf(10, 1));
    folder.write("LISTS/AREA2", list);
    folder.write("LISTS/AREA3", listOf(10, 3));
    letTheFileClockPass();
    const Outcome alone = runAreas(ReadAheadPolicy::kNever, 3);
    const Outcome ahead = runAreas(ReadAheadPolicy::kAlways, 3);
    EXPECT_EQ(ahead, alone);
    split += ahead.listsTakenSplit;
    if (HasFailure()) break;
  }
  // Most of the lists were split; those with a stop were not.
  EXPECT_GE(split, 4);
}

// The CPUs a cgroup allows, from its cpu.max and those of the groups above.
TEST(ListReadAheadTest, TheCgroupQuotaLimitsTheWorkers) {
  struct Quota {
    const char* text;
    std::optional<std::size_t> cpus;
  };
  const Quota kQuotas[] = {{"max 100000\n", std::nullopt}, {"200000 100000\n", 2},
                           {"150000 100000", 2},           {"50000 100000\n", 1},
                           {"100000\n", std::nullopt},     {"", std::nullopt},
                           {"-1 100000", std::nullopt},    {"x 100000", std::nullopt}};
  for (const Quota& q : kQuotas) {
    SCOPED_TRACE(q.text);
    EXPECT_EQ(cpusOfQuota(q.text), q.cpus);
  }
  ScratchFolder root;
  root.write("cpu.max", "max 100000\n");
  root.write("machine/cpu.max", "400000 100000\n");
  root.write("machine/box/cpu.max", "max 100000\n");
  root.write("machine/box/job/cpu.max", "max 100000\n");
  root.write("other/cpu.max", "100000 100000\n");
  const std::string at = root.path().string();
  EXPECT_EQ(cgroupCpuLimit("0::/machine/box/job\n", at), 4U);  // from two groups up
  EXPECT_EQ(cgroupCpuLimit("12:cpu:/x\n0::/other\n", at), 1U);
  EXPECT_EQ(cgroupCpuLimit("0::/\n", at), std::nullopt);
  EXPECT_EQ(cgroupCpuLimit("0::/missing/group\n", at), std::nullopt);
  EXPECT_EQ(cgroupCpuLimit("1:name=systemd:/x\n", at), std::nullopt);  // no unified line
  EXPECT_GE(usableCpus(), 1U);
}

}  // namespace
}  // namespace tallidex
