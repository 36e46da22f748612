// SPDX-License-Identifier: MIT
// Terminal key bytes to the PC's key codes.
//
// A terminal sends an ordinary key as its byte (or UTF-8 character) and an
// extended key (arrows, function keys, their Shift, Ctrl and Alt forms, Alt
// with a letter) as an escape sequence. KeyDecoder turns the bytes into the
// key texts of the keyboard: one character, or code 0 and the scan code. It
// does no input of its own: bytes are fed with their time of arrival, and a
// lone Escape is told from the start of a sequence by the time that passes.
#pragma once

#include <string>
#include <string_view>

namespace tallidex {

// How long the rest of an escape sequence may take to arrive.
inline constexpr double kEscapeWaitSeconds = 0.050;

struct DecodeStep {
  enum class Kind {
    kNone,     // no key and no bytes waiting
    kKey,      // `key` is the next key
    kPending,  // an unfinished sequence; ask again at `until` at the latest
  };
  Kind kind = Kind::kNone;
  std::string key;
  double until = 0;
};

class KeyDecoder {
 public:
  // Adds bytes read from the terminal at time `now` (seconds).
  void feed(std::string_view bytes, double now);
  // The next key at time `now`. An unfinished sequence is waited for until
  // kEscapeWaitSeconds after its last bytes arrived, then taken as it
  // stands: Escape alone is 27. Unknown sequences and characters that code
  // page 437 lacks are dropped whole.
  DecodeStep next(double now);
  // Drops every byte not yet decoded.
  void clear() { bytes_.clear(); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string bytes_;
  double lastArrival_ = 0;
};

}  // namespace tallidex
