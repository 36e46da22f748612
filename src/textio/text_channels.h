// SPDX-License-Identifier: MIT
// Text files on numbered channels, and the file-exists test.
//
// Every file the program reads or writes goes through one ChannelTable: the
// configuration, the count history, the bulletin and the list files. Names
// are DOS-style and case-blind (drive C: is the host's "/", "\" and "/" both
// separate directories, every part is shaped to 8.3 upper case) and are found
// on the host whatever the case of their entries. Lines are written with
// CR LF, no end-of-file mark is written, and on reading a byte 26 ends the
// data. Every failure is a numbered run-time error (stopWithError), raised
// as from the caller's line: each operation takes the place of its call as
// a last argument, which is left to its default.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "textio/file_names.h"
#include "textio/host_files.h"
#include "textio/text_input.h"
#include "textio/transfer_block.h"

namespace tallidex {

inline constexpr int kMaxChannel = 255;

// How a file opened for writing meets its old content.
enum class WriteMode {
  // The old content is cut off just before the first block is written, or at
  // closing when nothing was written.
  kInPlace,
  // The bytes go to a new file beside the old one (file_replacement.h),
  // which closeChannel() or commitReplacements() puts in place;
  // closeAllChannels() throws the new file away instead, so an early end
  // leaves the old file byte for byte as it was.
  kReplaceWhole,
  // No bytes at all (a write is error 54): the existing file goes when the
  // channel is committed, with the others of its group, all or none; until
  // then it stays, and an early end leaves it.
  kRemoveWhole,
};

class ChannelTable {
 public:
  explicit ChannelTable(HostFiles& host = realHostFiles());
  ~ChannelTable();  // Throws pending replacements away and closes host files quietly.
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // The lowest channel number from 1 up on which nothing is open.
  int lowestFreeChannel() const;

  // Opens an existing file for reading. Errors: 52, 53, 55, 64, 68, 70, 75, 76.
  void openForReading(std::string_view name, int channel,
                      std::source_location where = std::source_location::current());
  // Opens a file for writing, creating it when missing. Errors: 52, 55, 64,
  // 67, 68, 70, 75, 76; for a replacement also 57, and 75 when a FIFO,
  // socket or device stands where the file is to be written; a removal 53
  // when the file is missing.
  void openForWriting(std::string_view name, int channel, WriteMode mode = WriteMode::kInPlace,
                      std::source_location where = std::source_location::current());
  // The same for a file named either way. A host path whose folder is
  // missing fails with 76; one that ends in "/", "." or ".." with 75.
  void openForWriting(const FileName& name, int channel, WriteMode mode,
                      std::source_location where = std::source_location::current());
  // Writes what is held, puts a replacement in place, closes. A channel with
  // nothing open is left alone. Errors: 57, 61, 67, 70, 75. The channel
  // counts as closed even when closing fails.
  void closeChannel(int channel, std::source_location where = std::source_location::current());
  // Closes the replacement channels given and puts their new files in
  // place together, in that order: all of them or none (file_replacement.h).
  // Every channel is closed afterwards, whatever happened. Errors: 52, 54 (a
  // channel not open as a replacement), 57, 61, 67, 70, 75. `beforePlacing`,
  // when given, runs once every new file is complete and durable, just
  // before the first goes in place; a failure there leaves every old file.
  void commitReplacements(std::span<const int> channels,
                          const std::function<void()>& beforePlacing = {},
                          std::source_location where = std::source_location::current());
  void commitReplacements(std::initializer_list<int> channels,
                          const std::function<void()>& beforePlacing = {},
                          std::source_location where = std::source_location::current());
  // Closes every open channel; pending replacements are thrown away. Raises
  // the first failure with the failing channel already closed, so calling it
  // again goes on with the channels still open.
  void closeAllChannels(std::source_location where = std::source_location::current());
  bool anyOpen() const;

  // True when the next read on the reading channel would meet the end of the
  // data: the end of the file or a byte 26.
  bool atEndOfData(int channel, std::source_location where = std::source_location::current());
  // Which file the reading channel reads, as it stood when it was opened.
  FileIdentity readingIdentity(int channel,
                               std::source_location where = std::source_location::current());
  // One field, as the field reader splits the data (commas outside quotes,
  // line ends, leading blanks dropped). Error 62 when no data is left, 14
  // for a field longer than 32767 bytes.
  std::string readTextField(int channel,
                            std::source_location where = std::source_location::current());
  std::int16_t readInt16Field(int channel,
                              std::source_location where = std::source_location::current());
  std::int32_t readInt32Field(int channel,
                              std::source_location where = std::source_location::current());
  std::int64_t readInt64Field(int channel,
                              std::source_location where = std::source_location::current());
  // One line up to its CR (an LF right after it consumed) or its LF, as
  // line_reader.h splits the data. Error 62 at the end.
  std::string readLine(int channel, std::source_location where = std::source_location::current());
  // The same line without copying where possible; the view stays valid
  // until the next operation on any channel.
  std::string_view readLineView(int channel,
                                std::source_location where = std::source_location::current());
  // The next lines in bulk, exactly as readLineView would give them one by
  // one: those that lie whole in the transfer block, and at least one while
  // data is left; none at the end of the data. The views stay valid until
  // the next operation on any channel.
  std::span<const std::string_view> readLines(
      int channel, std::source_location where = std::source_location::current());

  void writeText(int channel, std::string_view text,
                 std::source_location where = std::source_location::current());
  void writeQuotedText(int channel, std::string_view text,
                       std::source_location where = std::source_location::current());
  void endLine(int channel, std::source_location where = std::source_location::current());
  // Bytes of code 32 or more written since the last CR, modulo 256.
  int printPosition(int channel,
                    std::source_location where = std::source_location::current()) const;
  // Error 52 when nothing is open on the channel, 54 when it is open for reading.
  void requireWritingChannel(int channel,
                             std::source_location where = std::source_location::current()) const;

  // The whole content of the file `name`, byte for byte (no end of data at
  // byte 26: the file is not a text of channels); nothing when it is
  // missing, unless `required`, when that fails with 53. Errors as for
  // openForReading and a read; 75 for a folder, FIFO, socket or device.
  std::optional<std::string> readWholeFile(
      const FileName& name, bool required,
      std::source_location where = std::source_location::current());

  // Deletes the ordinary files matching `name`; wild cards * and ? may stand
  // in its last part. Errors: 53 (nothing matches), 55, 64, 68, 75.
  void deleteFiles(std::string_view name,
                   std::source_location where = std::source_location::current());

  // -1 when the file is present with at least one byte, 0 when it is missing
  // or empty. Errors: 52, 64, 68, 70, 75, 76. Changes nothing on disk. A file
  // found present is kept open for an openForReading of the same name right
  // after, which then neither looks it up nor opens it again.
  std::int16_t FEXIST(std::string_view name,
                      std::source_location where = std::source_location::current());
  // The host path of the file that FEXIST last found present and still
  // keeps open (see above); empty when it keeps none.
  std::string heldFilePath() const;

  // True when the directory search finds an entry, directory or ordinary
  // file, for `path` (looked up case-blind); false for an empty text or a
  // name the rules refuse. Never fails.
  bool entryExists(std::string_view path);
  // True when `path` (looked up case-blind) names a directory; false for an
  // ordinary file, a missing entry, an empty text or a name the rules
  // refuse. Never fails.
  bool directoryExists(std::string_view path);
  // Where `name` lies on the host: its folder, and the path it has (or would
  // be created at when missing); nothing when the name breaks the rules or a
  // folder on its way is missing. Never fails; changes nothing.
  std::optional<HostEntry> hostEntryOf(std::string_view name);

  // One run at a time in the working folder: takes an exclusive lock on it,
  // held while the table lives, then removes the hidden files a killed run
  // left there. Error 70 when another run holds the lock; a file system
  // that cannot lock is run without it. Errors otherwise: 57, 68, 75, 76.
  void lockWorkingFolder(std::source_location where = std::source_location::current());

  // For a run that must change nothing (a dry run): the hidden files killed
  // runs left stay, in the working folder and wherever this run writes.
  // Call before lockWorkingFolder and the first openForWriting.
  void leaveLeftovers();

  // Error 55 when `name` names the same file as one of `others`: the same
  // resolved name, or the same device and inode (hard or symbolic links,
  // another case of the name), or, while `name` is not there yet, the same
  // entry its symbolic links lead to. Names among `others` that cannot be
  // found are passed over. Errors for `name` as for FEXIST.
  void requireDistinctFile(std::string_view name, std::span<const std::string> others,
                           std::source_location where = std::source_location::current());
  // The same for files named either way (FileName).
  void requireDistinctFile(const FileName& name, std::span<const FileName> others,
                           std::source_location where = std::source_location::current());

  // The ending signals every later commit holds off from its last rename
  // on (so that a signal finds the group either whole or complete, never
  // called old when it is new); with `untilExit` they stay held after a
  // commit that succeeded, for a run whose commit is its last step.
  void holdSignalsFromLastRename(const sigset_t& signals, bool untilExit);

  // Unlinks the new files of pending replacements, and puts the old files
  // of a group being put in place back. Safe to call from a signal
  // handler; the table is unusable afterwards.
  void discardPendingFromSignal() noexcept;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallidex
