// SPDX-License-Identifier: MIT
// The count history: what the previous run found, and what is new since.
//
// OLDCOUNT.DAT holds exactly 40 lines, line i for slot i: the file count as a
// print item, blanks to the next print zone, the byte total as a print item,
// CR LF. Slots are matched by number only.
#pragma once

#include <cstdint>

#include "textio/slot_table.h"
#include "textio/text_channels.h"

namespace tallidex {

inline constexpr char kHistoryFileName[] = "OLDCOUNT.DAT";

struct AreaCounts {
  std::int64_t files = 0;      // entries counted this run
  std::int64_t bytes = 0;      // sizes added up this run
  std::int64_t prevFiles = 0;  // files of the previous run, 0 without history
  std::int64_t prevBytes = 0;  // bytes of the previous run, 0 without history
  std::int64_t newFiles = 0;   // files - prevFiles, or 0 when below 1
  std::int64_t newBytes = 0;   // bytes - prevBytes, or 0 when below 1
};

using AreaTable = SlotTable<AreaCounts>;

// Reads the previous counts of slots 1 to 40 from OLDCOUNT.DAT on the lowest
// free channel. Error 62 when the data ends early, 6 for a value beyond 64 bits.
void loadHistory(ChannelTable& channels, AreaTable& areas);

// Writes the history line of one slot to `channel`.
void writeHistoryLine(ChannelTable& channels, int channel, const AreaCounts& area);

// Works out newFiles and newBytes; an area that shrank shows 0 new.
void workOutDifferences(AreaCounts& area);

}  // namespace tallidex
