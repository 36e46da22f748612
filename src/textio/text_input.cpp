// SPDX-License-Identifier: MIT
#include "textio/text_input.h"

#include <cerrno>

#include "textio/host_errors.h"

namespace tallidex {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                      static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

void TextInput::start(HostFiles& host, int fd, const struct stat& info) {
  host_ = &host;
  fd_ = fd;
  identity_ = identityOf(info);
  if (!block_) block_ = newTransferBlock();
  fill_ = 0;
  next_ = 0;
  nulAt_ = 0;
  moreData_ = true;
  lastBlock_ = false;
}

bool TextInput::refill() {
  if (!moreData_) return false;
  if (lastBlock_) {
    moreData_ = false;
    return false;
  }
  const ssize_t got = host_->read(fd_, block_.get(), kTransferBlockSize);
  if (got < 0) stopWithHostError(HostOperation::kRead, errno);
  std::size_t size = static_cast<std::size_t>(got);
  if (const void* mark = std::memchr(block_.get(), kEndOfFileMark, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - block_.get());
    lastBlock_ = true;
  }
  fill_ = size;
  next_ = 0;
  nulAt_ = nulFrom(0);
  if (size == 0) moreData_ = false;
  return size != 0;
}

bool TextInput::atEndOfData() {
  if (!moreData_) return true;
  if (next_ < fill_) return false;
  if (take() == kEnd) return true;
  putBack();
  return false;
}

}  // namespace tallidex
