// SPDX-License-Identifier: MIT
// Scanning the lists of a counting run ahead of their turn, on every core.
//
// The run itself goes on exactly as with one thread: area by area, in
// order, the list's file-exists test, its scan, its row. A ListReadAhead
// knows the run's list names and their sizes from the start; once the
// bytes still to come are enough for threads to pay, workers (up to one per
// CPU the process may use) scan the lists after the run's own, each into its
// own counts, each through a block of its own. A big list is split at its
// turn into pieces of a few MiB that the workers and the run scan side by
// side: a line begins at byte x when byte x - 1 is a line feed, or is a
// carriage return and byte x is no line feed, so each piece finds its own
// first line without reading the one before.
//
// At a list's turn the run opens the list as it always does and takes the
// workers' counts only when each of them read the very same file as it
// stood before and after the reading: the same device, inode, size,
// modification and change time as the run's own open file shows, and a
// change time older than the reading (a change in the same tick of the
// file system's clock could otherwise hide). Otherwise (an error, a byte
// 26 in a split list, the file changed or replaced, no worker came to it
// yet) the run scans the list itself, so every figure comes from one whole
// reading of the list, every error is raised at the same place and in the
// same order as with one thread, and no output byte differs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "count/list_scan.h"
#include "textio/host_files.h"
#include "textio/slot_table.h"
#include "textio/text_channels.h"

namespace tallidex {

// Each worker started must have at least this many bytes still to come:
// below it, starting a thread costs more than it saves (see the benchmark).
inline constexpr std::int64_t kBytesPerWorker = 1024 * 1024;
// A list of at least this many bytes, and more than a worker's share of the
// bytes still to come, is split at its turn into pieces of kPieceBytes (the
// last one shorter); lists of that size nobody began are split too.
inline constexpr std::int64_t kSplitFromBytes = 8 * 1024 * 1024;
inline constexpr std::int64_t kPieceBytes = 4 * 1024 * 1024;

enum class ReadAheadPolicy {
  kWhenLarge,  // the workers start once the bytes still to come make them pay
  kAlways,     // the workers start at the first list (for tests)
  kNever,      // one thread, every list scanned at its turn
};

// kWhenLarge, unless the test switch TALLIDEX_READ_AHEAD says "always" or "never".
ReadAheadPolicy readAheadPolicyFromEnvironment();

// The CPUs a cgroup's cpu.max allows ("max 100000": no limit; "150000
// 100000": 2, a share of a CPU counting whole), or nothing.
std::optional<std::size_t> cpusOfQuota(std::string_view cpuMax);
// The lowest cpu.max limit on the way from the cgroup named in
// /proc/self/cgroup's text (its "0::" line) up to `cgroupRoot`, or nothing.
std::optional<std::size_t> cgroupCpuLimit(std::string_view procSelfCgroup,
                                          const std::string& cgroupRoot);
// The CPUs this process may use: its affinity mask, and its cgroup's quota.
std::size_t usableCpus();

// The pieces of a big list at its turn (for ListReadAhead).
struct ReadAheadSplit {
  std::string path;
  FileIdentity identity;
  std::size_t pieces = 0;
  std::size_t nextPiece = 0;
  std::size_t piecesDone = 0;
  bool failed = false;
  ListCounts counts;
};

class ListReadAhead {
 public:
  // The lists of areas 1 up to areaEnd - 1 (all 40 when areaEnd lies outside
  // 2 to 41, as the run then goes on until a missing list stops it), named
  // by listFileName; the workers read them through `host`. Starts nothing.
  ListReadAhead(std::string_view listPath, const SlotTable<std::string>& areaNames, int areaEnd,
                ReadAheadPolicy policy = readAheadPolicyFromEnvironment(),
                HostFiles& host = realHostFiles());
  // Stops the workers and waits for them.
  ~ListReadAhead();
  ListReadAhead(const ListReadAhead&) = delete;
  ListReadAhead& operator=(const ListReadAhead&) = delete;

  // LISTSCAN of area `area`'s list `name`, taking the workers' counts where
  // they hold. Errors: those of LISTSCAN, at the same places.
  void LISTSCAN(ChannelTable& channels, int area, std::string_view name, ListCounts& counts);

  // How many lists the run took from the workers so far, whole or split
  // (for tests).
  int listsTakenAhead() const { return takenAhead_; }
  int listsTakenSplit() const { return takenSplit_; }
  // How many workers run (for tests).
  std::size_t workers() const { return workers_.size(); }
  // Waits until the workers have scanned every list they may still take
  // (for tests, which then know which lists come from the workers).
  void waitUntilScannedAhead();

 private:
  enum class SlotState { kWaiting, kScanning, kDone, kTakenByRun };
  struct Slot {
    std::string path;       // on the host, as found at the start; empty when not found
    std::int64_t size = 0;  // as found at the start
    bool split = false;     // left to be split at its turn
    SlotState state = SlotState::kWaiting;
    bool scanned = false;  // the worker got through the file
    FileIdentity identity;
    ListCounts counts;
  };
  void startIfItPays(int area, std::int64_t size);
  bool takeAhead(int area, const FileIdentity& identity, ListCounts& counts);
  bool scanSplit(int area, const FileIdentity& identity, ListCounts& counts);
  bool scanNextPiece(TextInput& input, std::unique_lock<std::mutex>& lock);
  bool claimableSlot();
  void startWorkers(int firstArea, std::size_t count);
  void work();
  void scanAhead(Slot& slot, TextInput& input);

  ReadAheadPolicy policy_;
  HostFiles& host_;
  bool started_ = false;
  int takenAhead_ = 0;
  int takenSplit_ = 0;
  TextInput input_;  // the run's own block for its pieces of a split list
  std::mutex mutex_;
  std::condition_variable work_;  // a piece or a list for the workers, or the end
  std::condition_variable done_;  // a list or a piece scanned
  std::vector<Slot> slots_;   // [k]: area k + 1; guarded by mutex_ from the start of the workers
  std::size_t nextSlot_ = 0;  // the first slot a worker may still claim; guarded by mutex_
  std::optional<ReadAheadSplit> split_;  // guarded by mutex_
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tallidex
