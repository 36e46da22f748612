// SPDX-License-Identifier: MIT
#include "console/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace tallidex {
namespace {

// More than any pseudo-terminal buffers.
const std::string kFlood(1 << 20, 'x');

// Holds off nothing, so the signal mask stays as the test found it.
sigset_t noSignals() {
  sigset_t set;
  sigemptyset(&set);
  return set;
}

// Each test gets its own pseudo-terminal: the code under test writes to slave_, and master_ is the
// end that reads. While the test does not read master_, the terminal fills up and stalls.
class TerminalOutputTest : public ::testing::Test {
 protected:
  TerminalOutputTest() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
  }
  ~TerminalOutputTest() override {
    // A shared writer holds slave_ itself, which is closed below and must not be closed twice.
    if (writer_.fd >= 0 && !writer_.shared) ::close(writer_.fd);
    ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  // Everything the terminal has been sent so far.
  std::string readMaster() {
    std::string bytes;
    char chunk[4096];
    // 50 ms without new bytes counts as the end. Reading also frees room in the terminal for later
    // writes.
    for (pollfd fd{master_, POLLIN, 0}; ::poll(&fd, 1, 50) > 0; fd.revents = 0) {
      const ssize_t count = ::read(master_, chunk, sizeof chunk);
      if (count <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  int master_ = -1;
  int slave_ = -1;
  TerminalWriter writer_;
};

TEST_F(TerminalOutputTest, TheWriterIsADescriptionOfItsOwnAndTheSharedOneStaysBlocking) {
  writer_ = openTerminalWriter(slave_);
  EXPECT_FALSE(writer_.shared);
  EXPECT_NE(writer_.fd, slave_);
  EXPECT_NE(::fcntl(writer_.fd, F_GETFL) & O_NONBLOCK, 0);
  // O_NONBLOCK belongs to the open file description, so it would show here had the writer merely
  // duplicated slave_.
  EXPECT_EQ(::fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(sendWithoutBlocking(writer_, "hello", noSignals(), -1, nullptr), SendOutcome::kSent);
  // The text has no newline, which the terminal's default output processing would turn into CR LF.
  EXPECT_EQ(readMaster(), "hello");

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // A pipe has no terminal name, so the function falls back to the descriptor it was given.
  const TerminalWriter notATerminal = openTerminalWriter(pipeEnds[1]);
  EXPECT_TRUE(notATerminal.shared);
  EXPECT_EQ(notATerminal.fd, pipeEnds[1]);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// A terminal nobody reads: the write gives up at the time allowed, with
// either kind of writer, and leaves the shared description blocking.
TEST_F(TerminalOutputTest, ATerminalThatIsNeverReadTimesOutInsteadOfBlocking) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared description" : "own description");
    const TerminalWriter writer =
        shared ? TerminalWriter{slave_, true} : openTerminalWriter(slave_);
    EXPECT_EQ(sendWithoutBlocking(writer, kFlood, noSignals(), 100, nullptr),
              SendOutcome::kTimedOut);
    EXPECT_EQ(::fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
    if (!shared) ::close(writer.fd);
    // Empties the terminal, so that the second round also starts with writes that succeed.
    readMaster();
  }
}

// The signal handlers' write: what fits, then back within the time given.
TEST_F(TerminalOutputTest, WriteWithinTakesWhatFitsAndGivesUp) {
  writer_ = openTerminalWriter(slave_);
  const std::size_t written = writeWithin(writer_, kFlood.data(), kFlood.size(), 100);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, kFlood.size());
  // The count returned must match what really arrived; the read also makes the room that "ok"
  // needs.
  EXPECT_EQ(readMaster().size(), written);
  EXPECT_EQ(writeWithin(writer_, "ok", 2, 100), 2u);
  EXPECT_EQ(readMaster(), "ok");
}

TEST_F(TerminalOutputTest, ATerminalThatHungUpIsGone) {
  writer_ = openTerminalWriter(slave_);
  ::close(master_);
  // Puts a valid descriptor in master_ for the destructor, which closes it unconditionally.
  master_ = ::open("/dev/null", O_RDONLY);
  // There is no time limit, so the test ends only if the hangup is noticed.
  EXPECT_EQ(sendWithoutBlocking(writer_, kFlood, noSignals(), -1, nullptr), SendOutcome::kGone);
}

volatile std::sig_atomic_t gAbandon = 0;
void onAbandon(int) { gAbandon = 1; }

// The signal is held off during the writes and comes in during the wait for
// room, which it ends.
TEST_F(TerminalOutputTest, AHeldSignalComesInDuringTheWaitAndEndsIt) {
  writer_ = openTerminalWriter(slave_);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onAbandon;
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &action, &previous);
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR1);
  gAbandon = 0;
  // The signal must reach this very thread, whose mask and wait are being tested; one sent to the
  // whole process could be taken by another thread.
  const pthread_t self = ::pthread_self();
  std::thread signaller([self] {
    // Gives the flood time to fill the terminal. A signal that came sooner would stay pending
    // until the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(self, SIGUSR1);
  });
  const SendOutcome outcome = sendWithoutBlocking(writer_, kFlood, held, -1, &gAbandon);
  // Joined before the old action is put back: SIGUSR1's default action would end the process if
  // the signal came later.
  signaller.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(outcome, SendOutcome::kAbandoned);
  EXPECT_EQ(gAbandon, 1);
}

}  // namespace
}  // namespace tallidex
