// The counting run: configuration and history in, bulletin, history and the
// screen table out.
#pragma once

#include <string_view>

#include "console/colour_scheme.h"
#include "console/text_screen.h"
#include "textio/print_statement.h"
#include "textio/text_channels.h"

namespace tallidex {

inline constexpr int kBulletinChannel = 3;
inline constexpr int kHistoryWriteChannel = 4;

// Returns at once when the list file `listName` is present. Otherwise shows
// which area's list (`areaName`) is missing and ends the program (status 1).
void LISTCHECK(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
               std::string_view listName, std::string_view areaName);

// Counts every configured area and writes the report; ends the program.
// The bulletin and OLDCOUNT.DAT are replaced only when the run gets through.
[[noreturn]] void countingRun(TextScreen& screen, ChannelTable& channels,
                              const ColourScheme& scheme, const LocalTime& now);

}  // namespace tallidex
