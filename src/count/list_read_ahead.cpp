// SPDX-License-Identifier: MIT
#include "count/list_read_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "textio/file_names.h"
#include "textio/host_files.h"
#include "textio/line_reader.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr char kPolicyVariable[] = "TALLIDEX_READ_AHEAD";

// Closes a worker's descriptor whatever way its scan ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The cores this process may run on (taskset and cgroups may allow fewer
// than the machine has).
std::size_t usableCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

ReadAheadPolicy readAheadPolicyFromEnvironment() {
  const char* value = std::getenv(kPolicyVariable);
  if (value == nullptr) return ReadAheadPolicy::kWhenLarge;
  const std::string_view text(value);
  if (text == "always") return ReadAheadPolicy::kAlways;
  if (text == "never") return ReadAheadPolicy::kNever;
  return ReadAheadPolicy::kWhenLarge;
}

ListReadAhead::ListReadAhead(std::string_view listPath, const SlotTable<std::string>& areaNames,
                             int areaEnd, ReadAheadPolicy policy)
    : policy_(policy) {
  const int last = areaEnd >= 2 && areaEnd <= kMaxAreas + 1 ? areaEnd - 1 : kMaxAreas;
  for (int area = 1; area <= last; ++area) {
    slots_.emplace_back().name = std::string(listPath) + upperCase(areaNames[area]);
  }
}

ListReadAhead::~ListReadAhead() {
  stopping_ = true;
  for (std::thread& worker : workers_) worker.join();
}

void ListReadAhead::LISTSCAN(ChannelTable& channels, int area, std::string_view name,
                             ListCounts& counts) {
  const int channel = channels.lowestFreeChannel();
  channels.openForReading(name, channel);
  ListCounts ahead;
  if (takeAhead(area, channels.readingIdentity(channel), ahead)) {
    channels.closeChannel(channel);
    counts.files += ahead.files;
    counts.bytes += ahead.bytes;
    ++takenAhead_;
    return;
  }
  for (auto lines = channels.readLines(channel); !lines.empty();
       lines = channels.readLines(channel)) {
    addEntries(lines, counts);
  }
  channels.closeChannel(channel);
}

// True, with the worker's counts, when a worker scanned the file with
// `identity` for `area`; waits for a worker that is on it.
bool ListReadAhead::takeAhead(int area, const FileIdentity& identity, ListCounts& counts) {
  if (area < 1 || static_cast<std::size_t>(area) > slots_.size()) return false;
  if (!started_) {
    if (policy_ == ReadAheadPolicy::kNever) return false;
    if (policy_ == ReadAheadPolicy::kWhenLarge && identity.size < kReadAheadFromBytes) {
      return false;
    }
    startWorkers(area + 1);
    return false;  // this list is the run's own
  }
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[area - 1];
  if (slot.state == SlotState::kWaiting) {
    slot.state = SlotState::kTakenByRun;
    return false;
  }
  done_.wait(lock, [&] { return slot.state == SlotState::kDone; });
  slot.state = SlotState::kTakenByRun;
  if (!slot.scanned || !(slot.identity == identity)) return false;
  counts = slot.counts;
  return true;
}

void ListReadAhead::waitUntilScannedAhead() {
  std::unique_lock lock(mutex_);
  auto scanning = [](const Slot& slot) { return slot.state == SlotState::kScanning; };
  done_.wait(lock, [&] {
    if (workers_.empty()) return true;
    return nextSlot_ == slots_.size() && std::none_of(slots_.begin(), slots_.end(), scanning);
  });
}

void ListReadAhead::startWorkers(int firstArea) {
  started_ = true;
  const std::size_t first = static_cast<std::size_t>(firstArea - 1);
  if (first >= slots_.size()) return;
  nextSlot_ = first;
  const std::size_t cores = usableCores();
  const std::size_t count = std::min(cores, slots_.size() - first);
  // The workers take no signals: every signal reaches the thread that
  // handles the terminal and the pending files, as with one thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the workers started (perhaps none) and
    // the run's own scans at each turn do the rest.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ListReadAhead::work() {
  TextInput input;  // the worker's one block, from list to list
  for (;;) {
    Slot* slot = nullptr;
    {
      const std::lock_guard lock(mutex_);
      while (nextSlot_ < slots_.size() && slots_[nextSlot_].state != SlotState::kWaiting) {
        ++nextSlot_;
      }
      if (!stopping_.load(std::memory_order_relaxed) && nextSlot_ < slots_.size()) {
        slot = &slots_[nextSlot_++];
        slot->state = SlotState::kScanning;
      }
    }
    if (slot == nullptr) {
      done_.notify_all();  // for waitUntilScannedAhead
      return;
    }
    scanAhead(*slot, input);
    {
      const std::lock_guard lock(mutex_);
      slot->state = SlotState::kDone;
    }
    done_.notify_all();
  }
}

// Scans the slot's list as LISTSCAN would, through the real host. Any
// trouble at all leaves the slot unscanned, for the run to scan at its turn
// and to meet the trouble there itself.
void ListReadAhead::scanAhead(Slot& slot, TextInput& input) {
  ListCounts counts;
  FileIdentity identity;
  try {
    HostFiles& host = realHostFiles();
    const HostEntry entry = findHostEntry(host, resolveFileName(slot.name));
    if (!entry.found) return;
    const Descriptor fd(::open(entry.path.c_str(), kReadFlags));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    input.start(host, fd.get(), info);
    for (auto lines = readLines(input); !lines.empty(); lines = readLines(input)) {
      addEntries(lines, counts);
      if (stopping_.load(std::memory_order_relaxed)) return;
    }
    // A file written to while it was read is left to the run.
    if (::fstat(fd.get(), &info) != 0 || !(identityOf(info) == input.identity())) return;
    identity = input.identity();
  } catch (...) {
    return;
  }
  // Stored once, under the lock the run reads it with.
  const std::lock_guard lock(mutex_);
  slot.scanned = true;
  slot.identity = identity;
  slot.counts = counts;
}

}  // namespace tallidex
