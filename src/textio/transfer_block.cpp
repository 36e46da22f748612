// SPDX-License-Identifier: MIT
#include "textio/transfer_block.h"

#include <new>

namespace tallidex {

// Allocates and frees the file blocks as a pair: both name the same alignment, because memory from
// aligned new must go back through aligned delete.
static_assert(kTransferBlockSize % kTransferBlockAlignment == 0);

void FreeTransferBlock::operator()(char* block) const noexcept {
  ::operator delete (block, std::align_val_t{kTransferBlockAlignment});
}

TransferBlock newTransferBlock() {
  return TransferBlock(static_cast<char*>(
      ::operator new (kTransferBlockSize, std::align_val_t{kTransferBlockAlignment})));
}

}  // namespace tallidex
