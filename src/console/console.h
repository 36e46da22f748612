// SPDX-License-Identifier: MIT
// The process's console: the one TextScreen and what shows it.
//
// Console::open() picks where to draw: standard output when it is a terminal,
// else the controlling terminal, else nowhere (an unattended run, where the
// model still runs). It owns the terminal's modes for the life of the process
// and gives them back at every end, signals from other processes included.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "console/text_screen.h"

namespace tallidex {

class Console {
 public:
  virtual ~Console() = default;

  // The real console of this process. Only one may exist at a time.
  static std::unique_ptr<Console> open();

  virtual TextScreen& screen() = 0;
  // Writes the failure report, plain bytes, to standard output; on the
  // terminal it appears at the model's cursor.
  virtual void writeReport(std::string_view bytes) = 0;
  // Closing step: after a run-time error, when standard input and output
  // are both the terminal, "Hit any key to return to system", a short pause,
  // typed-ahead keys dropped, one key awaited. Does nothing otherwise.
  virtual void promptForKey() = 0;
  // Closing steps: a sounding tone stops, the screen keeps its content, the
  // cursor shows at the model's cursor, the terminal's modes come back.
  // Safe to call more than once.
  virtual void restore() = 0;
  // The display classification (odd: colour, even: monochrome).
  virtual int VIDTYPE() const = 0;
  // True when the process has a terminal that cannot be drawn on (TERM unset, "dumb", or no
  // cursor addressing in its terminfo entry); such a console draws nothing.
  virtual bool terminalLacksCursorAddressing() const { return false; }
  // The size of the terminal drawn on, as it is now; none when nothing is
  // drawn. A terminal smaller than the screen shows its top-left part.
  struct TerminalSize {
    int rows = 0;
    int columns = 0;
  };
  virtual std::optional<TerminalSize> terminalSize() { return std::nullopt; }
  // Runs `action` from the signal handler when SIGTERM, SIGHUP, SIGINT or
  // SIGQUIT arrives, right after the terminal is restored and before the
  // process ends by that signal (must be async-signal-safe). nullptr: none.
  virtual void onTerminationSignal(void (*action)(void*), void* context) = 0;
};

}  // namespace tallidex
