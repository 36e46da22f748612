// SPDX-License-Identifier: MIT
#include "count/list_read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "textio/error_of.h"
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

struct Outcome {
  std::vector<ListCounts> counts;
  int error = 0;  // the run-time error that stopped the run, 0 for none
  std::uint16_t place = 0;
  int listsTakenAhead = 0;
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
Outcome runAreas(ReadAheadPolicy policy, int areas, bool beforeTheirTurn, Change change) {
  SlotTable<std::string> names;
  for (int area = 1; area <= areas; ++area) names[area] = "area" + std::to_string(area);
  ChannelTable channels;
  ListReadAhead readAhead("LISTS\\", names, areas + 1, policy);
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
  const Outcome alone = runAreas(ReadAheadPolicy::kNever, kAreas);
  ASSERT_EQ(alone.counts.size(), static_cast<std::size_t>(kAreas));
  EXPECT_EQ(alone.counts[2].files, 600);
  EXPECT_EQ(alone.counts[2].bytes, 1800);
  EXPECT_EQ(alone.listsTakenAhead, 0);
  const Outcome ahead = runAreas(ReadAheadPolicy::kAlways, kAreas, true, [] {});
  EXPECT_EQ(ahead, alone);
  // The first list starts the workers and is the run's own; all others come from them.
  EXPECT_EQ(ahead.listsTakenAhead, kAreas - 1);
  // Small lists start no worker.
  EXPECT_EQ(runAreas(ReadAheadPolicy::kWhenLarge, kAreas, true, [] {}).listsTakenAhead, 0);
}

TEST(ListReadAheadTest, AListChangedAfterItsScanAheadIsScannedAgainAtItsTurn) {
  struct Change {
    const char* what;
    std::string newList;  // empty: the list is removed
    bool inPlace;         // rewritten in its own file, not replaced by a new one
  };
  const Change kChanges[] = {
      {"rewritten longer", listOf(301, 3), true},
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
    auto change = [&] {
      if (c.newList.empty()) {
        std::filesystem::remove(folder.path() / "LISTS/AREA3");
      } else if (c.inPlace) {
        folder.write("LISTS/AREA3", c.newList);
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
