// SPDX-License-Identifier: MIT
#include "console/silent_console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "console/colour_scheme.h"
#include "console/ending_signals.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// A signal handler cannot reach an object: the registered action lives here.
std::atomic<void (*)(void*)> signalAction{nullptr};
std::atomic<void*> signalContext{nullptr};

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  if (void (*action)(void*) = signalAction.load()) action(signalContext.load());
  // Installed with SA_RESETHAND: raised again, the signal ends the process
  // the default way, so its status still shows it.
  ::raise(signal);
  // Reached even though the signal was raised: a signal is blocked while its own handler runs, so
  // the raised one takes effect on return.
  errno = savedErrno;
}

}  // namespace

SilentConsole::SilentConsole() = default;

SilentConsole::~SilentConsole() { restore(); }

void SilentConsole::writeReport(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Any failure but an interrupted call drops the rest of the report without notice.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The flag makes a second call do nothing, as when the destructor follows an explicit restore.
void SilentConsole::restore() {
  if (!handlersInstalled_) return;
  handlersInstalled_ = false;
  std::size_t slot = 0;
  for (const int s : kEndingSignals) ::sigaction(s, &savedActions_[slot++], nullptr);
  // Cleared last, so that a signal arriving during the loop still finds its action.
  signalAction.store(nullptr);
}

int SilentConsole::VIDTYPE() const { return kMonochromeDisplay; }

void SilentConsole::onTerminationSignal(void (*action)(void*), void* context) {
  // With the action empty while the context changes, a signal in between cannot run the old action
  // on the new context.
  signalAction.store(nullptr);
  signalContext.store(context);
  signalAction.store(action);
  // Installing twice would save this console's own handler as the one to put back.
  if (handlersInstalled_ || action == nullptr) return;
  struct sigaction handler {};
  sigemptyset(&handler.sa_mask);
  handler.sa_handler = onEndingSignal;
  handler.sa_flags = SA_RESETHAND;
  std::size_t slot = 0;
  for (const int s : kEndingSignals) ::sigaction(s, &handler, &savedActions_[slot++]);
  handlersInstalled_ = true;
}

// Even a poll ends the run: no key can ever come, so a loop polling for one would not finish.
std::string SilentConsole::pollKey() { endProgram(kExitStopped); }

std::string SilentConsole::nextKey() { endProgram(kExitStopped); }

double SilentConsole::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tallidex
