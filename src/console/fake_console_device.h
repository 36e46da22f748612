// SPDX-License-Identifier: MIT
// Test doubles of the console: a scripted keyboard, recorded tones and a
// clock that only moves when told, so tests of anything that draws or reads
// keys run without a terminal and without waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour_scheme.h"
#include "console/console.h"
#include "console/text_screen.h"

namespace tallidex {

class FakeConsoleDevice : public ConsoleDevice {
 public:
  struct Tone {
    int frequency;
    double seconds;
    double startedAt;
  };

  // Queues keys: each character of `text` is one ordinary key.
  void typeText(std::string_view text);
  // Queues one ordinary key.
  void typeKey(std::uint8_t code);
  // Queues one extended key: code 0 and `scanCode`.
  void typeExtended(std::uint8_t scanCode);
  // When true, keyboard input ends once the keys run out: pollKey then ends
  // the program as nextKey always does (endProgram(kExitStopped)).
  void setInputEndsWhenEmpty(bool ends) { inputEnds_ = ends; }
  // The SysOp at the keyboard: each batch is typed only when the program
  // finds the keyboard buffer empty (a poll that gives nothing, or a wait),
  // so keys within a batch are typed ahead. Input ends when the batches and
  // the keys run out.
  void typeBatches(std::vector<std::string> batches);
  std::size_t keysLeft() const { return keys_.size(); }

  const std::vector<Tone>& tones() const { return tones_; }
  int shows() const { return shows_; }
  // Moves the clock on by `seconds`.
  void advance(double seconds) { now_ += seconds; }

  void show(const TextScreen& screen) override;
  std::string pollKey() override;
  std::string nextKey() override;
  void startTone(int frequency, double seconds) override;
  double now() override { return now_; }
  void sleepUntil(double time) override;

 private:
  std::deque<std::string> keys_;
  std::deque<std::string> batches_;
  std::vector<Tone> tones_;
  bool inputEnds_ = false;
  int shows_ = 0;
  double now_ = 1000.0;
};

// A Console around a FakeConsoleDevice, for tests of the run sequence: it
// records the report, the prompt and the restore instead of touching a
// terminal.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(int displayCode = kColourDisplay) : displayCode_(displayCode) {}

  FakeConsoleDevice& device() { return device_; }
  TextScreen& screen() override { return screen_; }
  void writeReport(std::string_view bytes) override { report_ += bytes; }
  void promptForKey() override { ++prompts_; }
  void restore() override { ++restores_; }
  int VIDTYPE() const override { return displayCode_; }
  void onTerminationSignal(void (*action)(void*), void* context) override {
    action_ = action;
    context_ = context;
  }

  const std::string& report() const { return report_; }
  int prompts() const { return prompts_; }
  int restores() const { return restores_; }
  // Runs the registered action as a termination signal would.
  void raiseTermination() {
    if (action_ != nullptr) action_(context_);
  }

 private:
  FakeConsoleDevice device_;
  TextScreen screen_{device_};
  int displayCode_;
  std::string report_;
  int prompts_ = 0;
  int restores_ = 0;
  void (*action_)(void*) = nullptr;
  void* context_ = nullptr;
};

}  // namespace tallidex
