// SPDX-License-Identifier: MIT
#include "textio/malformed_file.h"

namespace tallidex {

std::string MalformedFileEnd::stderrLine() const {
  return "tallidex: " + hostPath_ + ", line " + std::to_string(line_) + ": " + reason_ + "\n";
}

}  // namespace tallidex
