// SPDX-License-Identifier: MIT
#include "count/list_read_ahead.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "textio/file_names.h"
#include "textio/line_reader.h"

namespace tallidex {
namespace {

constexpr char kPolicyVariable[] = "TALLIDEX_READ_AHEAD";

// Closes a worker's descriptor whatever way its scan ends.
class Descriptor {
 public:
  Descriptor(HostFiles& host, int fd) : host_(host), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) host_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  HostFiles& host_;
  int fd_;
};

// The file system's clock as it stamps change times. A change time older
// than this, read before a file's first fstat, is one that any later change
// must move; a change time in the same tick might not be.
struct timespec fileClockNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool changedBefore(const FileIdentity& identity, const struct timespec& moment) {
  if (identity.changedSeconds != moment.tv_sec) return identity.changedSeconds < moment.tv_sec;
  return identity.changedNanoseconds < moment.tv_nsec;
}

// Opens `path` for a worker and checks that it is an ordinary file showing
// `expected` (or, with no expectation, any settled identity), settled since
// before the call. The descriptor, or -1.
int openSettled(HostFiles& host, const std::string& path, const FileIdentity* expected,
                struct stat& info) {
  const struct timespec since = fileClockNow();
  const int fd = host.open(path, kReadFlags, 0);
  if (fd < 0) return -1;
  const bool usable = host.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      (expected == nullptr || identityOf(info) == *expected) &&
                      changedBefore(identityOf(info), since);
  if (usable) return fd;
  host.close(fd);
  return -1;
}

// True when `input`'s file, read from where it was opened, still shows the
// identity it had then.
bool unchangedSinceStart(HostFiles& host, const TextInput& input) {
  struct stat info;
  return host.fstat(input.fd(), &info) == 0 && identityOf(info) == input.identity();
}

// Takes `input` (begun one byte before a piece that ends at byte `end`) to
// the piece's first line: the first place at or after the piece's start
// where a line begins. False when no line begins in the piece.
bool skipToFirstLine(TextInput& input, std::int64_t end) {
  const int before = input.take();
  if (before == TextInput::kEnd || before == '\n') return true;
  if (before == '\r') {
    const int after = input.take();
    if (after != TextInput::kEnd && after != '\n') input.putBack();
    return true;
  }
  // The rest of a line that began in the piece before, up to its line end.
  for (;;) {
    if (input.next() == input.fill() && !input.refill()) return true;
    const char* from = input.block() + input.next();
    const char* stop = input.block() + input.fill();
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', stop - from));
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', (cr ? cr : stop) - from));
    const char* found = lf != nullptr ? lf : cr;
    if (found == nullptr) {
      input.skipTo(input.fill());
      if (input.offset() >= end) return false;
      continue;
    }
    input.skipTo(static_cast<std::size_t>(found - input.block()) + 1);
    if (input.offset() >= end) return false;
    if (*found == '\r') {
      const int after = input.take();
      if (after != TextInput::kEnd && after != '\n') input.putBack();
    }
    return true;
  }
}

// The lines that begin before byte `end` of the file, from where `input`
// stands, in bulk as readLines gives them.
class LinesBefore {
 public:
  LinesBefore(TextInput& input, std::int64_t end, const std::atomic<bool>& stopping)
      : input_(input), end_(end), stopping_(stopping) {}
  std::span<const std::string_view> operator()() {
    if (done_ || stopping_.load(std::memory_order_relaxed)) return {};
    const std::int64_t first = input_.offset();
    if (first >= end_) return {};
    const std::span<const std::string_view> lines = readLines(input_);
    // Lines in the block begin where they lie; one put together outside it
    // (alone in its call) began where the input stood. Most calls end
    // before `end`: only their last line is looked at.
    auto begins = [&](std::string_view line) {
      const auto block = reinterpret_cast<std::uintptr_t>(input_.block());
      const auto at = reinterpret_cast<std::uintptr_t>(line.data());
      return at >= block && at - block < kTransferBlockSize
                 ? input_.blockOffset() + static_cast<std::int64_t>(at - block)
                 : first;
    };
    if (lines.empty() || begins(lines.back()) < end_) return lines;
    done_ = true;
    std::size_t i = 0;
    while (begins(lines[i]) < end_) ++i;
    return lines.first(i);
  }

 private:
  TextInput& input_;
  std::int64_t end_;
  const std::atomic<bool>& stopping_;
  bool done_ = false;
};

// Counts the lines of `path` that begin in [from, to), as the run's own scan
// of the whole file counts them, when the file shows `expected` before and
// after. False for anything else: an error, a byte 26 anywhere the piece
// reads, a file that changed, a host that cannot seek.
bool scanPiece(HostFiles& host, const std::string& path, const FileIdentity& expected,
               std::int64_t from, std::int64_t to, TextInput& input, ListCounts& counts,
               const std::atomic<bool>& stopping) {
  try {
    struct stat info;
    const Descriptor fd(host, openSettled(host, path, &expected, info));
    if (fd.get() < 0) return false;
    const std::int64_t start = from > 0 ? from - 1 : 0;
    if (host.seek(fd.get(), static_cast<off_t>(start)) != static_cast<off_t>(start)) return false;
    input.start(host, fd.get(), info, start);
    ListCounts piece;
    if (from == 0 || skipToFirstLine(input, to)) {
      addEntriesUntilEnd(LinesBefore(input, to, stopping), piece);
    }
    if (stopping.load(std::memory_order_relaxed) || input.metEndOfFileMark()) return false;
    if (!unchangedSinceStart(host, input)) return false;
    counts = piece;
    return true;
  } catch (...) {
    return false;
  }
}

// The number in `text`, whole, or nothing.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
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

std::optional<std::size_t> cpusOfQuota(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) {
    cpuMax.remove_suffix(1);
  }
  const std::size_t blank = cpuMax.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> quota = wholeNumber(cpuMax.substr(0, blank));
  const std::optional<std::int64_t> period = wholeNumber(cpuMax.substr(blank + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<std::size_t>(std::max<std::int64_t>(1, (*quota + *period - 1) / *period));
}

std::optional<std::size_t> cgroupCpuLimit(std::string_view procSelfCgroup,
                                          const std::string& cgroupRoot) {
  // The unified hierarchy's line: "0::/the/group".
  std::string_view group;
  for (std::size_t start = 0; start < procSelfCgroup.size();) {
    std::size_t end = procSelfCgroup.find('\n', start);
    if (end == std::string_view::npos) end = procSelfCgroup.size();
    const std::string_view line = procSelfCgroup.substr(start, end - start);
    if (line.starts_with("0::/")) group = line.substr(3);
    start = end + 1;
  }
  if (group.empty() || group.find("..") != std::string_view::npos) return std::nullopt;
  if (group.size() > 1 && group.back() == '/') group.remove_suffix(1);
  std::optional<std::size_t> lowest;
  for (std::string folder(group);;) {
    const std::optional<std::size_t> limit =
        cpusOfQuota(fileText(cgroupRoot + folder + "/cpu.max"));
    if (limit && (!lowest || *limit < *lowest)) lowest = limit;
    if (folder == "/") break;
    const std::size_t slash = folder.rfind('/');
    folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
  }
  return lowest;
}

std::size_t usableCpus() {
  std::size_t cpus = std::max(1U, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    cpus = static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
  if (const std::optional<std::size_t> quota =
          cgroupCpuLimit(fileText("/proc/self/cgroup"), "/sys/fs/cgroup")) {
    cpus = std::min(cpus, *quota);
  }
  return cpus;
}

ListReadAhead::ListReadAhead(std::string_view listPath, const SlotTable<std::string>& areaNames,
                             int areaEnd, ReadAheadPolicy policy, HostFiles& host)
    : policy_(policy), host_(host) {
  if (policy_ == ReadAheadPolicy::kNever) return;
  const int last = areaEnd >= 2 && areaEnd <= kMaxAreas + 1 ? areaEnd - 1 : kMaxAreas;
  for (int area = 1; area <= last; ++area) {
    Slot& slot = slots_.emplace_back();
    try {
      const HostEntry entry =
          findHostEntry(host_, resolveFileName(listFileName(listPath, areaNames[area])));
      struct stat info;
      if (entry.found && host_.stat(entry.path, &info) == 0 && S_ISREG(info.st_mode)) {
        slot.path = entry.path;
        slot.size = info.st_size;
      }
    } catch (...) {
      // A name the run itself will stop at, at its turn.
    }
  }
}

ListReadAhead::~ListReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ListReadAhead::LISTSCAN(ChannelTable& channels, int area, std::string_view name,
                             ListCounts& counts) {
  const int channel = channels.lowestFreeChannel();
  channels.openForReading(name, channel);
  const FileIdentity identity = channels.readingIdentity(channel);
  ListCounts ahead;
  if (area >= 1 && static_cast<std::size_t>(area) <= slots_.size()) {
    if (!started_) startIfItPays(area, identity.size);
    if (!workers_.empty() &&
        (identity.size >= kSplitFromBytes ? scanSplit(area, identity, ahead)
                                          : takeAhead(area, identity, ahead))) {
      channels.closeChannel(channel);
      counts.files += ahead.files;
      counts.bytes += ahead.bytes;
      ++takenAhead_;
      return;
    }
  }
  addEntriesOnChannel(channels, channel, counts);
  channels.closeChannel(channel);
}

// Starts the workers at the run's turn of `area` (whose list holds `size`
// bytes) when the bytes still to come give each of them enough to do.
void ListReadAhead::startIfItPays(int area, std::int64_t size) {
  started_ = true;
  std::int64_t toCome = size;
  for (std::size_t k = static_cast<std::size_t>(area); k < slots_.size(); ++k) {
    toCome += slots_[k].size;
  }
  // No more workers than there are lists to come and pieces of big lists.
  std::size_t tasks = (size + kPieceBytes - 1) / kPieceBytes;
  for (std::size_t k = static_cast<std::size_t>(area); k < slots_.size(); ++k) {
    tasks += static_cast<std::size_t>(std::max<std::int64_t>(1, slots_[k].size / kPieceBytes));
  }
  std::size_t count = 0;
  if (policy_ == ReadAheadPolicy::kAlways) {
    count = std::min(usableCpus(), std::max<std::size_t>(1, tasks));
  } else {
    const std::int64_t shares = toCome / kBytesPerWorker;
    if (shares == 0) return;  // the CPUs are not even looked up
    count =
        std::min({usableCpus(), static_cast<std::size_t>(shares), std::max<std::size_t>(1, tasks)});
  }
  // A list far above a worker's share would keep one worker busy long after
  // the others: it is left to be split at its turn. Lists about the same
  // size go to the workers whole.
  const std::int64_t share = toCome / static_cast<std::int64_t>(count);
  for (std::size_t k = static_cast<std::size_t>(area); k < slots_.size(); ++k) {
    slots_[k].split = slots_[k].size >= kSplitFromBytes && slots_[k].size > share;
  }
  startWorkers(area + 1, count);
}

// True, with the worker's counts, when a worker scanned the file with
// `identity` for `area`; waits for a worker that is on it.
bool ListReadAhead::takeAhead(int area, const FileIdentity& identity, ListCounts& counts) {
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

// True, with the counts of every piece, when the workers and the run got
// through every piece of `area`'s list showing `identity`.
bool ListReadAhead::scanSplit(int area, const FileIdentity& identity, ListCounts& counts) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[area - 1];
  if (slot.state != SlotState::kWaiting) {
    // A worker took it whole (it grew since the start): as any list ahead.
    lock.unlock();
    return takeAhead(area, identity, counts);
  }
  slot.state = SlotState::kTakenByRun;
  if (slot.path.empty()) return false;
  split_.emplace();
  split_->path = slot.path;
  split_->identity = identity;
  split_->pieces = static_cast<std::size_t>((identity.size + kPieceBytes - 1) / kPieceBytes);
  work_.notify_all();
  while (scanNextPiece(input_, lock)) {
  }
  done_.wait(lock, [&] { return split_->piecesDone == split_->pieces; });
  const bool whole = !split_->failed;
  counts = split_->counts;
  split_.reset();
  if (whole) ++takenSplit_;
  return whole;
}

// Scans the next piece of the split list, if one is left; `lock` holds
// mutex_ before and after.
bool ListReadAhead::scanNextPiece(TextInput& input, std::unique_lock<std::mutex>& lock) {
  if (!split_ || split_->nextPiece == split_->pieces) return false;
  ReadAheadSplit& split = *split_;
  const std::size_t piece = split.nextPiece++;
  const bool skip = split.failed;  // another piece failed: the run scans the list itself
  ListCounts counts;
  bool scanned = false;
  if (!skip) {
    const std::int64_t from = static_cast<std::int64_t>(piece) * kPieceBytes;
    const std::int64_t to = std::min<std::int64_t>(from + kPieceBytes, split.identity.size);
    lock.unlock();
    scanned = scanPiece(host_, split.path, split.identity, from, to, input, counts, stopping_);
    lock.lock();
  }
  if (!scanned) split.failed = true;
  split.counts.files += counts.files;
  split.counts.bytes += counts.bytes;
  if (++split.piecesDone == split.pieces) done_.notify_all();
  return true;
}

void ListReadAhead::waitUntilScannedAhead() {
  std::unique_lock lock(mutex_);
  auto scanning = [](const Slot& slot) { return slot.state == SlotState::kScanning; };
  done_.wait(lock, [&] {
    if (workers_.empty()) return true;
    return !claimableSlot() && std::none_of(slots_.begin(), slots_.end(), scanning);
  });
}

// True when a worker may claim slot nextSlot_; moves nextSlot_ past the
// slots nobody may claim (taken, or big lists left to be split at their
// turn). Called under mutex_.
bool ListReadAhead::claimableSlot() {
  while (nextSlot_ < slots_.size() &&
         (slots_[nextSlot_].state != SlotState::kWaiting || slots_[nextSlot_].split)) {
    ++nextSlot_;
  }
  return nextSlot_ < slots_.size();
}

void ListReadAhead::startWorkers(int firstArea, std::size_t count) {
  {
    const std::lock_guard lock(mutex_);
    nextSlot_ = std::min(static_cast<std::size_t>(firstArea - 1), slots_.size());
  }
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
  TextInput input;  // the worker's one block, from list to list and piece to piece
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] {
      return stopping_.load(std::memory_order_relaxed) ||
             (split_ && split_->nextPiece < split_->pieces) || claimableSlot();
    });
    if (stopping_.load(std::memory_order_relaxed)) return;
    // The pieces of the list at its turn first: the run waits for them.
    if (scanNextPiece(input, lock)) continue;
    Slot& slot = slots_[nextSlot_++];
    slot.state = SlotState::kScanning;
    lock.unlock();
    scanAhead(slot, input);
    lock.lock();
    slot.state = SlotState::kDone;
    done_.notify_all();
  }
}

// Scans the slot's list as LISTSCAN would. Any trouble at all leaves the
// slot unscanned, for the run to scan at its turn and to meet the trouble
// there itself.
void ListReadAhead::scanAhead(Slot& slot, TextInput& input) {
  if (slot.path.empty()) return;
  ListCounts counts;
  FileIdentity identity;
  try {
    struct stat info;
    const Descriptor fd(host_, openSettled(host_, slot.path, nullptr, info));
    if (fd.get() < 0) return;
    input.start(host_, fd.get(), info);
    addEntriesUntilEnd(LinesBefore(input, INT64_MAX, stopping_), counts);
    if (stopping_.load(std::memory_order_relaxed)) return;
    // A file written to while it was read is left to the run.
    if (!unchangedSinceStart(host_, input)) return;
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
