// SPDX-License-Identifier: MIT
// Fuzzes the terminal key decoder on arbitrary byte streams and timings.
//
// The input is a series of chunks: a control byte (low four bits: how many
// bytes follow; high four bits: how many 10 ms pass before they arrive), then
// the bytes. After each chunk the keys are taken until none is ready; at the
// end the clock moves on a second and every key left is taken. Each key must
// be one character other than code 0, or code 0 and a scan code other than
// 0; a pending answer must name a time still to come; no call may take more
// keys than bytes were fed; and at the end nothing may stay in the decoder.
// A stream without Escape and without bytes of 128 or more must give one key
// per byte: the byte itself, Delete as Backspace, byte 0 as Ctrl-2.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

#include "fuzz_support.h"

namespace {

using tallidex::DecodeStep;
using tallidex::KeyDecoder;

constexpr char kEscape = '\x1B';
constexpr char kDelete = '\x7F';
constexpr char kBackspace = '\x08';
constexpr char kCtrlTwoScanCode = 3;

std::string_view gInput;

[[noreturn]] void fail(const char* what) {
  tallidex::fuzzing::abortWithBytes("key_decoder: " + std::string(what), "input", gInput);
}

bool isKeyForm(const std::string& key) {
  if (key.size() == 1) return key[0] != '\0';
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

// Takes keys until none is ready; each call of next() must make progress.
void drain(KeyDecoder& decoder, double now, std::size_t bytesWaiting,
           std::vector<std::string>& keys) {
  for (std::size_t calls = 0;; ++calls) {
    if (calls > bytesWaiting + 1) fail("more keys than bytes");
    const DecodeStep step = decoder.next(now);
    switch (step.kind) {
      case DecodeStep::Kind::kKey:
        if (!isKeyForm(step.key)) fail("a key of no key form");
        keys.push_back(step.key);
        break;
      case DecodeStep::Kind::kPending:
        if (!(step.until > now)) fail("pending until a time already past");
        if (step.until > now + tallidex::kEscapeWaitSeconds + 1e-9) fail("pending for too long");
        if (decoder.empty()) fail("pending with nothing waiting");
        return;
      case DecodeStep::Kind::kNone:
        if (!decoder.empty()) fail("no key while bytes wait");
        return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gInput = std::string_view(reinterpret_cast<const char*>(data), size);
  KeyDecoder decoder;
  std::vector<std::string> keys;
  std::string fed;
  double now = 100.0;
  std::size_t waiting = 0;  // bytes fed and not yet accounted for by keys
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    now += (control >> 4) * 0.010;
    const std::size_t length = std::min<std::size_t>(control & 0x0F, size - at);
    const std::string_view chunk(reinterpret_cast<const char*>(data) + at, length);
    at += length;
    decoder.feed(chunk, now);
    fed.append(chunk);
    waiting += length;
    const std::size_t before = keys.size();
    drain(decoder, now, waiting, keys);
    waiting -= std::min(waiting, keys.size() - before);
  }
  now += 1.0;
  drain(decoder, now, waiting, keys);
  if (!decoder.empty()) fail("bytes left after the wait");
  if (keys.size() > fed.size()) fail("more keys than bytes fed");

  bool plain = true;
  for (const char c : fed) {
    if (c == kEscape || static_cast<unsigned char>(c) >= 0x80) plain = false;
  }
  if (plain) {
    if (keys.size() != fed.size()) fail("a plain byte gave no key or more than one");
    for (std::size_t i = 0; i < fed.size(); ++i) {
      std::string expected(1, fed[i]);
      if (fed[i] == kDelete) expected = std::string(1, kBackspace);
      if (fed[i] == '\0') expected = std::string{'\0', kCtrlTwoScanCode};
      if (keys[i] != expected) fail("a plain byte did not give its own key");
    }
  }
  return 0;
}
