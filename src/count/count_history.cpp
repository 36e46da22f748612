// SPDX-License-Identifier: MIT
#include "count/count_history.h"

#include <cstdint>

#include "textio/print_statement.h"

namespace tallidex {

void loadHistory(ChannelTable& channels, AreaTable& areas) {
  const int channel = channels.lowestFreeChannel();
  channels.openForReading(kHistoryFileName, channel);
  for (int slot = 1; slot <= kMaxAreas; ++slot) {
    areas[slot].prevFiles = channels.readInt64Field(channel);
    areas[slot].prevBytes = channels.readInt64Field(channel);
  }
  channels.closeChannel(channel);
}

void writeHistoryLine(ChannelTable& channels, int channel, const AreaCounts& area) {
  ChannelPrintTarget file(channels, channel);
  PrintStatement(file).item(area.files, Separator::kZone).item(area.bytes, Separator::kLineEnd);
}

namespace {

// current - previous, or 0 when that is below 1. A hand-edited history can
// hold values whose difference leaves 64 bits: it then counts as all new
// (previous far below) or as nothing new (previous far above).
std::int64_t growth(std::int64_t current, std::int64_t previous) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(current, previous, &difference)) {
    return previous < 0 ? INT64_MAX : 0;
  }
  return difference < 1 ? 0 : difference;
}

}  // namespace

void workOutDifferences(AreaCounts& area) {
  area.newFiles = growth(area.files, area.prevFiles);
  area.newBytes = growth(area.bytes, area.prevBytes);
}

}  // namespace tallidex
