// SPDX-License-Identifier: MIT
// The signals that end the process, for every console that owns the
// process's ending: the console gives back what it holds, the registered
// action runs, and the process ends by the same signal.
#pragma once

#include <signal.h>

#include <array>

namespace tallidex {

inline constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The ending signals as a set, for holding them off.
inline sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace tallidex
