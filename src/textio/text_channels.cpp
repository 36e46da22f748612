#include "textio/text_channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/file_names.h"
#include "textio/file_replacement.h"
#include "textio/host_errors.h"
#include "textio/number_reader.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFileMark = 26;
constexpr char kNul = '\0';
constexpr char kBlank = ' ';
constexpr char kComma = ',';
constexpr char kDoubleQuote = '"';
constexpr unsigned char kFirstPrinting = 32;
// take() gives this when the data has ended.
constexpr int kEnd = -1;

// Never blocking on a FIFO, never taking a terminal over.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;

static_assert(std::atomic<const char*>::is_always_lock_free,
              "discardPendingFromSignal needs lock-free pointers");

enum class ChannelState { kFree, kReading, kWriting };
enum class FieldKind { kText, kNumber };

struct Channel {
  ChannelState state = ChannelState::kFree;
  WriteMode writeMode = WriteMode::kInPlace;
  int fd = -1;
  std::string folder;                            // the host folder of the file
  std::string path;                              // the file's host path, as its name was found
  std::unique_ptr<FileReplacement> replacement;  // a whole-file replacement's new file
  std::unique_ptr<char[]> block;
  std::size_t fill = 0;   // bytes held in the block
  std::size_t next = 0;   // reading: the next byte to take
  std::size_t nulAt = 0;  // reading: where the block's first byte 0 from `next` on lies, or fill
  bool moreData = false;
  bool lastBlock = false;  // a byte 26 was met: the host is read no more
  bool discardOld = false;
  int printPosition = 0;
  std::string text;  // a line or field assembled outside the block
};

// Leading blanks, tabs and line feeds, and trailing blanks, cut off.
void trimUnquoted(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(kBlank);
  text = text.substr(first, last + 1 - first);
}

}  // namespace

class ChannelTable::Impl {
 public:
  explicit Impl(HostFiles& host) : host_(host) {}
  ~Impl();

  int lowestFreeChannel() const;
  bool anyOpen() const;
  void openForReading(std::string_view name, int channel);
  void openForWriting(std::string_view name, int channel, WriteMode mode);
  void closeChannel(int channel);
  void commitReplacements(std::span<const int> channels,
                          const std::function<void()>& beforePlacing = {});
  void closeAllChannels();
  void lockWorkingFolder();
  void requireDistinctFile(std::string_view name, std::span<const std::string> others);

  bool atEndOfData(int channel);
  std::string_view readField(int channel, FieldKind kind);
  std::string_view readLineView(int channel);
  std::span<const std::string_view> readLines(int channel);

  void write(int channel, std::string_view text);
  void writeQuoted(int channel, std::string_view text);
  int printPosition(int channel) const { return writing(channel).printPosition; }
  const Channel& writing(int channel) const;

  void deleteFiles(std::string_view name);
  std::int16_t FEXIST(std::string_view name);
  bool entryExists(std::string_view path);
  bool directoryExists(std::string_view path);
  std::optional<HostEntry> hostEntryOf(std::string_view name);
  void discardPendingFromSignal() noexcept;

 private:
  // Frees a channel when its closing ends, failed or not.
  class FreeOnExit {
   public:
    FreeOnExit(Impl& table, int channel) : table_(table), channel_(channel) {}
    ~FreeOnExit() { table_.free(channel_); }
    FreeOnExit(const FreeOnExit&) = delete;
    FreeOnExit& operator=(const FreeOnExit&) = delete;

   private:
    Impl& table_;
    int channel_;
  };

  Channel& slot(int channel);
  const Channel& slot(int channel) const;
  Channel& reading(int channel);
  Channel& writer(int channel) {
    return const_cast<Channel&>(std::as_const(*this).writing(channel));
  }
  Channel& freeSlot(int channel);
  bool isOpenAnywhere(const std::string& path) const;
  void start(Channel& channel, ChannelState state, const HostEntry& entry, int fd);
  void free(int channel);

  int take(Channel& channel) {
    if (channel.next == channel.fill && !refill(channel)) return kEnd;
    return static_cast<unsigned char>(channel.block[channel.next++]);
  }
  // Gives back the byte take() just gave.
  static void putBack(Channel& channel) { --channel.next; }
  bool refill(Channel& channel);
  static std::size_t nulFrom(const Channel& channel, std::size_t from) {
    const void* nul = std::memchr(channel.block.get() + from, kNul, channel.fill - from);
    return nul == nullptr
               ? channel.fill
               : static_cast<std::size_t>(static_cast<const char*>(nul) - channel.block.get());
  }
  std::string_view readLineSlowly(Channel& channel);
  void skipToNextField(Channel& channel);

  void put(Channel& channel, const char* bytes, std::size_t size);
  void writeBlock(Channel& channel);
  void cutOldContent(Channel& channel);
  void closeReading(Channel& channel);
  void closeInPlace(Channel& channel);
  void discardReplacement(Channel& channel);
  void closeQuietly(Channel& channel);
  void removeLeftoversOnce(const std::string& folder);

  HostFiles& host_;
  std::array<Channel, kMaxChannel + 1> channels_;  // [0] unused
  // What a signal handler must undo of pending replacements.
  std::array<PendingFile, kMaxChannel + 1> pending_{};
  std::vector<std::string_view> lines_;    // the views readLines hands out
  std::unique_ptr<FolderLock> lock_;       // the working folder's, once taken
  std::vector<std::string> cleanFolders_;  // folders whose leftovers are gone
};

// ---- The table ---------------------------------------------------------

ChannelTable::Impl::~Impl() {
  for (int number = 1; number <= kMaxChannel; ++number) {
    Channel& channel = channels_[number];
    if (channel.state == ChannelState::kFree) continue;
    try {
      if (channel.replacement) {
        free(number);
      } else {
        closeChannel(number);
      }
    } catch (...) {
      // The table goes away quietly; the channel is free by now.
    }
  }
}

Channel& ChannelTable::Impl::slot(int channel) {
  return const_cast<Channel&>(std::as_const(*this).slot(channel));
}

const Channel& ChannelTable::Impl::slot(int channel) const {
  if (channel < 1 || channel > kMaxChannel) stopWithError(RunError::kBadNameOrChannel);
  return channels_[channel];
}

Channel& ChannelTable::Impl::reading(int channel) {
  Channel& open = slot(channel);
  if (open.state == ChannelState::kFree) stopWithError(RunError::kBadNameOrChannel);
  if (open.state != ChannelState::kReading) stopWithError(RunError::kBadChannelMode);
  return open;
}

const Channel& ChannelTable::Impl::writing(int channel) const {
  const Channel& open = slot(channel);
  if (open.state == ChannelState::kFree) stopWithError(RunError::kBadNameOrChannel);
  if (open.state != ChannelState::kWriting) stopWithError(RunError::kBadChannelMode);
  return open;
}

Channel& ChannelTable::Impl::freeSlot(int channel) {
  Channel& free = slot(channel);
  if (free.state != ChannelState::kFree) stopWithError(RunError::kChannelInUse);
  return free;
}

int ChannelTable::Impl::lowestFreeChannel() const {
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (channels_[number].state == ChannelState::kFree) return number;
  }
  return kMaxChannel + 1;
}

bool ChannelTable::Impl::anyOpen() const {
  return std::any_of(channels_.begin() + 1, channels_.end(),
                     [](const Channel& c) { return c.state != ChannelState::kFree; });
}

bool ChannelTable::Impl::isOpenAnywhere(const std::string& path) const {
  return std::any_of(channels_.begin() + 1, channels_.end(), [&](const Channel& c) {
    return c.state != ChannelState::kFree && c.path == path;
  });
}

void ChannelTable::Impl::start(Channel& channel, ChannelState state, const HostEntry& entry,
                               int fd) {
  channel.state = state;
  channel.fd = fd;
  channel.folder = entry.folder;
  channel.path = entry.path;
  if (!channel.block) channel.block = std::make_unique<char[]>(kTransferBlockSize);
  channel.fill = 0;
  channel.next = 0;
  channel.moreData = state == ChannelState::kReading;
  channel.lastBlock = false;
  channel.discardOld = state == ChannelState::kWriting;
  channel.printPosition = 0;
}

void ChannelTable::Impl::free(int number) {
  Channel& channel = channels_[number];
  channel.replacement.reset();
  channel.state = ChannelState::kFree;
  channel.fd = -1;
  channel.path.clear();
  channel.fill = 0;
  channel.next = 0;
}

// ---- Opening ------------------------------------------------------------

void ChannelTable::Impl::openForReading(std::string_view name, int number) {
  const ResolvedName resolved = resolveFileName(name);
  Channel& channel = freeSlot(number);
  const HostEntry entry = findHostEntry(host_, resolved);
  if (!entry.found) stopWithError(RunError::kFileNotFound, entry.path, 0);
  const int fd = host_.open(entry.path, kReadFlags, 0);
  if (fd < 0) stopWithHostError(HostOperation::kOpenForReading, errno, entry.path);
  struct stat info;
  if (host_.fstat(fd, &info) != 0) {
    const int error = errno;
    host_.close(fd);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  if (S_ISDIR(info.st_mode)) {
    host_.close(fd);
    stopWithError(RunError::kAccessDenied, entry.path, 0);
  }
  start(channel, ChannelState::kReading, entry, fd);
}

void ChannelTable::Impl::openForWriting(std::string_view name, int number, WriteMode mode) {
  const ResolvedName resolved = resolveFileName(name);
  Channel& channel = freeSlot(number);
  const HostEntry entry = findHostEntry(host_, resolved);
  if (isOpenAnywhere(entry.path)) stopWithError(RunError::kChannelInUse);

  if (mode == WriteMode::kInPlace) {
    const int fd = host_.open(entry.path, kWriteFlags | O_CREAT, kNewFileMode);
    if (fd < 0) {
      stopWithHostError(entry.found ? HostOperation::kOpenExisting : HostOperation::kCreate, errno,
                        entry.path);
    }
    start(channel, ChannelState::kWriting, entry, fd);
    channel.writeMode = mode;
    return;
  }

  removeLeftoversOnce(replacedFolder(host_, entry));
  auto replacement = std::make_unique<FileReplacement>(host_, entry, pending_[number]);
  start(channel, ChannelState::kWriting, entry, replacement->fd());
  channel.writeMode = mode;
  channel.replacement = std::move(replacement);
}

// Leftovers of killed runs go from a folder before this run first writes there.
void ChannelTable::Impl::removeLeftoversOnce(const std::string& folder) {
  if (std::find(cleanFolders_.begin(), cleanFolders_.end(), folder) != cleanFolders_.end()) return;
  removeLeftovers(host_, folder);
  cleanFolders_.push_back(folder);
}

// ---- Closing ------------------------------------------------------------

void ChannelTable::Impl::closeChannel(int number) {
  Channel& channel = slot(number);
  if (channel.state == ChannelState::kFree) return;
  const FreeOnExit freeing(*this, number);
  if (channel.state == ChannelState::kReading) {
    closeReading(channel);
  } else if (channel.writeMode == WriteMode::kInPlace) {
    closeInPlace(channel);
  } else {
    const int group[] = {number};
    commitReplacements(group);
  }
}

void ChannelTable::Impl::commitReplacements(std::span<const int> numbers,
                                            const std::function<void()>& beforePlacing) {
  std::vector<FileReplacement*> group;
  for (const int number : numbers) {
    Channel& channel = writer(number);
    if (!channel.replacement) stopWithError(RunError::kBadChannelMode);
    group.push_back(channel.replacement.get());
  }
  struct FreeAll {
    Impl& table;
    std::span<const int> numbers;
    ~FreeAll() {
      for (const int number : numbers) table.free(number);
    }
  } freeing{*this, numbers};
  for (const int number : numbers) {
    Channel& channel = channels_[number];
    if (channel.fill > 0) writeBlock(channel);
    channel.fd = -1;  // the replacement's own descriptor
  }
  tallidex::commitReplacements(group, beforePlacing);
}

void ChannelTable::Impl::closeAllChannels() {
  for (int number = 1; number <= kMaxChannel; ++number) {
    Channel& channel = channels_[number];
    if (channel.replacement) {
      const FreeOnExit freeing(*this, number);
      discardReplacement(channel);
    } else {
      closeChannel(number);
    }
  }
}

void ChannelTable::Impl::closeQuietly(Channel& channel) {
  if (channel.fd >= 0) host_.close(channel.fd);
  channel.fd = -1;
}

void ChannelTable::Impl::closeReading(Channel& channel) {
  const int fd = std::exchange(channel.fd, -1);
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, channel.path);
}

void ChannelTable::Impl::closeInPlace(Channel& channel) {
  try {
    if (channel.discardOld) cutOldContent(channel);
    if (channel.fill > 0) writeBlock(channel);
  } catch (const RunTimeFailure&) {
    closeQuietly(channel);
    throw;
  }
  const int fd = std::exchange(channel.fd, -1);
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, channel.path);
}

void ChannelTable::Impl::discardReplacement(Channel& channel) {
  channel.fd = -1;  // the replacement's own descriptor
  channel.replacement->discard();
}

void ChannelTable::Impl::discardPendingFromSignal() noexcept { undoFromSignal(pending_); }

// ---- Reading ------------------------------------------------------------

bool ChannelTable::Impl::refill(Channel& channel) {
  if (!channel.moreData) return false;
  if (channel.lastBlock) {
    channel.moreData = false;
    return false;
  }
  const ssize_t got = host_.read(channel.fd, channel.block.get(), kTransferBlockSize);
  if (got < 0) stopWithHostError(HostOperation::kRead, errno);
  std::size_t size = static_cast<std::size_t>(got);
  if (const void* mark = std::memchr(channel.block.get(), kEndOfFileMark, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - channel.block.get());
    channel.lastBlock = true;
  }
  channel.fill = size;
  channel.next = 0;
  channel.nulAt = nulFrom(channel, 0);
  if (size == 0) channel.moreData = false;
  return size != 0;
}

bool ChannelTable::Impl::atEndOfData(int number) {
  Channel& channel = reading(number);
  if (!channel.moreData) return true;
  if (channel.next < channel.fill) return false;
  if (take(channel) == kEnd) return true;
  putBack(channel);
  return false;
}

std::string_view ChannelTable::Impl::readLineView(int number) {
  Channel& channel = reading(number);
  // Fast path: a line that ends inside the block, with the byte after its CR
  // there too, and no byte 0 in it, is handed out where it lies.
  if (channel.next < channel.fill) {
    const char* block = channel.block.get();
    const char* start = block + channel.next;
    const char* end = block + channel.fill;
    const auto* cr = static_cast<const char*>(std::memchr(start, kCarriageReturn, end - start));
    if (cr != nullptr && cr + 1 < end && (cr == start || cr[-1] != kLineFeed)) {
      if (channel.nulAt < channel.next) channel.nulAt = nulFrom(channel, channel.next);
      const auto crAt = static_cast<std::size_t>(cr - block);
      if (channel.nulAt > crAt) {
        channel.next = crAt + (cr[1] == kLineFeed ? 2 : 1);
        return {start, crAt - (start - block)};
      }
    }
  }
  return readLineSlowly(channel);
}

namespace {

// Scanning a block for line ends 64 bytes at a time: one bit per byte that
// is a CR. The block's size is a multiple of 64, so a chunk never reaches
// past it; bytes past the data are masked off by the caller.
static_assert(kTransferBlockSize % 64 == 0);

std::uint64_t carriageReturns(const char* chunk) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
    const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    bits |= static_cast<std::uint64_t>(hits) << (16 * part);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(chunk[i] == kCarriageReturn) << i;
  return bits;
#endif
}

}  // namespace

std::span<const std::string_view> ChannelTable::Impl::readLines(int number) {
  Channel& channel = reading(number);
  lines_.clear();
  // The fast path of readLineView, over the whole block: every line that
  // ends in a CR inside the block, has the byte after it there too, holds no
  // byte 0 and whose CR does not follow a line feed.
  const char* block = channel.block.get();
  const std::size_t fill = channel.fill;
  std::size_t chunk = channel.next & ~std::size_t{63};
  std::uint64_t crs = 0;
  if (chunk < fill)
    crs = carriageReturns(block + chunk) & (~std::uint64_t{0} << (channel.next - chunk));
  while (channel.next < fill) {
    while (crs == 0) {
      chunk += 64;
      if (chunk >= fill) break;
      crs = carriageReturns(block + chunk);
    }
    if (crs == 0) break;
    const std::size_t crAt = chunk + static_cast<std::size_t>(std::countr_zero(crs));
    crs &= crs - 1;
    if (crAt + 1 >= fill) break;
    if (crAt != channel.next && block[crAt - 1] == kLineFeed) break;
    if (channel.nulAt < channel.next) channel.nulAt = nulFrom(channel, channel.next);
    if (channel.nulAt < crAt) break;
    lines_.emplace_back(block + channel.next, crAt - channel.next);
    channel.next = crAt + (block[crAt + 1] == kLineFeed ? 2 : 1);
  }
  if (lines_.empty() && !atEndOfData(number)) lines_.push_back(readLineSlowly(channel));
  return lines_;
}

std::string_view ChannelTable::Impl::readLineSlowly(Channel& channel) {
  std::string& line = channel.text;
  line.clear();
  int c = take(channel);
  if (c == kEnd) stopWithError(RunError::kInputPastEnd);
  bool afterLineFeed = false;
  for (; c != kEnd; c = take(channel)) {
    if (c == kCarriageReturn && !afterLineFeed) {
      const int after = take(channel);
      if (after != kEnd && after != kLineFeed) putBack(channel);
      break;
    }
    // A byte 0 is dropped, but a CR after it no longer follows a LF directly.
    if (c != kNul) line.push_back(static_cast<char>(c));
    afterLineFeed = c == kLineFeed;
  }
  return line;
}

std::string_view ChannelTable::Impl::readField(int number, FieldKind kind) {
  Channel& channel = reading(number);
  std::string& field = channel.text;
  field.clear();
  int c = take(channel);
  if (c == kEnd) stopWithError(RunError::kInputPastEnd);
  while (c == kBlank) {
    c = take(channel);
    if (c == kEnd) stopWithError(RunError::kInputPastEnd);
  }

  if (kind == FieldKind::kText && c == kDoubleQuote) {
    for (c = take(channel); c != kEnd && c != kDoubleQuote; c = take(channel)) {
      if (c != kNul) field.push_back(static_cast<char>(c));
    }
    skipToNextField(channel);
    return field;
  }

  bool afterLineFeed = false;
  for (;; c = take(channel)) {
    if (c == kEnd) {
      skipToNextField(channel);
      break;
    }
    if (c == kComma) break;
    if (c == kCarriageReturn) {
      if (!afterLineFeed) {
        const int after = take(channel);
        if (after != kEnd && after != kLineFeed) putBack(channel);
        break;
      }
      afterLineFeed = false;  // dropped
    } else if (c == kBlank && kind == FieldKind::kNumber) {
      skipToNextField(channel);
      break;
    } else if (c == kLineFeed) {
      if (kind == FieldKind::kNumber) field.push_back(kLineFeed);
      afterLineFeed = true;
    } else {
      if (c != kNul) field.push_back(static_cast<char>(c));
      afterLineFeed = false;
    }
  }
  if (kind == FieldKind::kText) trimUnquoted(field);
  return field;
}

// After a field that did not end at a comma or a line end: blanks skipped,
// then a comma or a line end belongs to this field; anything else begins the next.
void ChannelTable::Impl::skipToNextField(Channel& channel) {
  int c = take(channel);
  while (c == kBlank) c = take(channel);
  if (c == kEnd || c == kComma) return;
  if (c == kCarriageReturn) {
    const int after = take(channel);
    if (after != kEnd && after != kLineFeed) putBack(channel);
    return;
  }
  putBack(channel);
}

// ---- Writing ------------------------------------------------------------

void ChannelTable::Impl::write(int number, std::string_view text) {
  Channel& channel = writer(number);
  put(channel, text.data(), text.size());
  const std::size_t cr = text.rfind(kCarriageReturn);
  int position = cr == std::string_view::npos ? channel.printPosition : 0;
  const std::string_view tail = cr == std::string_view::npos ? text : text.substr(cr + 1);
  for (const char c : tail) {
    if (static_cast<unsigned char>(c) >= kFirstPrinting) ++position;
  }
  channel.printPosition = position & 0xFF;
}

void ChannelTable::Impl::writeQuoted(int number, std::string_view text) {
  const std::string_view quote(&kDoubleQuote, 1);
  write(number, quote);
  write(number, text);
  write(number, quote);
}

void ChannelTable::Impl::put(Channel& channel, const char* bytes, std::size_t size) {
  while (size > 0) {
    if (channel.fill == kTransferBlockSize) writeBlock(channel);
    const std::size_t part = std::min(size, kTransferBlockSize - channel.fill);
    std::memcpy(channel.block.get() + channel.fill, bytes, part);
    channel.fill += part;
    bytes += part;
    size -= part;
  }
}

void ChannelTable::Impl::writeBlock(Channel& channel) {
  if (channel.writeMode == WriteMode::kInPlace && channel.discardOld) cutOldContent(channel);
  const ssize_t written = host_.write(channel.fd, channel.block.get(), channel.fill);
  if (written < 0) stopWithHostError(HostOperation::kWrite, errno, channel.path);
  if (static_cast<std::size_t>(written) < channel.fill) {
    stopWithError(RunError::kDiskFull, channel.path, 0);
  }
  channel.fill = 0;
}

// The old content goes by opening the file again with O_TRUNC; the first
// descriptor, through which nothing was written, is let go.
void ChannelTable::Impl::cutOldContent(Channel& channel) {
  const int fresh = host_.open(channel.path, kWriteFlags | O_TRUNC, 0);
  if (fresh < 0) stopWithHostError(HostOperation::kWrite, errno, channel.path);
  host_.close(std::exchange(channel.fd, fresh));
  channel.discardOld = false;
}

// ---- One run at a time ----------------------------------------------------

void ChannelTable::Impl::lockWorkingFolder() {
  const auto folder = findHostFolder(host_, resolveFileName("."));
  lock_ = std::make_unique<FolderLock>(host_, *folder);
  removeLeftoversOnce(*folder);
}

void ChannelTable::Impl::requireDistinctFile(std::string_view name,
                                             std::span<const std::string> others) {
  const HostEntry entry = findHostEntry(host_, resolveFileName(name));
  struct stat info;
  const bool present = entry.found && host_.stat(entry.path, &info) == 0;
  for (const std::string& other : others) {
    HostEntry that;
    try {
      that = findHostEntry(host_, resolveFileName(other));
    } catch (const RunTimeFailure&) {
      continue;  // a name that cannot be found names no file here
    }
    struct stat thatInfo;
    const bool same = that.path == entry.path ||
                      (present && that.found && host_.stat(that.path, &thatInfo) == 0 &&
                       thatInfo.st_dev == info.st_dev && thatInfo.st_ino == info.st_ino);
    if (same) stopWithError(RunError::kChannelInUse, entry.path, 0);
  }
}

// ---- Names on their own -------------------------------------------------

std::int16_t ChannelTable::Impl::FEXIST(std::string_view name) {
  const HostEntry entry = findHostEntry(host_, resolveFileName(name));
  if (!entry.found) return 0;
  const int fd = host_.open(entry.path, kReadFlags, 0);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    stopWithHostError(HostOperation::kOpenForReading, errno, entry.path);
  }
  struct stat info;
  const bool known = host_.fstat(fd, &info) == 0;
  const int error = errno;
  host_.close(fd);
  if (!known) stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  if (S_ISDIR(info.st_mode)) stopWithError(RunError::kAccessDenied, entry.path, 0);
  return info.st_size > 0 ? -1 : 0;
}

bool ChannelTable::Impl::entryExists(std::string_view path) {
  if (path.empty()) return false;
  try {
    return findHostEntry(host_, resolveFileName(path)).found;
  } catch (const RunTimeFailure&) {
    return false;
  }
}

bool ChannelTable::Impl::directoryExists(std::string_view path) {
  const std::optional<HostEntry> entry = hostEntryOf(path);
  struct stat info;
  return entry && entry->found && host_.stat(entry->path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<HostEntry> ChannelTable::Impl::hostEntryOf(std::string_view name) {
  if (name.empty()) return std::nullopt;
  try {
    return findHostEntry(host_, resolveFileName(name));
  } catch (const RunTimeFailure&) {
    return std::nullopt;
  }
}

void ChannelTable::Impl::deleteFiles(std::string_view name) {
  if (name.empty()) stopWithError(RunError::kFileNotFound);
  const ResolvedName resolved = resolveFileName(name, Wildcards::kInLastPart);
  const auto folder = findHostFolder(host_, resolved);
  if (!folder || resolved.last.empty()) stopWithError(RunError::kFileNotFound);

  auto isOrdinaryFile = [&](const std::string& path) {
    struct stat info;
    return host_.stat(path, &info) == 0 && S_ISREG(info.st_mode);
  };
  std::vector<std::string> matches;
  if (!resolved.hasWildcards) {
    const auto found = findEntryIn(host_, *folder, resolved.last);
    if (found && isOrdinaryFile(joinHostPath(*folder, *found))) matches.push_back(*found);
  } else {
    std::vector<std::string> names;
    if (host_.listDirectory(*folder, names) != 0)
      stopWithHostError(HostOperation::kDelete, errno, *folder);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
      const auto shaped = shapePart(upperCaseName(entry));
      if (shaped && matchesWildcards(resolved.last, *shaped) &&
          isOrdinaryFile(joinHostPath(*folder, entry))) {
        matches.push_back(entry);
      }
    }
  }
  if (matches.empty()) stopWithError(RunError::kFileNotFound);
  for (const std::string& entry : matches) {
    const std::string path = joinHostPath(*folder, entry);
    if (isOpenAnywhere(path)) stopWithError(RunError::kChannelInUse);
    if (host_.unlink(path) != 0) stopWithHostError(HostOperation::kDelete, errno, path);
  }
}

// ---- The public face ----------------------------------------------------
//
// Every failure leaves as from the caller's place of call, about the name
// it was given.

using std::source_location;

ChannelTable::ChannelTable(HostFiles& host) : impl_(std::make_unique<Impl>(host)) {}
ChannelTable::~ChannelTable() = default;

int ChannelTable::lowestFreeChannel() const { return impl_->lowestFreeChannel(); }
void ChannelTable::openForReading(std::string_view name, int channel, source_location where) {
  asCalledFrom(where, name, [&] { impl_->openForReading(name, channel); });
}
void ChannelTable::openForWriting(std::string_view name, int channel, WriteMode mode,
                                  source_location where) {
  asCalledFrom(where, name, [&] { impl_->openForWriting(name, channel, mode); });
}
void ChannelTable::closeChannel(int channel, source_location where) {
  asCalledFrom(where, {}, [&] { impl_->closeChannel(channel); });
}
void ChannelTable::commitReplacements(std::initializer_list<int> channels,
                                      const std::function<void()>& beforePlacing,
                                      source_location where) {
  asCalledFrom(where, {}, [&] { impl_->commitReplacements(channels, beforePlacing); });
}
void ChannelTable::closeAllChannels(source_location where) {
  asCalledFrom(where, {}, [&] { impl_->closeAllChannels(); });
}
bool ChannelTable::anyOpen() const { return impl_->anyOpen(); }
bool ChannelTable::atEndOfData(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->atEndOfData(channel); });
}
std::string ChannelTable::readTextField(int channel, source_location where) {
  return asCalledFrom(where, {},
                      [&] { return std::string(impl_->readField(channel, FieldKind::kText)); });
}
std::int16_t ChannelTable::readInt16Field(int channel, source_location where) {
  return asCalledFrom(where, {},
                      [&] { return fieldToInt16(impl_->readField(channel, FieldKind::kNumber)); });
}
std::int32_t ChannelTable::readInt32Field(int channel, source_location where) {
  return asCalledFrom(where, {},
                      [&] { return fieldToInt32(impl_->readField(channel, FieldKind::kNumber)); });
}
std::int64_t ChannelTable::readInt64Field(int channel, source_location where) {
  return asCalledFrom(where, {},
                      [&] { return fieldToInt64(impl_->readField(channel, FieldKind::kNumber)); });
}
std::string ChannelTable::readLine(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return std::string(impl_->readLineView(channel)); });
}
std::string_view ChannelTable::readLineView(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->readLineView(channel); });
}
std::span<const std::string_view> ChannelTable::readLines(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->readLines(channel); });
}
void ChannelTable::writeText(int channel, std::string_view text, source_location where) {
  asCalledFrom(where, {}, [&] { impl_->write(channel, text); });
}
void ChannelTable::writeQuotedText(int channel, std::string_view text, source_location where) {
  asCalledFrom(where, {}, [&] { impl_->writeQuoted(channel, text); });
}
void ChannelTable::endLine(int channel, source_location where) {
  asCalledFrom(where, {}, [&] { impl_->write(channel, "\r\n"); });
}
int ChannelTable::printPosition(int channel, source_location where) const {
  return asCalledFrom(where, {}, [&] { return impl_->printPosition(channel); });
}
void ChannelTable::requireWritingChannel(int channel, source_location where) const {
  asCalledFrom(where, {}, [&] { impl_->writing(channel); });
}
void ChannelTable::deleteFiles(std::string_view name, source_location where) {
  asCalledFrom(where, name, [&] { impl_->deleteFiles(name); });
}
std::int16_t ChannelTable::FEXIST(std::string_view name, source_location where) {
  return asCalledFrom(where, name, [&] { return impl_->FEXIST(name); });
}
bool ChannelTable::entryExists(std::string_view path) { return impl_->entryExists(path); }
bool ChannelTable::directoryExists(std::string_view path) { return impl_->directoryExists(path); }
std::optional<HostEntry> ChannelTable::hostEntryOf(std::string_view name) {
  return impl_->hostEntryOf(name);
}
void ChannelTable::lockWorkingFolder(source_location where) {
  asCalledFrom(where, {}, [&] { impl_->lockWorkingFolder(); });
}
void ChannelTable::requireDistinctFile(std::string_view name, std::span<const std::string> others,
                                       source_location where) {
  asCalledFrom(where, name, [&] { impl_->requireDistinctFile(name, others); });
}
void ChannelTable::discardPendingFromSignal() noexcept { impl_->discardPendingFromSignal(); }

}  // namespace tallidex
