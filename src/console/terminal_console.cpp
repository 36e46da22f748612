// SPDX-License-Identifier: MIT
#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

#include "console/colour_scheme.h"
#include "console/cursor_addressing.h"
#include "console/ending_signals.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kBell = '\a';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kControllingTerminal = "/dev/tty";
// Plain text on the terminal: in the terminal's own colours, wrapping at its margin.
constexpr std::string_view kPlainTextModes = "\x1B[0m\x1B[?7h";
constexpr std::size_t kReadChunk = 256;
// How long a poll that finds no key waits for one before it gives up.
constexpr int kIdlePollMilliseconds = 10;
// How long giving the terminal back waits for a terminal that takes no
// bytes: at the end of the program, and in a signal handler (the ending
// signals must end the program within a second).
constexpr int kGiveBackWaitMilliseconds = 500;
constexpr int kGiveBackFromSignalMilliseconds = 200;

// Faults: the terminal is given back before the process ends by the signal.
constexpr std::array<int, 5> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// After the ending signals and the faults in savedActions_.
constexpr std::size_t kResizeSlot = 9;
constexpr std::size_t kPipeSlot = 10;
constexpr std::size_t kSuspendSlot = 11;
constexpr std::size_t kContinueSlot = 12;

// What the signal handlers need of the one open console. Signal handlers
// cannot reach an object, so this is the one piece of process-wide state;
// every field is written by the console before the handlers can run.
struct SignalView {
  volatile std::sig_atomic_t active = 0;  // the terminal is ours and not yet given back
  volatile std::sig_atomic_t writeFd = -1;
  volatile std::sig_atomic_t writeShared = 0;  // see TerminalWriter::shared
  volatile std::sig_atomic_t drew = 0;         // the cursor is hidden and autowrap off
  // Where the cursor goes when the terminal is given back: row * 2, plus 1
  // when a line end follows (FreshLine); 0 leaves it where plain text left it.
  volatile std::sig_atomic_t freshLine = 0;
  volatile std::sig_atomic_t plainMidLine = 0;  // plain text ended inside a line
  volatile std::sig_atomic_t modesFd = -1;
  volatile std::sig_atomic_t modesChanged = 0;
  volatile std::sig_atomic_t keysFromTerminal = 0;
  volatile std::sig_atomic_t resized = 0;
  // Taken back after a stop: what the terminal showed is gone.
  volatile std::sig_atomic_t retaken = 0;
  volatile std::sig_atomic_t handlesContinue = 0;  // SIGCONT has our handler
  // The modes to give back; read afresh when the program is continued.
  termios savedModes{};
  std::atomic<void (*)(void*)> action{nullptr};
  std::atomic<void*> context{nullptr};
};
SignalView signalView;
TerminalConsole* openConsole = nullptr;
std::terminate_handler previousTerminate = nullptr;

bool isEndingSignal(int signal) {
  for (const int s : kEndingSignals) {
    if (s == signal) return true;
  }
  return false;
}

// Keys as typed, nothing echoed, no flow control (Ctrl-S and Ctrl-Q are
// keys), CR kept as 13, 8-bit bytes. The signal keys keep their meaning
// (Ctrl-C, Ctrl-\ and Ctrl-Z reach the program as signals). Output
// processing stays: the plain report still gets its CR LF.
termios rawModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  modes.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | ISTRIP | INPCK);
  modes.c_cflag |= CS8;
  // A read returns as soon as one byte is there; poll() does all the timing.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// For a drawing terminal whose keys are not read: nothing typed on it is
// echoed over the screen; the signal keys still work.
termios quietModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// The signals held off while bytes are written to the terminal.
sigset_t heldSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTSTP);
  return set;
}

// The place to leave the cursor, from the signal view.
int freshRow() { return signalView.freshLine / 2; }
bool lineEndDue() { return signalView.freshLine % 2 != 0 || signalView.plainMidLine != 0; }

// Async-signal-safe: the bytes as far as the terminal takes them within a
// short while (a terminal nobody reads is left as it is) and tcsetattr();
// `dropKeys` discards keys not yet read, so that the shell does not run them.
void giveBackFromSignal(bool dropKeys) {
  char bytes[kGiveBackBytesMax];
  const std::size_t count = giveBackBytes(bytes, signalView.drew != 0, freshRow(), lineEndDue());
  if (count > 0 && signalView.writeFd >= 0) {
    const TerminalWriter writer{signalView.writeFd, signalView.writeShared != 0};
    writeWithin(writer, bytes, count, kGiveBackFromSignalMilliseconds);
  }
  if (signalView.freshLine == 0) signalView.plainMidLine = 0;
  if (signalView.modesChanged != 0) {
    if (dropKeys) ::tcflush(signalView.modesFd, TCIFLUSH);
    ::tcsetattr(signalView.modesFd, TCSANOW, &signalView.savedModes);
  }
}

// The modes the program runs the terminal in, from the modes to give back.
termios enteredModes(const termios& saved) {
  return signalView.keysFromTerminal != 0 ? rawModes(saved) : quietModes(saved);
}

// True when two modes agree in what enteredModes changes.
bool sameEnteredModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Async-signal-safe. The user may have changed the terminal's modes while
// the program was stopped: they are the ones to give back at the end. After
// a stop from outside (SIGSTOP), which gave nothing back, the shell has put
// its own modes on the terminal; those are kept unless they are still ours.
void takeBackFromSignal() {
  if (signalView.modesChanged != 0) {
    termios now{};
    if (::tcgetattr(signalView.modesFd, &now) == 0 &&
        !sameEnteredModes(now, enteredModes(signalView.savedModes))) {
      signalView.savedModes = now;
    }
    const termios entered = enteredModes(signalView.savedModes);
    ::tcsetattr(signalView.modesFd, TCSANOW, &entered);
  }
  // The main loop repaints the whole screen (the model is intact).
  signalView.resized = 1;
  signalView.retaken = 1;
}

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  if (signalView.active != 0) {
    signalView.active = 0;
    giveBackFromSignal(true);
  }
  if (isEndingSignal(signal)) {
    if (void (*action)(void*) = signalView.action.load()) action(signalView.context.load());
  }
  // The handler was installed with SA_RESETHAND: raised again, the signal
  // ends the process the default way, so its status still shows it.
  ::raise(signal);
  errno = savedErrno;
}

// Stops the process the default way; returns once it is continued.
void stopUntilContinued() {
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  sigset_t inHandler;
  // Pending while this handler runs; let in, it stops the process right here.
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &suspend, &inHandler);
  ::sigprocmask(SIG_SETMASK, &inHandler, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

void onSuspend(int) {
  const int savedErrno = errno;
  const bool ours = signalView.active != 0;
  if (ours) giveBackFromSignal(false);
  stopUntilContinued();
  // The continue's own handler, held off until this one returns, takes the
  // terminal back.
  if (ours && signalView.active != 0 && signalView.handlesContinue == 0) takeBackFromSignal();
  errno = savedErrno;
}

// Whoever stopped the process (Ctrl-Z, or SIGSTOP from outside, which no
// handler sees), the continue takes the terminal's modes again and has the
// screen repainted.
void onContinue(int) {
  const int savedErrno = errno;
  if (signalView.active != 0) takeBackFromSignal();
  errno = savedErrno;
}

void onResize(int) { signalView.resized = 1; }

void restoreAtExit() {
  if (openConsole != nullptr) openConsole->restore();
}

void restoreOnTerminate() {
  if (openConsole != nullptr) openConsole->restore();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// For standard output that is not the terminal: a file or a pipe.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::unique_ptr<Console> Console::open() {
  if (openConsole != nullptr) throw std::logic_error("the console is already open");
  return std::make_unique<TerminalConsole>();
}

TerminalConsole::TerminalConsole() : renderer_(glyphSetOfThisLocale(), !noColourAsked()) {
  openConsole = this;
  if (::isatty(STDOUT_FILENO) != 0) {
    drawFd_ = STDOUT_FILENO;
  } else {
    drawFd_ = ::open(kControllingTerminal.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsDrawFd_ = drawFd_ >= 0;
  }
  if (drawFd_ >= 0 && !thisTerminalAddressesCursor()) {
    // Such a terminal cannot show the screen: it gets nothing at all, and
    // the console runs as it does without a terminal.
    lacksCursorAddressing_ = true;
    if (ownsDrawFd_) ::close(drawFd_);
    drawFd_ = -1;
    ownsDrawFd_ = false;
  }
  drawing_ = drawFd_ >= 0;
  if (drawing_) writer_ = openTerminalWriter(drawFd_);
  keysFromTerminal_ = !lacksCursorAddressing_ && ::isatty(STDIN_FILENO) != 0;
  modesFd_ = keysFromTerminal_ ? STDIN_FILENO : drawFd_;
  if (modesFd_ >= 0 && ::tcgetattr(modesFd_, &signalView.savedModes) == 0) {
    const termios modes =
        keysFromTerminal_ ? rawModes(signalView.savedModes) : quietModes(signalView.savedModes);
    // TCSANOW keeps the keys typed before the start; they are read as keys.
    modesChanged_ = ::tcsetattr(modesFd_, TCSANOW, &modes) == 0;
  }
  if (drawing_) readTerminalSize();
  displayCode_ = classifyThisTerminal();

  signalView.writeFd = drawing_ ? writer_.fd : -1;
  signalView.writeShared = writer_.shared ? 1 : 0;
  signalView.drew = 0;
  signalView.freshLine = 0;
  signalView.plainMidLine = 0;
  signalView.modesFd = modesFd_;
  signalView.modesChanged = modesChanged_ ? 1 : 0;
  signalView.keysFromTerminal = keysFromTerminal_ ? 1 : 0;
  signalView.resized = 0;
  signalView.retaken = 0;
  signalView.active = 1;
  installSignalHandlers();

  static const bool atExitRegistered = std::atexit(restoreAtExit) == 0;
  (void)atExitRegistered;
  previousTerminate = std::set_terminate(restoreOnTerminate);
}

TerminalConsole::~TerminalConsole() {
  restore();
  std::set_terminate(previousTerminate);
  if (writer_.fd >= 0 && !writer_.shared) ::close(writer_.fd);
  if (ownsDrawFd_) ::close(drawFd_);
  openConsole = nullptr;
}

void TerminalConsole::installSignalHandlers() {
  const sigset_t held = heldSignalSet();
  struct sigaction action {};
  action.sa_mask = held;
  action.sa_handler = onEndingSignal;
  action.sa_flags = SA_RESETHAND;
  std::size_t slot = 0;
  for (const int s : kEndingSignals) ::sigaction(s, &action, &savedActions_[slot++]);
  for (const int s : kFaultSignals) ::sigaction(s, &action, &savedActions_[slot++]);

  // No SA_RESTART: a key wait returns so that the screen is drawn again.
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = onResize;
  ::sigaction(SIGWINCH, &resize, &savedActions_[kResizeSlot]);

  // A terminal that has gone must not end the program before it closes its files.
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &savedActions_[kPipeSlot]);

  // Ctrl-Z gives the terminal back before the stop; a stop signal that the
  // shell had ignored stays ignored. No SA_RESTART, as for the resize.
  ::sigaction(SIGTSTP, nullptr, &savedActions_[kSuspendSlot]);
  if ((drawing_ || modesChanged_) && savedActions_[kSuspendSlot].sa_handler != SIG_IGN) {
    struct sigaction suspend {};
    sigemptyset(&suspend.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&suspend.sa_mask, s);
    sigaddset(&suspend.sa_mask, SIGCONT);  // its handler runs once this one is done
    suspend.sa_handler = onSuspend;
    ::sigaction(SIGTSTP, &suspend, nullptr);
    handlesSuspend_ = true;
  }
  // The continue, after any stop; no SA_RESTART, so that a key wait returns
  // and the screen is repainted.
  if (drawing_ || modesChanged_) {
    struct sigaction resume {};
    sigemptyset(&resume.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&resume.sa_mask, s);
    resume.sa_handler = onContinue;
    ::sigaction(SIGCONT, &resume, &savedActions_[kContinueSlot]);
    signalView.handlesContinue = 1;
    handlesContinue_ = true;
  }
  handlersInstalled_ = true;
}

void TerminalConsole::restoreSignalHandlers() {
  if (!handlersInstalled_) return;
  handlersInstalled_ = false;
  std::size_t slot = 0;
  for (const int s : kEndingSignals) ::sigaction(s, &savedActions_[slot++], nullptr);
  for (const int s : kFaultSignals) ::sigaction(s, &savedActions_[slot++], nullptr);
  ::sigaction(SIGWINCH, &savedActions_[kResizeSlot], nullptr);
  ::sigaction(SIGPIPE, &savedActions_[kPipeSlot], nullptr);
  if (handlesSuspend_) ::sigaction(SIGTSTP, &savedActions_[kSuspendSlot], nullptr);
  handlesSuspend_ = false;
  if (handlesContinue_) ::sigaction(SIGCONT, &savedActions_[kContinueSlot], nullptr);
  handlesContinue_ = false;
  signalView.handlesContinue = 0;
}

void TerminalConsole::onTerminationSignal(void (*action)(void*), void* context) {
  signalView.action.store(nullptr);
  signalView.context.store(context);
  signalView.action.store(action);
}

void TerminalConsole::readTerminalSize() {
  winsize size{};
  if (::ioctl(drawFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

std::optional<Console::TerminalSize> TerminalConsole::terminalSize() {
  if (!drawing_) return std::nullopt;
  readTerminalSize();
  return TerminalSize{rows_, columns_};
}

void TerminalConsole::sendToTerminal(std::string_view bytes, int waitMilliseconds, bool frame) {
  if (!drawing_ || bytes.empty()) return;
  switch (sendWithoutBlocking(writer_, bytes, heldSignalSet(), waitMilliseconds,
                              frame ? &signalView.retaken : nullptr)) {
    case SendOutcome::kSent:
    case SendOutcome::kAbandoned:
      return;
    case SendOutcome::kGone:
    case SendOutcome::kTimedOut:
      drawing_ = false;
      return;
  }
}

void TerminalConsole::show(const TextScreen& screen) {
  if (!drawing_ || plainText_ || restored_) return;
  do {
    if (signalView.retaken != 0) {
      signalView.retaken = 0;
      renderer_.restart();
    }
    if (signalView.resized != 0) {
      signalView.resized = 0;
      readTerminalSize();
    }
    const std::string bytes = renderer_.draw(screen, rows_, columns_);
    if (!bytes.empty()) {
      signalView.drew = 1;
      sendToTerminal(bytes, -1, true);
    }
  } while (drawing_ && signalView.retaken != 0);
  // A signal's give-back leaves the cursor below what is on the screen now.
  const FreshLine fresh = freshLineBelow(screen, rows_, columns_);
  signalView.freshLine = fresh.row * 2 + (fresh.lineEnd ? 1 : 0);
}

void TerminalConsole::redrawIfNeeded() {
  if (signalView.resized != 0 || signalView.retaken != 0) show(screen_);
}

void TerminalConsole::leaveScreenForPlainText() {
  if (plainText_) return;
  show(screen_);
  plainText_ = true;
  // From here the cursor stays where the plain text leaves it, and a line
  // end follows when that is inside a line.
  signalView.plainMidLine = screen_.cursorColumn() > 1 ? 1 : 0;
  signalView.freshLine = 0;
  if (!renderer_.started()) return;
  // The plain text starts at the model's cursor.
  std::string place(kPlainTextModes);
  place += "\x1B[" + std::to_string(screen_.cursorRow()) + ';' +
           std::to_string(screen_.cursorColumn()) + 'H';
  sendToTerminal(place);
}

void TerminalConsole::sendPlainText(std::string_view bytes) {
  if (bytes.empty()) return;
  sendToTerminal(bytes);
  signalView.plainMidLine = bytes.back() != '\n' ? 1 : 0;
}

void TerminalConsole::writeReport(std::string_view bytes) {
  if (drawing_ && drawFd_ == STDOUT_FILENO) {
    leaveScreenForPlainText();
    sendPlainText(bytes);
    return;
  }
  writeAll(STDOUT_FILENO, bytes);
}

void TerminalConsole::promptForKey() {
  if (!keysFromTerminal_ || drawFd_ != STDOUT_FILENO || restored_) return;
  writeReport(std::string(kLineEnd) + std::string(kPromptText));
  sleepUntil(now() + kPromptPauseSeconds);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.clear();
  nextKey();
  writeReport(kLineEnd);
}

void TerminalConsole::restore() {
  if (restored_) return;
  screen_.stopTone();
  if (drawing_) {
    show(screen_);
    char bytes[kGiveBackBytesMax];
    const std::size_t count = giveBackBytes(bytes, signalView.drew != 0, freshRow(), lineEndDue());
    // A signal meanwhile still finds the terminal to give back.
    sendToTerminal(std::string_view(bytes, count), kGiveBackWaitMilliseconds);
  }
  // The modes come back with the signals held off, so that a signal either
  // finds the terminal still to give back or nothing left to do.
  const sigset_t held = heldSignalSet();
  sigset_t open;
  ::sigprocmask(SIG_BLOCK, &held, &open);
  signalView.active = 0;
  restored_ = true;
  if (modesChanged_) {
    ::tcflush(modesFd_, TCIFLUSH);
    ::tcsetattr(modesFd_, TCSANOW, &signalView.savedModes);
  }
  ::sigprocmask(SIG_SETMASK, &open, nullptr);
  restoreSignalHandlers();
}

void TerminalConsole::startTone(int, double) {
  // The terminal's bell has no pitch and no length of its own.
  sendToTerminal(std::string_view(&kBell, 1));
}

double TerminalConsole::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TerminalConsole::sleepUntil(double time) {
  for (double left = time - now(); left > 0; left = time - now()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
}

std::string TerminalConsole::readKey(bool wait) {
  show(screen_);
  return keysFromTerminal_ ? readTerminalKey(wait) : readStreamKey();
}

std::string TerminalConsole::readTerminalKey(bool wait) {
  awaitTerminalBytes(0);
  bool idled = false;
  for (;;) {
    const DecodeStep step = decoder_.next(now());
    switch (step.kind) {
      case DecodeStep::Kind::kKey:
        return step.key;
      case DecodeStep::Kind::kPending: {
        const double left = step.until - now();
        awaitTerminalBytes(left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0);
        break;
      }
      case DecodeStep::Kind::kNone:
        if (!wait) {
          // A poll that finds nothing gives the typist a moment first, so a
          // loop of polls waiting for a key does not spin the processor.
          if (idled) return "";
          idled = true;
          awaitTerminalBytes(kIdlePollMilliseconds);
          break;
        }
        awaitTerminalBytes(-1);
        break;
    }
  }
}

void TerminalConsole::awaitTerminalBytes(int milliseconds) {
  pollfd keys{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&keys, 1, milliseconds);
  if (ready < 0) {
    if (errno != EINTR) endProgram(kExitStopped);
    redrawIfNeeded();
    return;
  }
  if (ready == 0) return;
  if ((keys.revents & POLLIN) == 0) endProgram(kExitStopped);
  char bytes[kReadChunk];
  ssize_t count = 0;
  do {
    count = ::read(STDIN_FILENO, bytes, sizeof bytes);
  } while (count < 0 && errno == EINTR);
  if (count < 0 && errno == EAGAIN) return;
  // End of input or a terminal that hung up.
  if (count <= 0) endProgram(kExitStopped);
  decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), now());
}

std::string TerminalConsole::readStreamKey() {
  while (streamNext_ == streamKeys_.size()) {
    char bytes[kReadChunk];
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) {
      redrawIfNeeded();
      continue;
    }
    if (count <= 0) endProgram(kExitStopped);
    streamKeys_.assign(bytes, static_cast<std::size_t>(count));
    streamNext_ = 0;
  }
  return std::string(1, streamKeys_[streamNext_++]);
}

}  // namespace tallidex
