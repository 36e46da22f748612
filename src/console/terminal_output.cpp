// SPDX-License-Identifier: MIT
#include "console/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace tallidex {
namespace {

using Clock = std::chrono::steady_clock;

// Splits a duration into whole seconds and the nanoseconds left over: 1.5 s becomes {1,
// 500000000}. The duration must not be negative, as ppoll refuses a negative field.
timespec timespecOf(std::chrono::nanoseconds left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((left - seconds).count())};
}

}  // namespace

// Opening the terminal by name gives a new open file description, so its O_NONBLOCK is separate
// from that of `fd`. The caller closes the descriptor when `shared` is false.
TerminalWriter openTerminalWriter(int fd) {
  char name[256];
  if (::ttyname_r(fd, name, sizeof name) == 0) {
    // O_NOCTTY keeps this open from making the terminal the process's controlling terminal.
    const int own = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (own >= 0) {
      if (::isatty(own) != 0) return {own, false};
      ::close(own);
    }
  }
  return {fd, true};
}

long writeOnceWithoutBlocking(const TerminalWriter& writer, const char* bytes, std::size_t size) {
  int flags = -1;
  if (writer.shared) {
    flags = ::fcntl(writer.fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
      ::fcntl(writer.fd, F_SETFL, flags | O_NONBLOCK);
    } else {
      // Already non-blocking, or the flags could not be read: -1 means there is nothing to put
      // back after the write.
      flags = -1;
    }
  }
  const ssize_t written = ::write(writer.fd, bytes, size);
  // Callers choose what to do by errno, which the fcntl below may overwrite.
  const int writeErrno = errno;
  if (flags >= 0) ::fcntl(writer.fd, F_SETFL, flags);
  errno = writeErrno;
  return written;
}

std::size_t writeWithin(const TerminalWriter& writer, const char* bytes, std::size_t size,
                        int milliseconds) {
  // clock_gettime and poll, unlike the std::chrono clocks, are async-signal-safe.
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  std::size_t done = 0;
  while (done < size) {
    const long written = writeOnceWithoutBlocking(writer, bytes + done, size - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 2.1 s is 1000 -
    // 800 = 200.
    const long elapsed =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Tested only after a failed write, so even a limit of 0 makes one attempt. A negative limit
    // gives up here rather than waiting for ever.
    if (elapsed >= milliseconds) break;
    pollfd room{writer.fd, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(milliseconds - elapsed));
  }
  return done;
}

SendOutcome sendWithoutBlocking(const TerminalWriter& writer, std::string_view bytes,
                                const sigset_t& held, int waitMilliseconds,
                                const volatile sig_atomic_t* abandon) {
  // With -1 this lies in the past, but it is read only when there is a limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  sigset_t open;
  ::sigprocmask(SIG_BLOCK, &held, &open);
  SendOutcome outcome = SendOutcome::kSent;
  while (!bytes.empty()) {
    const long written = writeOnceWithoutBlocking(writer, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      outcome = SendOutcome::kGone;
      break;
    }
    timespec limit{};
    if (waitMilliseconds >= 0) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        outcome = SendOutcome::kTimedOut;
        break;
      }
      limit = timespecOf(left);
    }
    // The held signals come in during the wait (and only then).
    pollfd room{writer.fd, POLLOUT, 0};
    // ppoll swaps in the caller's mask and sleeps as one step, so a signal left pending by the
    // writes interrupts it rather than slipping in just before the sleep.
    const int ready = ::ppoll(&room, 1, waitMilliseconds >= 0 ? &limit : nullptr, &open);
    // A signal that leaves the flag at zero only leads to another write.
    if (ready < 0 && errno == EINTR && abandon != nullptr && *abandon != 0) {
      outcome = SendOutcome::kAbandoned;
      break;
    }
    if (ready > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (room.revents & POLLOUT) == 0) {
      outcome = SendOutcome::kGone;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &open, nullptr);
  return outcome;
}

}  // namespace tallidex
