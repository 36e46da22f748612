// SPDX-License-Identifier: MIT
// The program's entry: start-up, the choice of set-up, the counting run, and
// the closing steps that every end of the process goes through.
#pragma once

#include <string>

#include "console/console.h"
#include "run/options.h"
#include "textio/local_clock.h"
#include "textio/text_channels.h"

namespace tallidex {

// Runs the program on the process's own console, files and clock; returns
// the exit status.
int runTallidex(int argc, const char* const* argv);

// How a run ended: the exit status and the line for standard error (empty
// after a run that completed or Escape on the first set-up screen).
struct ProgramOutcome {
  int status = 0;
  std::string diagnostic;
  // What a completed run leaves for standard output once the terminal is
  // given back (the JSON report asked for with "-"); empty for most runs.
  std::string standardOutput;
};

// Makes `folder` (-C) the working folder of the process, before anything
// is locked, opened or drawn. The line for standard error when it cannot be
// entered (it names the folder and the host's reason); empty when it was.
std::string enterWorkingFolder(const std::string& folder);

// Runs the program as `options` ask on `console` and `channels`, taking the
// date and time from `clock`. Every end comes back here: a run-time error is
// reported on the console's standard output, all channels are closed
// (pending replacements thrown away), the console is given back, and the
// outcome is returned. An ending signal discards the pending new files and
// writes the interrupted line to standard error from the signal handler.
ProgramOutcome runProgram(Console& console, ChannelTable& channels, const Options& options,
                          LocalTime (*clock)());

// The same with the command tail alone; the outcome's line goes to standard
// error, and the exit status is returned.
int runProgram(Console& console, ChannelTable& channels, const std::string& commandTail,
               LocalTime (*clock)());

}  // namespace tallidex
