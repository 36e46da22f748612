// SPDX-License-Identifier: MIT
// The data of a file open for reading, a block at a time, as every reader
// of the program takes it.
//
// A block is fetched from the host when the last one is used up; a byte 26
// ends the data as if the file ended there, and nothing after it is ever
// read; once the data has ended it stays ended. The line reader
// (line_reader.h) and the field reader (field_reader.h) take their bytes
// from here.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "textio/host_files.h"
#include "textio/transfer_block.h"

namespace tallidex {

inline constexpr char kEndOfFileMark = 26;

// Which file a descriptor reads, and in what state: a file replaced, grown
// or rewritten since differs in one of these. The change time is the one a
// user cannot set: a file rewritten at the same size with its modification
// time put back (cp -p, touch -r) still shows a new change time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  long changedNanoseconds = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const struct stat& info);

class TextInput {
 public:
  // take() gives this when the data has ended.
  static constexpr int kEnd = -1;

  // Begins reading `fd` through `host` from where the file stands, which is
  // `offset` bytes into it; `info` is what fstat gave for it. The block is
  // kept from one file to the next.
  void start(HostFiles& host, int fd, const struct stat& info, std::int64_t offset = 0);
  int fd() const { return fd_; }
  const FileIdentity& identity() const { return identity_; }

  // True when the next byte taken would meet the end of the data: the end
  // of the file or a byte 26. Errors: 70, 75 from the host's read.
  bool atEndOfData();

  // The next byte (0 to 255), or kEnd. Errors as for atEndOfData.
  int take() {
    if (next_ == fill_ && !refill()) return kEnd;
    return static_cast<unsigned char>(block_[next_++]);
  }
  // Gives back the byte take() just gave.
  void putBack() { --next_; }

  // The bytes of the block not yet taken; empty when the block is used up.
  const char* block() const { return block_.get(); }
  std::size_t next() const { return next_; }
  std::size_t fill() const { return fill_; }
  // Takes the block's bytes up to `position` (at most fill()).
  void skipTo(std::size_t position) { next_ = position; }
  // Where in the file the block's first byte lies, and the next byte.
  std::int64_t blockOffset() const { return blockOffset_; }
  std::int64_t offset() const { return blockOffset_ + static_cast<std::int64_t>(next_); }
  // True once a byte 26 was met (in any block read so far).
  bool metEndOfFileMark() const { return lastBlock_; }
  // Where the block's first byte 0 at or after next() lies, or fill().
  std::size_t nulAtOrAfterNext() {
    if (nulAt_ < next_) nulAt_ = nulFrom(next_);
    return nulAt_;
  }
  // Where the block's first byte 0 at or after `from` lies, or fill().
  std::size_t nulFrom(std::size_t from) const {
    const void* nul = std::memchr(block_.get() + from, '\0', fill_ - from);
    return nul == nullptr ? fill_
                          : static_cast<std::size_t>(static_cast<const char*>(nul) - block_.get());
  }
  // Fetches the next block once this one is used up; false at the end of
  // the data. Errors as for atEndOfData.
  bool refill();

  // Room for a line or field put together outside the block, and for the
  // views the bulk line reader hands out.
  std::string text;
  std::vector<std::string_view> lines;

 private:
  HostFiles* host_ = nullptr;
  int fd_ = -1;
  FileIdentity identity_;
  TransferBlock block_;
  std::size_t fill_ = 0;          // bytes held in the block
  std::size_t next_ = 0;          // the next byte to take
  std::size_t nulAt_ = 0;         // where the block's first byte 0 from next_ on lies, or fill_
  std::int64_t blockOffset_ = 0;  // where block_[0] lies in the file
  bool moreData_ = false;
  bool lastBlock_ = false;  // a byte 26 was met: the host is read no more
};

}  // namespace tallidex
