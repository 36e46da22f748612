// SPDX-License-Identifier: MIT
#include "textio/text_input.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/host_errors.h"

namespace tallidex {
namespace {

// The first byte 0 or 26 in [from, end), or end: both are looked for in one
// pass over a new block.
const char* findNulOrMark(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
  // A byte is 0 or 26 exactly when the smaller of it and it XOR 26 is 0.
  const auto zeroOrMark = [mark](__m128i bytes) {
    return _mm_min_epu8(bytes, _mm_xor_si128(bytes, mark));
  };
  for (; end - from >= 64; from += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(from);
    const __m128i ab =
        _mm_min_epu8(zeroOrMark(_mm_loadu_si128(p)), zeroOrMark(_mm_loadu_si128(p + 1)));
    const __m128i cd =
        _mm_min_epu8(zeroOrMark(_mm_loadu_si128(p + 2)), zeroOrMark(_mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(ab, cd), zero)) != 0) break;
  }
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, mark)));
    if (hits != 0) return from + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  for (; from != end; ++from) {
    if (*from == '\0' || *from == kEndOfFileMark) return from;
  }
  return end;
}

}  // namespace

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{info.st_dev,          info.st_ino,
                      info.st_size,         static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      info.st_mtim.tv_nsec, static_cast<std::int64_t>(info.st_ctim.tv_sec),
                      info.st_ctim.tv_nsec};
}

void TextInput::start(HostFiles& host, int fd, const struct stat& info, std::int64_t offset) {
  host_ = &host;
  fd_ = fd;
  identity_ = identityOf(info);
  if (!block_) block_ = newTransferBlock();
  fill_ = 0;
  next_ = 0;
  nulAt_ = 0;
  blockOffset_ = offset;
  moreData_ = true;
  lastBlock_ = false;
}

bool TextInput::refill() {
  if (!moreData_) return false;
  if (lastBlock_) {
    moreData_ = false;
    return false;
  }
  blockOffset_ += static_cast<std::int64_t>(fill_);
  const ssize_t got = host_->read(fd_, block_.get(), kTransferBlockSize);
  if (got < 0) stopWithHostError(HostOperation::kRead, errno);
  std::size_t size = static_cast<std::size_t>(got);
  const char* block = block_.get();
  // The first byte 0 and the byte 26 that ends the data, in one pass while
  // no byte 0 is met, then the rest for the byte 26 alone.
  const char* first = findNulOrMark(block, block + size);
  const char* mark = first;
  if (first != block + size && *first == '\0') {
    const void* found = std::memchr(first, kEndOfFileMark, block + size - first);
    mark = found == nullptr ? block + size : static_cast<const char*>(found);
  }
  if (mark != block + size) {
    size = static_cast<std::size_t>(mark - block);
    lastBlock_ = true;
  }
  fill_ = size;
  next_ = 0;
  nulAt_ = std::min(static_cast<std::size_t>(first - block), size);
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
