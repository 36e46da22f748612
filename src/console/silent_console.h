// SPDX-License-Identifier: MIT
// A console that shows nothing and reads no keys, for a run that must leave
// the terminal alone (the dry run).
//
// The screen model still runs, so the program's steps are the same; the
// failure report still goes to standard output. Keyboard input counts as
// ended: a key read ends the program (status 1). The signals that end the
// process run the registered action before the process ends by them.
#pragma once

#include <signal.h>

#include <array>

#include "console/console.h"
#include "console/text_screen.h"

namespace tallidex {

class SilentConsole final : public Console, private ConsoleDevice {
 public:
  SilentConsole();
  ~SilentConsole() override;
  SilentConsole(const SilentConsole&) = delete;
  SilentConsole& operator=(const SilentConsole&) = delete;

  TextScreen& screen() override { return screen_; }
  void writeReport(std::string_view bytes) override;
  void promptForKey() override {}
  void restore() override;
  int VIDTYPE() const override;
  void onTerminationSignal(void (*action)(void*), void* context) override;

 private:
  void show(const TextScreen&) override {}
  std::string pollKey() override;
  std::string nextKey() override;
  void startTone(int, double) override {}
  double now() override;
  void sleepUntil(double) override {}

  TextScreen screen_{*this};
  std::array<struct sigaction, 4> savedActions_{};
  bool handlersInstalled_ = false;
};

}  // namespace tallidex
