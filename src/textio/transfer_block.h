// SPDX-License-Identifier: MIT
// The blocks through which files are read and written.
#pragma once

#include <cstddef>
#include <memory>

namespace tallidex {

// Each channel moves its data through one block of this size: reading
// fetches up to a block at a time, writing collects a block before it goes
// to the file. No behaviour depends on the size.
inline constexpr std::size_t kTransferBlockSize = 64 * 1024;

// Blocks begin on a page boundary. The kernel's copy into a block that
// begins a few bytes past a cache line runs several times slower, and the
// scan of a list in the page cache is mostly that copy.
inline constexpr std::size_t kTransferBlockAlignment = 4096;

struct FreeTransferBlock {
  void operator()(char* block) const noexcept;
};
using TransferBlock = std::unique_ptr<char[], FreeTransferBlock>;

// A block of kTransferBlockSize bytes on a kTransferBlockAlignment boundary.
// Its bytes are not set: every reader and writer knows how far it has filled
// it. Throws std::bad_alloc when there is no memory.
TransferBlock newTransferBlock();

}  // namespace tallidex
