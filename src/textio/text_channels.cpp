// SPDX-License-Identifier: MIT
#include "textio/text_channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "textio/field_reader.h"
#include "textio/file_names.h"
#include "textio/file_queries.h"
#include "textio/file_replacement.h"
#include "textio/folder_lock.h"
#include "textio/host_errors.h"
#include "textio/line_reader.h"
#include "textio/number_reader.h"
#include "textio/run_error.h"
#include "textio/text_input.h"

namespace tallidex {
namespace {

// Maintains a table of numbered channels, each free, reading or writing, and moves text between
// them and host files. Opening resolves a name to a host entry and fills the channel's slot; reads
// then go through its TextInput, while written bytes gather in a block that goes out when it
// overflows or at closing. In-place files lose their old content only just before the first block
// is written or at closing, whereas replacements are built beside the old file and placed by a
// commit. Closing frees the slot through a destructor, so a failure cannot leave it occupied. The
// public class forwards to Impl and wraps the operations that take a place of call, so that their
// failures carry it.
constexpr char kCarriageReturn = '\r';
constexpr char kDoubleQuote = '"';
constexpr unsigned char kFirstPrinting = 32;

// An atomic that fell back on a lock could deadlock in a signal handler that had interrupted the
// lock's holder.
static_assert(std::atomic<const char*>::is_always_lock_free,
              "discardPendingFromSignal needs lock-free pointers");

enum class ChannelState { kFree, kReading, kWriting };

struct Channel {
  ChannelState state = ChannelState::kFree;
  WriteMode writeMode = WriteMode::kInPlace;
  // For a replacement this is only a copy of the descriptor that the FileReplacement owns, so the
  // channel must not close it itself.
  int fd = -1;
  std::string folder;                            // the host folder of the file
  std::string path;                              // the file's host path, as its name was found
  std::string name;                              // the DOS name it was opened by
  std::unique_ptr<FileReplacement> replacement;  // a whole-file replacement's new file
  // Allocated at the channel's first opening for writing and kept by free(), so later openings on
  // the same number reuse it.
  TransferBlock block;                           // writing
  std::size_t fill = 0;                          // writing: bytes held in the block
  TextInput input;                               // reading
  // Set by start() and cleared by cutOldContent(). Replacements carry the flag too, but only
  // in-place writing acts on it.
  bool discardOld = false;
  int printPosition = 0;
};

}  // namespace

class ChannelTable::Impl {
 public:
  explicit Impl(HostFiles& host) : host_(host), queries_(host) {}
  ~Impl();

  int lowestFreeChannel() const;
  bool anyOpen() const;
  void openForReading(std::string_view name, int channel);
  void openForWriting(std::string_view name, int channel, WriteMode mode);
  void openForWriting(const FileName& name, int channel, WriteMode mode);
  std::optional<std::string> readWholeFile(const FileName& name, bool required);
  void closeChannel(int channel);
  void commitReplacements(std::span<const int> channels,
                          const std::function<void()>& beforePlacing = {});
  void closeAllChannels();
  void lockWorkingFolder();
  void leaveLeftovers() { leaveLeftovers_ = true; }
  // Names the file open on channel `number`, if any, in `failure`.
  void nameChannelIn(int number, RunTimeFailure& failure) const {
    // This runs while a failure is already on its way, so a bad number returns quietly; going
    // through slot() would raise a second error in place of the first.
    if (number < 1 || number > kMaxChannel) return;
    const Channel& channel = channels_[number];
    // free() leaves the old name in the slot, so the state has to be tested before the name can be
    // used.
    if (channel.state == ChannelState::kFree) return;
    failure.aboutDosName(channel.name);
    failure.aboutHostPath(channel.path);
  }

  // Runs `read` on the channel's input; a failure names the file read, which
  // the readers themselves do not know.
  template <typename Read>
  decltype(auto) fromReading(int number, Read&& read) {
    // Looked up outside the try: a channel that is not open for reading has no file being read
    // that could be named.
    Channel& channel = reading(number);
    try {
      return read(channel.input);
    } catch (RunTimeFailure& failure) {
      failure.aboutDosName(channel.name);
      failure.aboutHostPath(channel.path);
      throw;
    }
  }
  bool atEndOfData(int channel) {
    return fromReading(channel, [](TextInput& input) { return input.atEndOfData(); });
  }
  FileIdentity readingIdentity(int channel) { return reading(channel).input.identity(); }
  std::string_view readField(int channel, FieldKind kind) {
    // The qualified name is needed because the member readField() hides the free function that
    // does the splitting.
    return fromReading(channel,
                       [kind](TextInput& input) { return tallidex::readField(input, kind); });
  }
  std::string_view readLineView(int channel) {
    return fromReading(channel, [](TextInput& input) { return tallidex::readLineView(input); });
  }
  std::span<const std::string_view> readLines(int channel) {
    return fromReading(channel, [](TextInput& input) { return tallidex::readLines(input); });
  }

  void write(int channel, std::string_view text);
  void writeQuoted(int channel, std::string_view text);
  int printPosition(int channel) const { return writing(channel).printPosition; }
  const Channel& writing(int channel) const;

  void deleteFiles(std::string_view name) {
    // The predicate lets the deletion ask, for a host path, whether one of this table's channels
    // has it open.
    queries_.deleteFiles(name, [this](const std::string& path) { return isOpenAnywhere(path); });
  }
  FileQueries& queries() { return queries_; }
  void holdSignalsFromLastRename(const sigset_t& signals, bool untilExit) {
    // Replaces an earlier setting; each later commit receives a pointer to this value.
    hold_ = SignalHold{signals, untilExit};
  }
  std::string heldFilePath() const { return queries_.heldFilePath(); }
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
  // The checks are written once, in the const writing(). Casting const away is valid because this
  // overload is reached only through a non-const table.
  Channel& writer(int channel) {
    return const_cast<Channel&>(std::as_const(*this).writing(channel));
  }
  Channel& freeSlot(int channel);
  bool isOpenAnywhere(const std::string& path) const;
  void start(Channel& channel, ChannelState state, const HostEntry& entry, int fd,
             const struct stat* info = nullptr);
  void free(int channel);
  void releaseHeld() { queries_.releaseHeld(); }
  void openEntryForWriting(const HostEntry& entry, std::string_view name, int channel,
                           WriteMode mode);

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
  std::unique_ptr<FolderLock> lock_;       // the working folder's, once taken
  std::vector<std::string> cleanFolders_;  // folders whose leftovers are gone
  bool leaveLeftovers_ = false;            // a run that changes nothing
  FileQueries queries_;
  std::optional<SignalHold> hold_;  // the signals commits hold off, when given
};

// ---- The table ---------------------------------------------------------

ChannelTable::Impl::~Impl() {
  // Closing below does real work: an in-place channel still has its held bytes written, and only
  // pending replacements are dropped.
  releaseHeld();
  for (int number = 1; number <= kMaxChannel; ++number) {
    Channel& channel = channels_[number];
    if (channel.state == ChannelState::kFree) continue;
    // A destructor is noexcept by default, so a failure that escaped from here would end the
    // program.
    try {
      if (channel.replacement) {
        // Resetting the replacement must happen here, while pending_ still exists. Members are
        // destroyed in reverse order, so pending_ would be gone before the replacements held in
        // channels_.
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
  // The array has an element 0, so the lower bound must be tested as well: 0 and 256 both stop
  // here, 1 and 255 pass.
  if (channel < 1 || channel > kMaxChannel) stopWithError(RunError::kBadNameOrChannel);
  return channels_[channel];
}

Channel& ChannelTable::Impl::reading(int channel) {
  Channel& open = slot(channel);
  // Tested before the mode, so that a channel with nothing open reports a bad channel and not a
  // wrong mode.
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
  // With all 255 channels in use the result is 256, which slot() refuses, so an opening that uses
  // it fails instead of overwriting a channel.
  return kMaxChannel + 1;
}

bool ChannelTable::Impl::anyOpen() const {
  return std::any_of(channels_.begin() + 1, channels_.end(),
                     [](const Channel& c) { return c.state != ChannelState::kFree; });
}

bool ChannelTable::Impl::isOpenAnywhere(const std::string& path) const {
  return std::any_of(channels_.begin() + 1, channels_.end(), [&](const Channel& c) {
    // The match is on the text of the host path, which start() copies from the entry found for the
    // name.
    return c.state != ChannelState::kFree && c.path == path;
  });
}

// Hands `fd` to the channel and resets its counters. `info` is dereferenced when reading, so it
// must be given then; for writing it may stay null. The callers set the name, and for writing the
// mode, after this returns.
void ChannelTable::Impl::start(Channel& channel, ChannelState state, const HostEntry& entry, int fd,
                               const struct stat* info) {
  channel.state = state;
  channel.fd = fd;
  channel.folder = entry.folder;
  channel.path = entry.path;
  if (state == ChannelState::kReading) {
    channel.input.start(host_, fd, *info);
  } else if (!channel.block) {
    channel.block = newTransferBlock();
  }
  channel.fill = 0;
  channel.discardOld = state == ChannelState::kWriting;
  channel.printPosition = 0;
}

// Does not close `fd`: by now it has been closed, or it belongs to the replacement, whose
// destruction here ends a pending one. Freeing a free channel changes nothing, which lets nested
// guards free the same number twice.
void ChannelTable::Impl::free(int number) {
  Channel& channel = channels_[number];
  channel.replacement.reset();
  channel.state = ChannelState::kFree;
  channel.fd = -1;
  channel.path.clear();
  channel.fill = 0;
}

// ---- Opening ------------------------------------------------------------

void ChannelTable::Impl::openForReading(std::string_view name, int number) {
  // Resolved before the channel is checked, so a name that breaks the rules is reported ahead of a
  // channel in use.
  const ResolvedName resolved = resolveFileName(name);
  Channel& channel = freeSlot(number);
  // A held file arrives with its descriptor and its fstat result, so the lookup, the opening and
  // the type check below are all skipped.
  if (const auto held = queries_.takeHeld(resolved.text)) {
    start(channel, ChannelState::kReading, held->entry, held->fd, &held->info);
    channel.name = name;
    return;
  }
  const HostEntry entry = findHostEntry(host_, resolved);
  if (!entry.found) stopWithError(RunError::kFileNotFound, entry.path, 0);
  const int fd = host_.open(entry.path, kReadFlags, 0);
  if (fd < 0) {
    // Saved at once, because requireOrdinaryFile() may make host calls that overwrite errno. It
    // gets the first chance to raise a more exact error; if it returns, the saved one is reported.
    const int error = errno;
    requireOrdinaryFile(host_, entry.path, error);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  struct stat info;
  if (host_.fstat(fd, &info) != 0) {
    // Saved before close(), which can set errno itself.
    const int error = errno;
    host_.close(fd);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  // Opening a directory read-only succeeds on POSIX, so the type is checked afterwards. Asking the
  // descriptor, not the path, means the answer is about the very file that will be read.
  if (!S_ISREG(info.st_mode)) {
    host_.close(fd);
    stopWithError(RunError::kAccessDenied, entry.path, 0);
  }
  start(channel, ChannelState::kReading, entry, fd, &info);
  channel.name = name;
}

void ChannelTable::Impl::openForWriting(std::string_view name, int number, WriteMode mode) {
  // Done before anything here can fail, so even a refused opening ends the hold that FEXIST left.
  releaseHeld();
  const ResolvedName resolved = resolveFileName(name);
  // Called for its check alone: a channel in use is reported before the host is searched.
  // openEntryForWriting() calls it again to get the slot.
  freeSlot(number);
  openEntryForWriting(findHostEntry(host_, resolved), name, number, mode);
}

void ChannelTable::Impl::openForWriting(const FileName& name, int number, WriteMode mode) {
  if (!name.hostPath) return openForWriting(name.text, number, mode);
  releaseHeld();
  freeSlot(number);
  // The host path text also serves as the channel's name, so failures report it where a DOS name
  // would otherwise stand.
  openEntryForWriting(findHostPathEntry(host_, name.text), name.text, number, mode);
}

void ChannelTable::Impl::openEntryForWriting(const HostEntry& entry, std::string_view name,
                                             int number, WriteMode mode) {
  Channel& channel = freeSlot(number);
  // Refuses a file that is open on a channel in either mode. Without this, cutting the old content
  // in place could empty a file that another channel is still reading.
  if (isOpenAnywhere(entry.path)) stopWithError(RunError::kChannelInUse);

  if (mode == WriteMode::kInPlace) {
    // O_TRUNC is deliberately not added: the old content has to survive the opening and goes
    // later, in cutOldContent().
    const int fd = host_.open(entry.path, kWriteFlags | O_CREAT, kNewFileMode);
    if (fd < 0) {
      // The same errno is reported for a different operation depending on whether the lookup had
      // found the file or it was to be created.
      stopWithHostError(entry.found ? HostOperation::kOpenExisting : HostOperation::kCreate, errno,
                        entry.path);
    }
    start(channel, ChannelState::kWriting, entry, fd);
    channel.writeMode = mode;
    channel.name = name;
    return;
  }

  // Must come before the replacement is built. The sweep runs once per folder, at a moment when
  // this run has no new file of its own there.
  removeLeftoversOnce(replacedFolder(host_, entry));
  // Each replacement is given the pending_ element of its own channel, the array that
  // discardPendingFromSignal() works from.
  auto replacement = mode == WriteMode::kRemoveWhole
                         ? std::make_unique<FileReplacement>(host_, entry, pending_[number],
                                                             FileReplacement::Removal{})
                         : std::make_unique<FileReplacement>(host_, entry, pending_[number]);
  start(channel, ChannelState::kWriting, entry, replacement->fd());
  channel.writeMode = mode;
  channel.name = name;
  channel.replacement = std::move(replacement);
}

// Leftovers of killed runs go from a folder before this run first writes there.
void ChannelTable::Impl::removeLeftoversOnce(const std::string& folder) {
  if (leaveLeftovers_) return;
  if (std::find(cleanFolders_.begin(), cleanFolders_.end(), folder) != cleanFolders_.end()) return;
  removeLeftovers(host_, folder);
  // Recorded only after the sweep has returned, so one that throws is tried again at the next
  // opening in that folder.
  cleanFolders_.push_back(folder);
}

// ---- Closing ------------------------------------------------------------

void ChannelTable::Impl::closeChannel(int number) {
  releaseHeld();
  // A number out of range is still an error here; only a valid channel with nothing open is passed
  // over.
  Channel& channel = slot(number);
  if (channel.state == ChannelState::kFree) return;
  // Declared outside the try so that it runs after the handler below, which needs the channel's
  // name and state to be still in place.
  const FreeOnExit freeing(*this, number);
  try {
    if (channel.state == ChannelState::kReading) {
      closeReading(channel);
    } else if (channel.writeMode == WriteMode::kInPlace) {
      closeInPlace(channel);
    } else {
      // A single replacement is committed as a group of one. The commit names its own failures and
      // frees the channel, so the handler below then finds nothing to name and the guard's second
      // free has no effect.
      const int group[] = {number};
      commitReplacements(group);
    }
  } catch (RunTimeFailure& failure) {
    nameChannelIn(number, failure);
    throw;
  }
}

void ChannelTable::Impl::commitReplacements(std::span<const int> numbers,
                                            const std::function<void()>& beforePlacing) {
  releaseHeld();
  std::vector<FileReplacement*> group;
  for (const int number : numbers) {
    Channel& channel = writer(number);
    // writer() already refuses free and reading channels. One open in place passes it but has no
    // replacement, and gets the wrong-mode error here.
    if (!channel.replacement) stopWithError(RunError::kBadChannelMode);
    group.push_back(channel.replacement.get());
  }
  // Frees the whole group on success and on failure alike. It runs after the handlers below, which
  // still read names, paths and targets from the channels. It also destroys the replacements, so
  // the pointers in `group` are dead from then on.
  struct FreeAll {
    Impl& table;
    std::span<const int> numbers;
    ~FreeAll() {
      for (const int number : numbers) table.free(number);
    }
  } freeing{*this, numbers};
  // All held bytes go out before the first file is placed. With channels 1 and 2, a disk that
  // fills up while 2 is being written stops the commit with both old files still standing.
  for (const int number : numbers) {
    Channel& channel = channels_[number];
    try {
      if (channel.fill > 0) writeBlock(channel);
    } catch (RunTimeFailure& failure) {
      nameChannelIn(number, failure);
      throw;
    }
    channel.fd = -1;  // the replacement's own descriptor
  }
  try {
    // The hold is null until holdSignalsFromLastRename() has been called.
    tallidex::commitReplacements(group, beforePlacing, hold_ ? &*hold_ : nullptr);
  } catch (RunTimeFailure& failure) {
    // The file the failing step was about, by its host path.
    for (const int number : numbers) {
      const Channel& channel = channels_[number];
      // The failing step may have named either the path the channel was opened with or the
      // replacement's target, so both are compared to get back to the DOS name.
      if (channel.path == failure.hostPath() ||
          (channel.replacement && channel.replacement->target() == failure.hostPath())) {
        failure.aboutDosName(channel.name);
      }
    }
    throw;
  }
}

void ChannelTable::Impl::closeAllChannels() {
  releaseHeld();
  for (int number = 1; number <= kMaxChannel; ++number) {
    Channel& channel = channels_[number];
    if (channel.replacement) {
      // Frees just this channel, even when discarding fails. A repeated call starts again at 1,
      // passes over the channels already freed and goes on with the rest.
      const FreeOnExit freeing(*this, number);
      try {
        discardReplacement(channel);
      } catch (RunTimeFailure& failure) {
        nameChannelIn(number, failure);
        throw;
      }
    } else {
      closeChannel(number);
    }
  }
}

// For use while another failure is being reported: the result of close() is ignored so that the
// first error is the one that leaves.
void ChannelTable::Impl::closeQuietly(Channel& channel) {
  if (channel.fd >= 0) host_.close(channel.fd);
  channel.fd = -1;
}

void ChannelTable::Impl::closeReading(Channel& channel) {
  // The channel forgets the descriptor before the result is known. Even a failed close() may have
  // released the number, and closing it again could hit a file opened since.
  const int fd = std::exchange(channel.fd, -1);
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, channel.path);
}

void ChannelTable::Impl::closeInPlace(Channel& channel) {
  try {
    // Reached with the flag still set when no block has gone out yet. A 500-byte file that is
    // opened and closed without a write ends up with 0 bytes; one given 20 bytes is cut here and
    // then gets them from writeBlock().
    if (channel.discardOld) cutOldContent(channel);
    if (channel.fill > 0) writeBlock(channel);
  } catch (const RunTimeFailure&) {
    // free() does not close descriptors, so without this a failed cut or write would leak one.
    closeQuietly(channel);
    throw;
  }
  const int fd = std::exchange(channel.fd, -1);
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, channel.path);
}

void ChannelTable::Impl::discardReplacement(Channel& channel) {
  // Cleared first, so that nothing here closes it a second time after discard().
  channel.fd = -1;  // the replacement's own descriptor
  channel.replacement->discard();
}

// Works from pending_ alone, since the signal may have interrupted a change to the channels
// halfway.
void ChannelTable::Impl::discardPendingFromSignal() noexcept { undoFromSignal(pending_); }

// ---- Writing ------------------------------------------------------------

void ChannelTable::Impl::write(int number, std::string_view text) {
  Channel& channel = writer(number);
  // A removal's channel is in the writing state, so writer() lets it through and it has to be
  // refused here.
  if (channel.writeMode == WriteMode::kRemoveWhole) stopWithError(RunError::kBadChannelMode);
  put(channel, text.data(), text.size());
  // Only what follows the last CR counts. For "AB\r\nCD" the CR is at index 2, the tail is "\nCD",
  // the LF is below 32 and is not counted, and the position becomes 2 whatever it was before.
  // Without a CR the count goes on from the old position.
  const std::size_t cr = text.rfind(kCarriageReturn);
  int position = cr == std::string_view::npos ? channel.printPosition : 0;
  const std::string_view tail = cr == std::string_view::npos ? text : text.substr(cr + 1);
  for (const char c : tail) {
    // Where char is signed, bytes from 128 up are negative and would fail the comparison without
    // the cast.
    if (static_cast<unsigned char>(c) >= kFirstPrinting) ++position;
  }
  // Keeps the position in 0 to 255: 300 printing bytes after a CR give 300 - 256 = 44.
  channel.printPosition = position & 0xFF;
}

void ChannelTable::Impl::writeQuoted(int number, std::string_view text) {
  // Views a single char with no terminator, so the length has to be given.
  const std::string_view quote(&kDoubleQuote, 1);
  write(number, quote);
  // Goes out unchanged, quotes within it included. All three writes move the print position, so AB
  // advances it by 4.
  write(number, text);
  write(number, quote);
}

void ChannelTable::Impl::put(Channel& channel, const char* bytes, std::size_t size) {
  while (size > 0) {
    // A full block is written only when more bytes arrive, so one filled exactly stays held until
    // the next put() or the closing. With 3 bytes of room left, a put of 10 copies 3, writes the
    // block and leaves 7 held.
    if (channel.fill == kTransferBlockSize) writeBlock(channel);
    const std::size_t part = std::min(size, kTransferBlockSize - channel.fill);
    std::memcpy(channel.block.get() + channel.fill, bytes, part);
    channel.fill += part;
    bytes += part;
    size -= part;
  }
}

void ChannelTable::Impl::writeBlock(Channel& channel) {
  // Must precede the first write: cutting empties the file and swaps the descriptor, so bytes
  // written earlier would be lost. Later blocks find the flag cleared and simply follow on.
  if (channel.writeMode == WriteMode::kInPlace && channel.discardOld) cutOldContent(channel);
  // A short write (a signal, NFS, FUSE) took part of the block: the rest
  // follows. Only an error, or a write that takes nothing, stops.
  std::size_t done = 0;
  while (done < channel.fill) {
    // Starts again after the part already taken: with 100 bytes held and 60 accepted, the next
    // call offers the last 40.
    const ssize_t written =
        host_.write(channel.fd, channel.block.get() + done, channel.fill - done);
    if (written < 0) stopWithHostError(HostOperation::kWrite, errno, channel.path);
    // A write that takes nothing sets no errno to report and would keep this loop turning for
    // ever, so it counts as a full disk.
    if (written == 0) stopWithError(RunError::kDiskFull, channel.path, 0);
    done += static_cast<std::size_t>(written);
  }
  channel.fill = 0;
}

// The old content goes by opening the file again with O_TRUNC; the first
// descriptor, through which nothing was written, is let go.
void ChannelTable::Impl::cutOldContent(Channel& channel) {
  // Opened before the old descriptor is let go, so on failure the channel still holds one for
  // closeQuietly() to close. O_CREAT is not added here, unlike at the first opening.
  const int fresh = host_.open(channel.path, kWriteFlags | O_TRUNC, 0);
  if (fresh < 0) stopWithHostError(HostOperation::kWrite, errno, channel.path);
  host_.close(std::exchange(channel.fd, fresh));
  channel.discardOld = false;
}

// ---- One run at a time ----------------------------------------------------

void ChannelTable::Impl::lockWorkingFolder() {
  const auto folder = findHostFolder(host_, resolveFileName("."));
  // The lock comes before the sweep: until it is held, hidden files in the folder might belong to
  // a run that is still working.
  lock_ = std::make_unique<FolderLock>(host_, *folder);
  removeLeftoversOnce(*folder);
}

// ---- Whole files --------------------------------------------------------

std::optional<std::string> ChannelTable::Impl::readWholeFile(const FileName& name, bool required) {
  releaseHeld();
  const HostEntry entry = findEntryOf(host_, name);
  // Shared by both ways a file can turn out to be missing: the lookup finds no entry, or the
  // opening reports ENOENT.
  auto missing = [&]() -> std::optional<std::string> {
    if (required) stopWithError(RunError::kFileNotFound, entry.path, ENOENT);
    return std::nullopt;
  };
  if (!entry.found) return missing();
  const int fd = host_.open(entry.path, kReadFlags, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return missing();  // a link that leads nowhere
    requireOrdinaryFile(host_, entry.path, error);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  // Closes the descriptor on each failure between here and the checked close at the end.
  struct CloseOnExit {
    HostFiles& host;
    int fd;
    ~CloseOnExit() {
      if (fd >= 0) host.close(fd);
    }
  } closing{host_, fd};
  struct stat info;
  if (host_.fstat(fd, &info) != 0) {
    // errno is read as the argument is formed, before unwinding runs the guard's close().
    stopWithHostError(HostOperation::kOpenForReading, errno, entry.path);
  }
  if (!S_ISREG(info.st_mode)) stopWithError(RunError::kAccessDenied, entry.path, 0);
  std::string bytes;
  const TransferBlock block = newTransferBlock();
  // Reads until a read returns 0 instead of trusting the size from fstat, so short reads, or a
  // file that grows meanwhile, need no special case.
  for (;;) {
    const ssize_t got = host_.read(fd, block.get(), kTransferBlockSize);
    if (got < 0) stopWithHostError(HostOperation::kRead, errno, entry.path);
    if (got == 0) break;
    bytes.append(block.get(), static_cast<std::size_t>(got));
  }
  // Disarms the guard so that the close below, whose result is checked, is the only one.
  closing.fd = -1;
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, entry.path);
  return bytes;
}

// ---- The public face ----------------------------------------------------
//
// Every failure leaves as from the caller's place of call, about the name
// it was given.

using std::source_location;

namespace {

// An operation on one channel called from `where`: a failure leaving it
// names the file open on the channel, when nothing nearer named one.
template <typename Service>
decltype(auto) onChannel(const ChannelTable::Impl& impl, int channel, const source_location& where,
                         Service&& service) {
  // The naming sits inside asCalledFrom(), so the file's name is added before the failure passes
  // outwards. A plain `throw` sends on the same object with the names just added, and
  // decltype(auto) passes the service's result type through, void included.
  return asCalledFrom(where, {}, [&]() -> decltype(auto) {
    try {
      return service();
    } catch (RunTimeFailure& failure) {
      impl.nameChannelIn(channel, failure);
      throw;
    }
  });
}

}  // namespace

ChannelTable::ChannelTable(HostFiles& host) : impl_(std::make_unique<Impl>(host)) {}
// Defined here and not in the header, because destroying the unique_ptr needs the complete Impl.
ChannelTable::~ChannelTable() = default;

int ChannelTable::lowestFreeChannel() const { return impl_->lowestFreeChannel(); }
void ChannelTable::openForReading(std::string_view name, int channel, source_location where) {
  asCalledFrom(where, name, [&] { impl_->openForReading(name, channel); });
}
void ChannelTable::openForWriting(std::string_view name, int channel, WriteMode mode,
                                  source_location where) {
  asCalledFrom(where, name, [&] { impl_->openForWriting(name, channel, mode); });
}
void ChannelTable::openForWriting(const FileName& name, int channel, WriteMode mode,
                                  source_location where) {
  asCalledFrom(where, name.text, [&] { impl_->openForWriting(name, channel, mode); });
}
std::optional<std::string> ChannelTable::readWholeFile(const FileName& name, bool required,
                                                       source_location where) {
  return asCalledFrom(where, name.text, [&] { return impl_->readWholeFile(name, required); });
}
void ChannelTable::closeChannel(int channel, source_location where) {
  asCalledFrom(where, {}, [&] { impl_->closeChannel(channel); });
}
void ChannelTable::commitReplacements(std::span<const int> channels,
                                      const std::function<void()>& beforePlacing,
                                      source_location where) {
  asCalledFrom(where, {}, [&] { impl_->commitReplacements(channels, beforePlacing); });
}
void ChannelTable::commitReplacements(std::initializer_list<int> channels,
                                      const std::function<void()>& beforePlacing,
                                      source_location where) {
  // The list's array lives until the caller's whole expression ends, so the span stays valid
  // throughout the call. Passing `where` on keeps the outer caller's line in a failure.
  commitReplacements(std::span<const int>(channels.begin(), channels.size()), beforePlacing, where);
}
void ChannelTable::closeAllChannels(source_location where) {
  asCalledFrom(where, {}, [&] { impl_->closeAllChannels(); });
}
bool ChannelTable::anyOpen() const { return impl_->anyOpen(); }
bool ChannelTable::atEndOfData(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->atEndOfData(channel); });
}
FileIdentity ChannelTable::readingIdentity(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->readingIdentity(channel); });
}
std::string ChannelTable::readTextField(int channel, source_location where) {
  // Copied into a string, so the result does not depend on the view that the field reader
  // returned.
  return onChannel(*impl_, channel, where,
                   [&] { return std::string(impl_->readField(channel, FieldKind::kText)); });
}
std::int16_t ChannelTable::readInt16Field(int channel, source_location where) {
  // The conversion runs after fromReading() has returned, so a failure in it would carry no file
  // name; onChannel() supplies it. The other widths work the same way.
  return onChannel(*impl_, channel, where,
                   [&] { return fieldToInt16(impl_->readField(channel, FieldKind::kNumber)); });
}
std::int32_t ChannelTable::readInt32Field(int channel, source_location where) {
  return onChannel(*impl_, channel, where,
                   [&] { return fieldToInt32(impl_->readField(channel, FieldKind::kNumber)); });
}
std::int64_t ChannelTable::readInt64Field(int channel, source_location where) {
  return onChannel(*impl_, channel, where,
                   [&] { return fieldToInt64(impl_->readField(channel, FieldKind::kNumber)); });
}
std::string ChannelTable::readLine(int channel, source_location where) {
  // asCalledFrom() is enough for the line reads: nothing after fromReading() can raise a
  // RunTimeFailure that still lacks the file's name.
  return asCalledFrom(where, {}, [&] { return std::string(impl_->readLineView(channel)); });
}
std::string_view ChannelTable::readLineView(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->readLineView(channel); });
}
std::span<const std::string_view> ChannelTable::readLines(int channel, source_location where) {
  return asCalledFrom(where, {}, [&] { return impl_->readLines(channel); });
}
void ChannelTable::writeText(int channel, std::string_view text, source_location where) {
  onChannel(*impl_, channel, where, [&] { impl_->write(channel, text); });
}
void ChannelTable::writeQuotedText(int channel, std::string_view text, source_location where) {
  onChannel(*impl_, channel, where, [&] { impl_->writeQuoted(channel, text); });
}
void ChannelTable::endLine(int channel, source_location where) {
  // The CR puts the print position back to 0, and the LF, being below 32, leaves it there.
  onChannel(*impl_, channel, where, [&] { impl_->write(channel, "\r\n"); });
}
int ChannelTable::printPosition(int channel, source_location where) const {
  return asCalledFrom(where, {}, [&] { return impl_->printPosition(channel); });
}
void ChannelTable::requireWritingChannel(int channel, source_location where) const {
  // Called only for its checks; the channel it returns is dropped.
  asCalledFrom(where, {}, [&] { impl_->writing(channel); });
}
void ChannelTable::deleteFiles(std::string_view name, source_location where) {
  asCalledFrom(where, name, [&] { impl_->deleteFiles(name); });
}
std::int16_t ChannelTable::FEXIST(std::string_view name, source_location where) {
  return asCalledFrom(where, name, [&] { return impl_->queries().FEXIST(name); });
}
bool ChannelTable::entryExists(std::string_view path) { return impl_->queries().entryExists(path); }
bool ChannelTable::directoryExists(std::string_view path) {
  return impl_->queries().directoryExists(path);
}
std::optional<HostEntry> ChannelTable::hostEntryOf(std::string_view name) {
  return impl_->queries().hostEntryOf(name);
}
void ChannelTable::lockWorkingFolder(source_location where) {
  asCalledFrom(where, {}, [&] { impl_->lockWorkingFolder(); });
}
void ChannelTable::leaveLeftovers() { impl_->leaveLeftovers(); }
void ChannelTable::requireDistinctFile(std::string_view name, std::span<const std::string> others,
                                       source_location where) {
  std::vector<FileName> names;
  names.reserve(others.size());
  // Wrapping the DOS names as FileName lets both overloads share one comparison.
  for (const std::string& other : others) names.push_back(dosFileName(other));
  asCalledFrom(where, name, [&] {
    impl_->queries().requireDistinctFile(dosFileName(std::string(name)), names);
  });
}
void ChannelTable::requireDistinctFile(const FileName& name, std::span<const FileName> others,
                                       source_location where) {
  asCalledFrom(where, name.text, [&] { impl_->queries().requireDistinctFile(name, others); });
}
std::string ChannelTable::heldFilePath() const { return impl_->heldFilePath(); }
void ChannelTable::discardPendingFromSignal() noexcept { impl_->discardPendingFromSignal(); }
void ChannelTable::holdSignalsFromLastRename(const sigset_t& signals, bool untilExit) {
  impl_->holdSignalsFromLastRename(signals, untilExit);
}

}  // namespace tallidex
