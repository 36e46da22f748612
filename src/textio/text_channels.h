// Text files on numbered channels, and the file-exists test.
//
// Every file the program reads or writes goes through one ChannelTable: the
// configuration, the count history, the bulletin and the list files. Names
// are DOS-style and case-blind (drive C: is the host's "/", "\" and "/" both
// separate directories, every part is shaped to 8.3 upper case) and are found
// on the host whatever the case of their entries. Lines are written with
// CR LF, no end-of-file mark is written, and on reading a byte 26 ends the
// data. Every failure is a numbered run-time error (stopWithError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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
  // The bytes go to a new file beside the old one, which closeChannel() puts
  // in place in one step (fsync, then rename, keeping the old file's
  // permission bits); closeAllChannels() throws the new file away instead,
  // so an early end leaves the old file byte for byte as it was.
  kReplaceWhole,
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
  void openForReading(std::string_view name, int channel);
  // Opens a file for writing, creating it when missing. Errors: 52, 55, 64,
  // 67, 68, 70, 75, 76 (and 61, 57 for a replacement that cannot be made).
  void openForWriting(std::string_view name, int channel, WriteMode mode = WriteMode::kInPlace);
  // Writes what is held, puts a replacement in place, closes. A channel with
  // nothing open is left alone. Errors: 61, 57, 70, 75. The channel counts as
  // closed even when closing fails.
  void closeChannel(int channel);
  // Writes what a writing channel holds to its file and, for a replacement,
  // makes the new file durable, so that closing it afterwards only puts it
  // in place. Lets several replacements be readied before any goes in
  // place. Errors as for closeChannel; the channel stays open.
  void flushChannel(int channel);
  // Closes every open channel; pending replacements are thrown away. Raises
  // the first failure with the failing channel already closed, so calling it
  // again goes on with the channels still open.
  void closeAllChannels();
  bool anyOpen() const;

  // True when the next read on the reading channel would meet the end of the
  // data: the end of the file or a byte 26.
  bool atEndOfData(int channel);
  // Which file the reading channel reads, as it stood when it was opened.
  FileIdentity readingIdentity(int channel);
  // One field, as the field reader splits the data (commas outside quotes,
  // line ends, leading blanks dropped). Error 62 when no data is left, 14
  // for a field longer than 32767 bytes.
  std::string readTextField(int channel);
  std::int16_t readInt16Field(int channel);
  std::int32_t readInt32Field(int channel);
  std::int64_t readInt64Field(int channel);
  // One line up to its CR (an LF right after it consumed) or its LF, as
  // line_reader.h splits the data. Error 62 at the end.
  std::string readLine(int channel);
  // The same line without copying where possible; the view stays valid
  // until the next operation on any channel.
  std::string_view readLineView(int channel);
  // The next lines in bulk, exactly as readLineView would give them one by
  // one: those that lie whole in the transfer block, and at least one while
  // data is left; none at the end of the data. The views stay valid until
  // the next operation on any channel.
  std::span<const std::string_view> readLines(int channel);

  void writeText(int channel, std::string_view text);
  void writeQuotedText(int channel, std::string_view text);
  void endLine(int channel);
  // Bytes of code 32 or more written since the last CR, modulo 256.
  int printPosition(int channel) const;
  // Error 52 when nothing is open on the channel, 54 when it is open for reading.
  void requireWritingChannel(int channel) const;

  // Deletes the ordinary files matching `name`; wild cards * and ? may stand
  // in its last part. Errors: 53 (nothing matches), 55, 64, 68, 75.
  void deleteFiles(std::string_view name);

  // -1 when the file is present with at least one byte, 0 when it is missing
  // or empty. Errors: 52, 64, 68, 70, 75, 76. Changes nothing on disk. A file
  // found present is kept open for an openForReading of the same name right
  // after, which then neither looks it up nor opens it again.
  std::int16_t FEXIST(std::string_view name);

  // True when the directory search finds an entry, directory or ordinary
  // file, for `path` (looked up case-blind); false for an empty text or a
  // name the rules refuse. Never fails.
  bool entryExists(std::string_view path);

  // Unlinks the new files of pending replacements. Safe to call from a signal
  // handler; the table is unusable afterwards.
  void discardPendingFromSignal() noexcept;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallidex
