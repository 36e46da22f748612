// SPDX-License-Identifier: MIT
// The program's 40-slot tables, numbered from 1.
//
// Every access checks its index: a slot outside 1 to 40 stops the program
// with run-time error 9.
#pragma once

#include <array>

#include "textio/run_error.h"

namespace tallidex {

inline constexpr int kMaxAreas = 40;

template <typename T>
class SlotTable {
 public:
  T& operator[](int slot) { return slots_[checked(slot)]; }
  const T& operator[](int slot) const { return slots_[checked(slot)]; }

 private:
  static int checked(int slot) {
    if (slot < 1 || slot > kMaxAreas) stopWithError(RunError::kBadIndex);
    return slot - 1;
  }
  std::array<T, kMaxAreas> slots_{};
};

}  // namespace tallidex
