// SPDX-License-Identifier: MIT
#include "console/screen_print_target.h"

#include <cstdint>
#include <string>

namespace tallidex {
namespace {

// Sends loose characters to the screen one by one, but a quoted text as one item, so that its
// quotes stay with it.
constexpr char kDoubleQuote = '"';

}  // namespace

void ScreenPrintTarget::writeChars(std::string_view text) {
  // The cast keeps codes from 128 up positive where char is signed.
  for (const char c : text) screen_.putChar(static_cast<std::uint8_t>(c));
}

void ScreenPrintTarget::writeQuoted(std::string_view text) {
  std::string item(1, kDoubleQuote);
  item += text;
  item += kDoubleQuote;
  screen_.writeItem(item);
}

}  // namespace tallidex
