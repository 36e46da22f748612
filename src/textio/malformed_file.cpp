// SPDX-License-Identifier: MIT
#include "textio/malformed_file.h"

#include <cstdio>

namespace tallidex {

// Builds the parts of a malformed-file message: the full error line, a byte in hex, and the line
// number for a byte offset.
std::string MalformedFileEnd::stderrLine() const {
  return "tallidex: " + hostPath_ + ", line " + std::to_string(line_) + ": " + reason_ + "\n";
}

std::string hexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

std::size_t lineOfByte(std::string_view bytes, std::size_t at) {
  std::size_t line = 1;
  // Stops before `at`, so a line feed belongs to the line it ends.
  for (std::size_t i = 0; i < at; ++i) {
    if (bytes[i] == '\n') ++line;
  }
  return line;
}

}  // namespace tallidex
