// SPDX-License-Identifier: MIT
#include "console/fake_console_device.h"

#include "textio/run_error.h"

namespace tallidex {

// Plays a scripted keyboard and a clock moved by hand. Keys wait in one queue, each a single byte
// or a zero byte with a scan code, and batches wait in a second queue that refills the first only
// once it is empty. When both are empty a wait ends the program, while a poll does so only if
// input was set to end. Tones are stamped with the clock's current time.
void FakeConsoleDevice::typeText(std::string_view text) {
  for (const char c : text) keys_.emplace_back(1, c);
}

void FakeConsoleDevice::typeKey(std::uint8_t code) {
  keys_.emplace_back(1, static_cast<char>(code));
}

void FakeConsoleDevice::typeExtended(std::uint8_t scanCode) {
  keys_.push_back(std::string{'\0', static_cast<char>(scanCode)});
}

void FakeConsoleDevice::show(const TextScreen&) { ++shows_; }

void FakeConsoleDevice::typeBatches(std::vector<std::string> batches) {
  batches_.assign(batches.begin(), batches.end());
  inputEnds_ = true;
}

std::string FakeConsoleDevice::pollKey() {
  if (keys_.empty() && !batches_.empty()) {
    typeText(batches_.front());
    batches_.pop_front();
    // The poll that loads a batch still gives nothing, so the caller sees an empty keyboard once
    // before the new keys.
    return "";
  }
  if (keys_.empty()) {
    if (inputEnds_) endProgram(kExitStopped);
    return "";
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string FakeConsoleDevice::nextKey() {
  // A loop, since an empty batch adds no key and the next one must then be tried.
  while (keys_.empty() && !batches_.empty()) {
    typeText(batches_.front());
    batches_.pop_front();
  }
  if (keys_.empty()) endProgram(kExitStopped);
  return pollKey();
}

void FakeConsoleDevice::startTone(int frequency, double seconds) {
  tones_.push_back({frequency, seconds, now_});
}

void FakeConsoleDevice::sleepUntil(double time) {
  if (time > now_) now_ = time;
}

}  // namespace tallidex
