// SPDX-License-Identifier: MIT
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// Runs a program on the slave side of a pseudo-terminal and acts as the terminal and its user on
// the master side. The constructor forks and starts the program; after that its output is
// collected only when a pumping or waiting call, or resize, reaches drain, which gives the same
// bytes to output_ and screen_. Waits for text, a stop or an exit poll their condition between
// drains. reapExit sets ended_ and exit_ once, and from then on no signal goes to the program,
// since a reaped pid can be reused.
extern char** environ;

namespace tallidex {
namespace {

// The longest single poll in pump and the pause between two checks of a condition, so a change
// that brings no output is still noticed after about 10 ms.
constexpr std::chrono::milliseconds kPumpStep{10};

// The parent sees this as exit status 127. _exit is used so that exit handlers and stdio buffers
// copied from the test process by fork do not run or flush a second time.
[[noreturn]] void failInChild(const char* what) {
  // Taken first, because the writes below may change errno.
  const char* reason = std::strerror(errno);
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, what, std::strlen(what));
  n = ::write(STDERR_FILENO, ": ", 2);
  n = ::write(STDERR_FILENO, reason, std::strlen(reason));
  n = ::write(STDERR_FILENO, "\r\n", 2);
  ::_exit(127);
}

// In the child, as asJob asks: the program runs in a child of its own, in a
// new process group made the terminal's foreground group before it starts;
// this process waits for it (a stop does not end the wait) and then ends
// as it ended.
void runAsJob(char* const* argv, char* const* envp) {
  // The pipe holds the job back until the parent has called tcsetpgrp and written "g". A program
  // started earlier could still be in a background group, where reading the terminal would stop it
  // with SIGTTIN.
  int ready[2];
  if (::pipe(ready) != 0) failInChild("pipe");
  const pid_t job = ::fork();
  if (job < 0) failInChild("fork");
  // Both sides call setpgid, so the group exists whichever process runs first.
  if (job == 0) {
    ::setpgid(0, 0);
    ::close(ready[1]);
    char go = 0;
    // Only an interrupted read is retried. End of file also lets the job go on, which is why it
    // closes its own copy of the write end first.
    while (::read(ready[0], &go, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    ::execve(argv[0], argv, envp);
    failInChild(argv[0]);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  ::close(ready[0]);
  [[maybe_unused]] const ssize_t n = ::write(ready[1], "g", 1);
  ::close(ready[1]);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // Dying by the same signal lets reapExit see the job's end as if it were the program's: a job
  // ended by signal 15 gives {true, 0, 15}. The default action is restored first, because an
  // ignored signal would not end this process.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Child only, since a failed open exits. An empty path leaves the terminal on `fd`; the mode 0644
// matters only when `flags` has O_CREAT.
void redirect(const std::string& path, int flags, int fd) {
  if (path.empty()) return;
  const int file = ::open(path.c_str(), flags, 0644);
  if (file < 0) failInChild(path.c_str());
  ::dup2(file, fd);
  ::close(file);
}

}  // namespace

PtySession::PtySession(const PtyOptions& options)
    : screen_(options.rows, options.columns), asJob_(options.asJob) {
  // Passed to openpty so that the program's first size query already agrees with screen_.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &initialModes_);

  // Everything the child needs is built before fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  // Drops each entry that starts with "NAME=" and adds the setting only if it has a '='. "LC_ALL"
  // thus removes "LC_ALL=C" and adds nothing. Comparing the '=' too keeps "LANG" from matching
  // "LANGUAGE=en".
  auto set = [&environment](const std::string& setting) {
    const std::string name = setting.substr(0, setting.find('='));
    std::erase_if(environment, [&name](const std::string& e) {
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (setting.find('=') != std::string::npos) environment.push_back(setting);
  };
  set("TERM=xterm-256color");
  set("LANG=C.UTF-8");
  set("LC_ALL");
  set("LC_CTYPE");
  // Applied last, so the caller's settings win over the four above.
  for (const std::string& setting : options.environment) set(setting);
  std::vector<char*> envp;
  // These pointers lead into the strings themselves, so `environment` must not change from here
  // on. The same holds for `arguments` and argv.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    // Needs the setsid before it: only a session leader without a controlling terminal can take
    // one.
    if (::ioctl(slave_, TIOCSCTTY, 0) != 0) failInChild("TIOCSCTTY");
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    ::close(slave_);
    ::close(master_);
    // Done after the dup2 calls, so each path replaces just its own stream, and before chdir, so
    // relative paths start from the test's directory and not from workingDirectory.
    redirect(options.stdinPath, O_RDONLY, STDIN_FILENO);
    redirect(options.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(options.stderrPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      failInChild(options.workingDirectory.c_str());
    }
    ::signal(SIGPIPE, SIG_DFL);
    // Does not return. An ignored signal stays ignored across execve, hence the SIGPIPE reset
    // before either way of starting.
    if (options.asJob) runAsJob(argv.data(), envp.data());
    ::execve(argv[0], argv.data(), envp.data());
    failInChild(argv[0]);
  }
  // The slave stays open here so that its modes can be read after the
  // program has ended (the master then never reads an end of file).
}

PtySession::~PtySession() {
  if (pid_ > 0 && !ended_) {
    // The job goes first: its pid may still have to be looked up through the leader, and killing
    // the leader alone would leave the job running in its own group.
    if (asJob_ && programPid() > 0) ::kill(jobPid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// Takes what is readable now and never waits for more: the zero-timeout poll before each read
// keeps read from blocking on a silent program.
void PtySession::drain() {
  char bytes[4096];
  for (;;) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) return;
    const ssize_t count = ::read(master_, bytes, sizeof bytes);
    if (count <= 0) return;
    output_.append(bytes, static_cast<std::size_t>(count));
    screen_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  }
}

// Drains at least once, even for a time of 0. With a silent program, 25 ms passes in polls of
// roughly 10, 10 and 5 ms; new output ends a poll early but not the call.
void PtySession::pump(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  for (;;) {
    drain();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    pollfd fd{master_, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min(left, kPumpStep).count()));
  }
}

// Draining before each check lets the condition see the latest output. The condition is tested
// before the clock, so even a deadline of 0 gets one check.
bool PtySession::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    drain();
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    pump(kPumpStep);
  }
}

bool PtySession::waitForText(std::string_view utf8, std::chrono::milliseconds deadline) {
  return waitUntil([&] { return screen_.contains(utf8); }, deadline);
}

void PtySession::send(std::string_view bytes) {
  // write may take only part of the bytes, so the rest is offered again. An interrupted write is
  // repeated; any other error drops what is left without a report.
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::resize(int rows, int columns) {
  // Output already waiting was written for the old size, so it is interpreted before the screen
  // changes. The screen is resized before the terminal, ready for what the program draws on
  // SIGWINCH.
  drain();
  screen_.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Looks the job up on demand and keeps the pid once found; 0 means the leader has not forked it
// yet, so callers test for > 0. For leader 4242, /proc/4242/task/4242/children holding "4243"
// gives 4243.
pid_t PtySession::programPid() {
  if (!asJob_) return pid_;
  if (jobPid_ == 0) {
    // The job is the leader's one child.
    const std::string children =
        "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
    if (FILE* file = std::fopen(children.c_str(), "r")) {
      int pid = 0;
      if (std::fscanf(file, "%d", &pid) == 1) jobPid_ = pid;
      std::fclose(file);
    }
  }
  return jobPid_;
}

void PtySession::sendSignal(int signal) {
  const pid_t program = programPid();
  if (program > 0 && !ended_) ::kill(program, signal);
}

// Goes in at the slave end, so it passes through the terminal's output processing and arrives in
// output_ and screen_ like the program's own output.
void PtySession::print(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(slave_, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// An exit status can be collected only once, so it is kept in exit_ and later calls just return
// true. WNOHANG makes waitpid return 0 while the process runs.
bool PtySession::reapExit() {
  int status = 0;
  if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    exit_ = WIFSIGNALED(status) ? ExitStatus{true, 0, WTERMSIG(status)}
                                : ExitStatus{false, WEXITSTATUS(status), 0};
  }
  return ended_;
}

std::optional<ExitStatus> PtySession::waitForExit(std::chrono::milliseconds deadline) {
  if (!waitUntil([&] { return reapExit(); }, deadline)) return std::nullopt;
  // The program may have written between the last drain and its end; this collects those bytes.
  pump(std::chrono::milliseconds(20));
  return exit_;
}

std::optional<ExitStatus> PtySession::waitForExitUnread(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!reapExit()) {
    if (Clock::now() >= end) return std::nullopt;
    // Sleeps instead of pumping, so output stays in the terminal's buffer and a program that fills
    // it remains blocked.
    std::this_thread::sleep_for(kPumpStep);
  }
  return exit_;
}

bool PtySession::waitForStop(std::chrono::milliseconds deadline) {
  return waitUntil(
      [&] {
        // The job is the leader's child, so its state is read from /proc.
        const pid_t job = programPid();
        if (job <= 0) return false;
        std::FILE* file = std::fopen(("/proc/" + std::to_string(job) + "/stat").c_str(), "r");
        if (file == nullptr) return false;
        char state = 0;
        // Skips the pid and the name in parentheses, then takes the state letter: "4243 (edit) T"
        // yields 'T', stopped by a signal.
        const bool read = std::fscanf(file, "%*d (%*[^)]) %c", &state) == 1;
        std::fclose(file);
        return read && state == 'T';
      },
      deadline);
}

termios PtySession::modes() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

void PtySession::setModes(const termios& modes) { ::tcsetattr(slave_, TCSANOW, &modes); }

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace tallidex
