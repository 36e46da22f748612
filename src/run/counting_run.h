// SPDX-License-Identifier: MIT
// The counting run: configuration and history in, bulletin, history and the
// screen table out.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "console/colour_scheme.h"
#include "console/text_screen.h"
#include "run/options.h"
#include "textio/local_clock.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

namespace tallidex {

inline constexpr int kBulletinChannel = 3;
inline constexpr int kHistoryWriteChannel = 4;
inline constexpr int kGraphicsBulletinChannel = 5;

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

enum class CountingMode {
  kReplaceFiles,  // the bulletin and OLDCOUNT.DAT are replaced
  kDryRun,        // both new files are thrown away; the bulletin goes to standard output
};

// Counts every configured area and writes the report; ends the program.
// The bulletin and OLDCOUNT.DAT are replaced only when the run gets through.
// With `graphics` the graphics bulletin is written beside the bulletin and
// the three go in place together or not at all; a dry run then shows the
// graphics bulletin instead of the plain one. A bulletin name without room
// for the graphics bulletin's "G" ends with GraphicsNameEnd.
[[noreturn]] void countingRun(TextScreen& screen, ChannelTable& channels,
                              const ColourScheme& scheme, const LocalTime& now,
                              CountingMode mode = CountingMode::kReplaceFiles,
                              bool graphics = false);

}  // namespace tallidex
