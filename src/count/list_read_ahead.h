// SPDX-License-Identifier: MIT
// Scanning the lists of a counting run ahead of their turn, on every core.
//
// The run itself goes on exactly as with one thread: area by area, in
// order, the list's file-exists test, its scan, its row. A ListReadAhead
// knows the run's list names from the start; once a list at its turn is
// large enough for the threads to pay, workers (up to one per core, at most
// one per list still to come) scan the lists after it, each into its own
// counts, each through a block of its own.
//
// At a list's turn the run opens the list as it always does and takes the
// worker's counts only when the worker got through the very same file: the
// same device, inode, size and modification time as the run's own open file
// shows. Otherwise (the worker met an error, the file was changed or
// replaced, no worker came to it yet) the run scans the list itself, so
// every error is raised at the same place and in the same order as with
// one thread, and no output byte differs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "count/list_scan.h"
#include "textio/slot_table.h"
#include "textio/text_channels.h"

namespace tallidex {

// A list at its turn of at least this many bytes starts the workers. Below
// it, starting threads costs more than they save (see the benchmark), and
// the run makes no thread at all.
inline constexpr std::int64_t kReadAheadFromBytes = 256 * 1024;

enum class ReadAheadPolicy {
  kWhenLarge,  // the workers start at the first list of kReadAheadFromBytes or more
  kAlways,     // the workers start at the first list (for tests)
  kNever,      // one thread, every list scanned at its turn
};

// kWhenLarge, unless the test switch TALLIDEX_READ_AHEAD says "always" or "never".
ReadAheadPolicy readAheadPolicyFromEnvironment();

class ListReadAhead {
 public:
  // The lists of areas 1 up to areaEnd - 1 (all 40 when areaEnd lies outside
  // 2 to 41, as the run then goes on until a missing list stops it): listPath
  // followed by the upper-cased area name. Starts nothing yet.
  ListReadAhead(std::string_view listPath, const SlotTable<std::string>& areaNames, int areaEnd,
                ReadAheadPolicy policy = readAheadPolicyFromEnvironment());
  // Stops the workers and waits for them.
  ~ListReadAhead();
  ListReadAhead(const ListReadAhead&) = delete;
  ListReadAhead& operator=(const ListReadAhead&) = delete;

  // LISTSCAN of area `area`'s list `name`, taking the worker's counts where
  // they hold. Errors: those of LISTSCAN, at the same places.
  void LISTSCAN(ChannelTable& channels, int area, std::string_view name, ListCounts& counts);

  // How many lists the run took from the workers so far (for tests).
  int listsTakenAhead() const { return takenAhead_; }
  // Waits until the workers have scanned every list they may still take
  // (for tests, which then know which lists come from the workers).
  void waitUntilScannedAhead();

 private:
  enum class SlotState { kWaiting, kScanning, kDone, kTakenByRun };
  struct Slot {
    std::string name;
    SlotState state = SlotState::kWaiting;
    bool scanned = false;  // the worker got through the file
    FileIdentity identity;
    ListCounts counts;
  };

  bool takeAhead(int area, const FileIdentity& identity, ListCounts& counts);
  void startWorkers(int firstArea);
  void work();
  void scanAhead(Slot& slot, TextInput& input);

  ReadAheadPolicy policy_;
  bool started_ = false;
  int takenAhead_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Slot> slots_;   // [k]: area k + 1; guarded by mutex_ from the start of the workers
  std::size_t nextSlot_ = 0;  // the first slot a worker may still claim; guarded by mutex_
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tallidex
