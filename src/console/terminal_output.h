// SPDX-License-Identifier: MIT
// Bytes to a terminal that may stop reading them (an ssh session that no
// longer drains, a pseudo-terminal nobody reads).
//
// No write here ever sleeps in write(): the bytes go out as far as the
// terminal takes them, and the wait for room is a ppoll() during which the
// signals held off for the writes are let in, so a signal that ends the
// process is never kept waiting by a stalled terminal.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

namespace tallidex {

// A descriptor to write to the terminal on `fd` without blocking: a new open
// file description of the same terminal, in non-blocking mode, so that the
// description the shell shares is never changed. `shared` is set when no new
// one could be had and `fd` itself is returned: writes then switch
// non-blocking mode on for each write only.
struct TerminalWriter {
  int fd = -1;
  bool shared = false;
};
TerminalWriter openTerminalWriter(int fd);

// One write of at most `size` bytes that does not block: returns what
// write() returns (-1 with EAGAIN when the terminal has no room).
// Async-signal-safe.
long writeOnceWithoutBlocking(const TerminalWriter& writer, const char* bytes, std::size_t size);

// Writes as much of `bytes` as the terminal takes within `milliseconds`
// and returns how many that was. Async-signal-safe, and changes no signal
// mask: for the signal handlers, whose bytes must neither block nor be cut
// short by a terminal that is merely slow.
std::size_t writeWithin(const TerminalWriter& writer, const char* bytes, std::size_t size,
                        int milliseconds);

enum class SendOutcome {
  kSent,       // every byte was written
  kGone,       // the terminal failed or hung up
  kTimedOut,   // no room within the time allowed
  kAbandoned,  // `abandon` was set while waiting
};

// Writes all of `bytes` with the signals of `held` held off during each
// write. While the terminal has no room it waits, with those signals let in,
// for at most `waitMilliseconds` in all (-1: no limit). A signal that
// interrupts the wait ends it early when it has set `*abandon` (may be null).
SendOutcome sendWithoutBlocking(const TerminalWriter& writer, std::string_view bytes,
                                const sigset_t& held, int waitMilliseconds,
                                const volatile sig_atomic_t* abandon);

}  // namespace tallidex
