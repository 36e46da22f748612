// SPDX-License-Identifier: MIT
// A program run in a pseudo-terminal, for tests of what a user sees.
//
// PtySession starts a program with a new pseudo-terminal of a given size as
// its controlling terminal (and, unless redirected, as its standard input,
// output and error), pumps everything it writes into a VtermScreen, types
// bytes at it, resizes it, and reports how it ended. Every wait has a
// deadline; the destructor kills a program still running, by its pid.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vterm_screen.h"

namespace tallidex {

struct PtyOptions {
  // The program and its arguments; arguments[0] is the path that is run.
  std::vector<std::string> arguments;
  // The directory the program starts in; empty: the test's own.
  std::string workingDirectory;
  int rows = 25;
  int columns = 80;
  // "NAME=value" set, or "NAME" removed, over the test's environment (TERM
  // is xterm-256color and LANG C.UTF-8, with LC_ALL and LC_CTYPE removed,
  // unless set here).
  std::vector<std::string> environment;
  // A file to read standard input from, or to write standard output to,
  // instead of the terminal (standard output's file is created or truncated).
  std::string stdinPath;
  std::string stdoutPath;
  // A file to write standard error to instead of the terminal.
  std::string stderrPath;
  // Runs the program as a shell with job control runs a job: in a process
  // group of its own that is the terminal's foreground group, with a parent
  // in the terminal's session that waits for it (so that a stop signal
  // stops it) and then ends as it ended.
  bool asJob = false;
};

struct ExitStatus {
  bool signalled = false;
  int code = 0;    // the exit status when not signalled
  int signal = 0;  // the signal that ended it when signalled
};

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultDeadline{5000};

  // Starts the program; throws std::runtime_error when it cannot be started.
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads what the program wrote for up to `time` (returns early on nothing new
  // only when `time` has passed).
  void pump(std::chrono::milliseconds time);
  // Pumps until `condition` holds or the deadline passes; true when it held.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds deadline = kDefaultDeadline);
  // Pumps until some row shows `utf8`.
  bool waitForText(std::string_view utf8, std::chrono::milliseconds deadline = kDefaultDeadline);
  // Types `bytes` in one write, as a terminal sends one key.
  void send(std::string_view bytes);
  // Sets the terminal's size; the program gets SIGWINCH.
  void resize(int rows, int columns);
  // Sends `signal` to the program (the job, when run as one).
  void sendSignal(int signal);
  // Writes `bytes` to the terminal as output, as a shell prints on it.
  void print(std::string_view bytes);

  // Pumps until the program has ended and returns how; nullopt when it is
  // still running at the deadline.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds deadline = kDefaultDeadline);
  // The same, but without reading what the program writes: a terminal
  // nobody reads.
  std::optional<ExitStatus> waitForExitUnread(std::chrono::milliseconds deadline);
  // Pumps until the job (asJob) has stopped; false at the deadline.
  bool waitForStop(std::chrono::milliseconds deadline = kDefaultDeadline);

  const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote to the terminal so far.
  const std::string& output() const { return output_; }
  // The terminal's modes now (also after the program has ended) and before it started.
  termios modes() const;
  // Sets the terminal's modes, as a shell does when a job stops.
  void setModes(const termios& modes);
  const termios& initialModes() const { return initialModes_; }
  pid_t pid() const { return pid_; }

 private:
  void drain();
  bool reapExit();
  // The program's own pid: the job's when run as one (0 until it is known).
  pid_t programPid();

  VtermScreen screen_;
  std::string output_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool asJob_ = false;
  pid_t jobPid_ = 0;
  bool ended_ = false;
  std::optional<ExitStatus> exit_;
  termios initialModes_{};
};

// True when the two modes agree in the flags and characters a program changes
// for raw input.
bool sameModes(const termios& a, const termios& b);

}  // namespace tallidex
