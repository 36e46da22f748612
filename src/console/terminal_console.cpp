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
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kBell = '\a';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDefaultColours = "\x1B[0m";
constexpr std::string_view kControllingTerminal = "/dev/tty";
constexpr std::size_t kReadChunk = 256;
// How long a poll that finds no key waits for one before it gives up.
constexpr int kIdlePollMilliseconds = 10;

// Signals that end the process: the terminal is restored and the registered
// action runs before the process ends by the same signal.
constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Faults: the terminal is restored before the process ends by the signal.
constexpr std::array<int, 5> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// After the ending signals and the faults in savedActions_.
constexpr std::size_t kResizeSlot = 9;
constexpr std::size_t kPipeSlot = 10;

// What the signal handlers need of the one open console. Signal handlers
// cannot reach an object, so this is the one piece of process-wide state;
// every field is written by the console before the handlers can run.
struct SignalView {
  volatile std::sig_atomic_t active = 0;  // the terminal is ours and not yet restored
  volatile std::sig_atomic_t drawFd = -1;
  volatile std::sig_atomic_t drew = 0;       // the cursor is hidden and autowrap off
  volatile std::sig_atomic_t cursorRow = 0;  // 0: leave the cursor where it is
  volatile std::sig_atomic_t cursorColumn = 0;
  volatile std::sig_atomic_t modesFd = -1;
  volatile std::sig_atomic_t modesChanged = 0;
  volatile std::sig_atomic_t resized = 0;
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

// Async-signal-safe: digits by hand, one write(), tcsetattr().
void appendDigits(char* out, std::size_t& at, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 11);
  while (count > 0) out[at++] = digits[--count];
}

void restoreFromSignal() {
  if (signalView.active == 0) return;
  signalView.active = 0;
  if (signalView.drew != 0) {
    char bytes[64];
    std::size_t at = 0;
    for (const char c : std::string_view("\x1B[0m\x1B[?7h\x1B[?25h")) bytes[at++] = c;
    if (signalView.cursorRow > 0) {
      bytes[at++] = '\x1B';
      bytes[at++] = '[';
      appendDigits(bytes, at, signalView.cursorRow);
      bytes[at++] = ';';
      appendDigits(bytes, at, signalView.cursorColumn);
      bytes[at++] = 'H';
    }
    [[maybe_unused]] const ssize_t written = ::write(signalView.drawFd, bytes, at);
  }
  if (signalView.modesChanged != 0) {
    ::tcsetattr(signalView.modesFd, TCSAFLUSH, &signalView.savedModes);
  }
}

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  restoreFromSignal();
  if (isEndingSignal(signal)) {
    if (void (*action)(void*) = signalView.action.load()) action(signalView.context.load());
  }
  // The handler was installed with SA_RESETHAND: raised again, the signal
  // ends the process the default way, so its status still shows it.
  ::raise(signal);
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

// Keys as typed, nothing echoed, no signal keys (Ctrl-C is the key 3), no
// flow control (Ctrl-S and Ctrl-Q are keys), CR kept as 13, 8-bit bytes.
// Output processing stays: the plain report still gets its CR LF.
termios rawModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | ISTRIP | INPCK);
  modes.c_cflag |= CS8;
  // A read returns as soon as one byte is there; poll() does all the timing.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// For a drawing terminal whose keys are not read: nothing typed on it is
// echoed over the screen, and no key stops the program.
termios quietModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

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

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

std::unique_ptr<Console> Console::open() {
  if (openConsole != nullptr) throw std::logic_error("the console is already open");
  return std::make_unique<TerminalConsole>();
}

TerminalConsole::TerminalConsole() {
  openConsole = this;
  if (::isatty(STDOUT_FILENO) != 0) {
    drawFd_ = STDOUT_FILENO;
  } else {
    drawFd_ = ::open(kControllingTerminal.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsDrawFd_ = drawFd_ >= 0;
  }
  drawing_ = drawFd_ >= 0;
  keysFromTerminal_ = ::isatty(STDIN_FILENO) != 0;
  modesFd_ = keysFromTerminal_ ? STDIN_FILENO : drawFd_;
  if (modesFd_ >= 0 && ::tcgetattr(modesFd_, &savedModes_) == 0) {
    const termios modes = keysFromTerminal_ ? rawModes(savedModes_) : quietModes(savedModes_);
    // TCSANOW keeps the keys typed before the start; they are read as keys.
    modesChanged_ = ::tcsetattr(modesFd_, TCSANOW, &modes) == 0;
  }
  if (drawing_) readTerminalSize();
  displayCode_ = classifyThisTerminal();

  signalView.drawFd = drawFd_;
  signalView.drew = 0;
  signalView.cursorRow = 0;
  signalView.cursorColumn = 0;
  signalView.modesFd = modesFd_;
  signalView.savedModes = savedModes_;
  signalView.modesChanged = modesChanged_ ? 1 : 0;
  signalView.resized = 0;
  signalView.active = 1;
  installSignalHandlers();

  static const bool atExitRegistered = std::atexit(restoreAtExit) == 0;
  (void)atExitRegistered;
  previousTerminate = std::set_terminate(restoreOnTerminate);
}

TerminalConsole::~TerminalConsole() {
  restore();
  std::set_terminate(previousTerminate);
  if (ownsDrawFd_) ::close(drawFd_);
  openConsole = nullptr;
}

void TerminalConsole::installSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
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

void TerminalConsole::sendToTerminal(std::string_view bytes) {
  if (!drawing_ || bytes.empty()) return;
  const sigset_t ending = endingSignalSet();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  if (!writeAll(drawFd_, bytes)) drawing_ = false;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalConsole::show(const TextScreen& screen) {
  if (!drawing_ || plainText_ || restored_) return;
  if (signalView.resized != 0) {
    signalView.resized = 0;
    readTerminalSize();
  }
  const std::string bytes = renderer_.draw(screen, rows_, columns_);
  if (!bytes.empty()) {
    signalView.drew = 1;
    signalView.cursorRow = 0;
    sendToTerminal(bytes);
  }
  // The cursor can move without a cell changing; a signal's restore puts
  // the terminal's cursor where the model's is now.
  signalView.cursorColumn = screen.cursorColumn();
  signalView.cursorRow = screen.cursorRow();
}

void TerminalConsole::redrawIfResized() {
  if (signalView.resized != 0) show(screen_);
}

void TerminalConsole::leaveScreenForPlainText() {
  if (plainText_) return;
  show(screen_);
  plainText_ = true;
  if (drawFd_ != STDOUT_FILENO || !renderer_.started()) return;
  // The plain text starts at the model's cursor, in the terminal's own colours.
  std::string place(kDefaultColours);
  place += "\x1B[" + std::to_string(screen_.cursorRow()) + ';' +
           std::to_string(screen_.cursorColumn()) + 'H';
  sendToTerminal(place);
  // After plain text the cursor stays where that text left it.
  signalView.cursorRow = 0;
}

void TerminalConsole::writeReport(std::string_view bytes) {
  if (drawFd_ == STDOUT_FILENO) leaveScreenForPlainText();
  const sigset_t ending = endingSignalSet();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  writeAll(STDOUT_FILENO, bytes);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalConsole::promptForKey() {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0 || restored_) return;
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
  if (drawing_ && renderer_.started()) {
    show(screen_);
    const bool atModelCursor = !plainText_;
    signalView.active = 0;
    sendToTerminal(atModelCursor ? finishSequence(screen_.cursorRow(), screen_.cursorColumn())
                                 : finishSequence(0, 0));
  }
  signalView.active = 0;
  restored_ = true;
  if (modesChanged_) ::tcsetattr(modesFd_, TCSAFLUSH, &savedModes_);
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
    redrawIfResized();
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
      redrawIfResized();
      continue;
    }
    if (count <= 0) endProgram(kExitStopped);
    streamKeys_.assign(bytes, static_cast<std::size_t>(count));
    streamNext_ = 0;
  }
  return std::string(1, streamKeys_[streamNext_++]);
}

}  // namespace tallidex
