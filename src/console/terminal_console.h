// SPDX-License-Identifier: MIT
// The process's console on a Linux terminal.
//
// It draws on standard output when that is a terminal, else on the
// controlling terminal, else nowhere (the model still runs). A terminal
// without cursor addressing counts as none: nothing at all is sent to it.
// Glyphs go out in UTF-8 where the locale's character set is UTF-8, as
// ASCII stand-ins elsewhere. Keys come from standard input: decoded from a
// terminal in raw mode, or taken byte by byte from a file or pipe. The
// terminal's own signal keys keep their meaning: Ctrl-C and Ctrl-\ end the
// program as SIGINT and SIGQUIT do, Ctrl-Z stops it with the terminal given
// back, and the continue (after Ctrl-Z or a SIGSTOP from outside) takes the
// terminal's modes again and repaints the screen.
//
// The terminal's modes are changed at open and given back by restore(),
// which also runs at exit, from the terminate handler and from the handlers
// of the signals that end the process; each leaves the cursor at column 1
// of the line below the last one drawn. Writes to the terminal never block:
// a terminal that stops reading holds up the program, but never the signals
// that end it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/terminal_output.h"
#include "console/terminal_renderer.h"
#include "console/text_screen.h"

namespace tallidex {

// The pause between the prompt after a failure and the key wait; keys typed
// before its end are dropped.
inline constexpr double kPromptPauseSeconds = 0.3;

inline constexpr std::string_view kPromptText = "Hit any key to return to system";

class TerminalConsole final : public Console, private ConsoleDevice {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  TextScreen& screen() override { return screen_; }
  void writeReport(std::string_view bytes) override;
  void promptForKey() override;
  void restore() override;
  int VIDTYPE() const override { return displayCode_; }
  bool terminalLacksCursorAddressing() const override { return lacksCursorAddressing_; }
  std::optional<TerminalSize> terminalSize() override;
  void onTerminationSignal(void (*action)(void*), void* context) override;

 private:
  void show(const TextScreen& screen) override;
  std::string pollKey() override { return readKey(false); }
  std::string nextKey() override { return readKey(true); }
  void startTone(int frequency, double seconds) override;
  double now() override;
  void sleepUntil(double time) override;

  std::string readKey(bool wait);
  std::string readTerminalKey(bool wait);
  std::string readStreamKey();
  // Waits up to `milliseconds` (-1: no limit) for key bytes and feeds them to
  // the decoder. Ended input ends the program.
  void awaitTerminalBytes(int milliseconds);
  // After a signal: draws again when the terminal was resized or taken back.
  void redrawIfNeeded();
  void readTerminalSize();
  // Sends bytes to the drawing terminal, the ending and stopping signals held
  // off during each write so that a handler's bytes never land inside a
  // sequence (they come in while the terminal has no room). Waits at most
  // `waitMilliseconds` (-1: no limit) for room; a frame is dropped when the
  // terminal is taken back meanwhile (`frame`), as it is repainted whole.
  void sendToTerminal(std::string_view bytes, int waitMilliseconds = -1, bool frame = false);
  // The report and the prompt are written plainly on the terminal: from
  // then on the model is no longer drawn over them.
  void leaveScreenForPlainText();
  void sendPlainText(std::string_view bytes);
  void installSignalHandlers();
  void restoreSignalHandlers();

  TextScreen screen_{*this};
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  int drawFd_ = -1;
  bool ownsDrawFd_ = false;
  TerminalWriter writer_;
  bool drawing_ = false;    // a terminal to draw on that still takes bytes
  bool plainText_ = false;  // the report or prompt is on the terminal
  bool lacksCursorAddressing_ = false;
  bool keysFromTerminal_ = false;
  int modesFd_ = -1;
  bool modesChanged_ = false;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  int displayCode_ = 0;
  std::string streamKeys_;
  std::size_t streamNext_ = 0;
  bool restored_ = false;
  // The dispositions found at open of the signals handled, in the order of
  // the handled-signal table.
  std::array<struct sigaction, 13> savedActions_{};
  bool handlesSuspend_ = false;
  bool handlesContinue_ = false;
  bool handlersInstalled_ = false;
};

}  // namespace tallidex
