// SPDX-License-Identifier: MIT
// The counting run: configuration and history in, bulletin, history, the
// outputs asked for on the command line and the screen table out.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "config/configuration.h"
#include "console/colour_scheme.h"
#include "console/text_screen.h"
#include "run/options.h"
#include "textio/local_clock.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

namespace tallidex {

// The end after the missing-list message (status 1), with what standard
// error is told: the area, the list's DOS name and the host path looked for.
class MissingListEnd : public ProgramEnd {
 public:
  MissingListEnd(int area, std::string listName, std::string hostPath)
      : ProgramEnd(kExitStopped),
        area_(area),
        listName_(std::move(listName)),
        hostPath_(std::move(hostPath)) {}
  int area() const { return area_; }
  const std::string& listName() const { return listName_; }
  const std::string& hostPath() const { return hostPath_; }

 private:
  int area_;
  std::string listName_;
  std::string hostPath_;
};

// Returns at once when the list file `listName` of area `area` is present.
// Otherwise shows which area's list (`areaName`) is missing and ends the
// program (status 1) with a MissingListEnd.
void LISTCHECK(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
               std::string_view listName, std::string_view areaName, int area);

// The end of a run asked for the graphics bulletin when the bulletin's base
// name leaves no room for its "G" (status 2, as for a command line the
// program does not take), with the bulletin's name for standard error.
// Nothing but TALLIDX.CFG has been read by then.
class GraphicsNameEnd : public ProgramEnd {
 public:
  explicit GraphicsNameEnd(std::string bulletinName)
      : ProgramEnd(kExitUsage), bulletinName_(std::move(bulletinName)) {}
  const std::string& bulletinName() const { return bulletinName_; }

 private:
  std::string bulletinName_;
};

// The normal end of a run that completed with text for standard output (the
// JSON report asked for with "-"), to be written once the terminal is given
// back.
class FinishedWithOutput : public ProgramEnd {
 public:
  explicit FinishedWithOutput(std::string standardOutput)
      : ProgramEnd(kExitFinished), standardOutput_(std::move(standardOutput)) {}
  const std::string& standardOutput() const { return standardOutput_; }

 private:
  std::string standardOutput_;
};

// Ends with GraphicsNameEnd when the bulletin's name in `config` leaves no
// room for the graphics bulletin's "G"; returns otherwise.
void requireRoomForGraphicsName(const Configuration& config);

enum class CountingMode {
  kReplaceFiles,  // the bulletin and OLDCOUNT.DAT are replaced
  kDryRun,        // both new files are thrown away; the bulletin goes to standard output
};

// Counts every configured area and writes the report; ends the program.
// The run's outputs (run_outputs.h: the bulletin, with `options.graphics`
// the graphics bulletin, OLDCOUNT.DAT, and the JSON report and the run
// history when asked for) go in place only when the run gets through, all
// together. The names file and the run history are read before anything is
// opened for writing; a malformed one ends with MalformedFileEnd. A dry run
// (`options.dryRun`) writes none of them and shows on standard output the
// JSON report when asked for with "-", else the graphics bulletin with
// `options.graphics`, else the bulletin. A bulletin name without room for
// the graphics bulletin's "G" ends with GraphicsNameEnd.
[[noreturn]] void countingRun(TextScreen& screen, ChannelTable& channels,
                              const ColourScheme& scheme, const LocalTime& now,
                              const Options& options);

}  // namespace tallidex
