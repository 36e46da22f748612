// SPDX-License-Identifier: MIT
// For tests: the run-time error a call stops with.
#pragma once

#include <utility>

#include "textio/run_error.h"

namespace tallidex {

// The run-time error number (RunTimeFailure::number()) that `f` stops with,
// or 0 when it returns. Any other exception passes through.
template <typename F>
int errorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const RunTimeFailure& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace tallidex
