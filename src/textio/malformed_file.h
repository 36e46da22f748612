// SPDX-License-Identifier: MIT
// The end of a run whose input file, written or edited outside the program,
// breaks its format: the names file or the run history. The run stops
// before anything is written, with status 1 and one line on standard error
// that names the file and the line a SysOp must mend.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "textio/run_error.h"

namespace tallidex {

class MalformedFileEnd : public ProgramEnd {
 public:
  // `line` counts from 1; `reason` says what is wrong with that line, in
  // words that need no knowledge of the program's code.
  MalformedFileEnd(std::string hostPath, std::size_t line, std::string reason)
      : ProgramEnd(kExitStopped),
        hostPath_(std::move(hostPath)),
        line_(line),
        reason_(std::move(reason)) {}
  const std::string& hostPath() const { return hostPath_; }
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

  // The standard-error line, ending in a line feed:
  // "tallidex: /srv/bbs/names.txt, line 4: <reason>\n".
  std::string stderrLine() const;

 private:
  std::string hostPath_;
  std::size_t line_;
  std::string reason_;
};

// A byte as a reason names it: "0x" and two upper-case hex digits ("0xC3").
std::string hexByte(unsigned char c);

// The number of the line, counting from 1, that holds byte `at` of `bytes`;
// a line feed ends a line. REQUIRES: at <= bytes.size().
std::size_t lineOfByte(std::string_view bytes, std::size_t at);

}  // namespace tallidex
