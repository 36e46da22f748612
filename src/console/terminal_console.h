// The process's console on a Linux terminal.
//
// It draws on standard output when that is a terminal, else on the
// controlling terminal, else nowhere (the model still runs). Keys come from
// standard input: decoded from a terminal in raw mode, or taken byte by byte
// from a file or pipe. The terminal's modes are changed at open and given
// back by restore(), which also runs at exit, from the terminate handler and
// from the handlers of the signals that end the process.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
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
  void redrawIfResized();
  void readTerminalSize();
  // Sends bytes to the drawing terminal with the ending signals held off, so
  // a handler's restore bytes never land inside a sequence.
  void sendToTerminal(std::string_view bytes);
  // The report and the prompt are written plainly on the terminal: from
  // then on the model is no longer drawn over them.
  void leaveScreenForPlainText();
  void installSignalHandlers();
  void restoreSignalHandlers();

  TextScreen screen_{*this};
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  int drawFd_ = -1;
  bool ownsDrawFd_ = false;
  bool drawing_ = false;    // a terminal to draw on that still takes bytes
  bool plainText_ = false;  // the report or prompt is on the terminal
  bool keysFromTerminal_ = false;
  int modesFd_ = -1;
  bool modesChanged_ = false;
  termios savedModes_{};
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  int displayCode_ = 0;
  std::string streamKeys_;
  std::size_t streamNext_ = 0;
  bool restored_ = false;
  // The dispositions found at open of the signals handled, in the order of
  // the handled-signal table.
  std::array<struct sigaction, 11> savedActions_{};
  bool handlersInstalled_ = false;
};

}  // namespace tallidex
