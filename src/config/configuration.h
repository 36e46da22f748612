// SPDX-License-Identifier: MIT
// TALLIDX.CFG: the set-up's answers, read by every counting run.
//
// Layout, one value a line, CR LF: four notice lines for people who open the
// file (never used), then bbsName, sysopName, listPath, bulletinPath and
// bulletinName as quoted lines, the 40 area list names as quoted lines (the
// filler for slots not in use), and areaEnd as a number line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/slot_table.h"
#include "textio/text_channels.h"

namespace tallidex {

inline constexpr char kConfigurationFileName[] = "TALLIDX.CFG";
inline constexpr int kConfigurationWriteChannel = 1;
inline constexpr int kConfigurationReadChannel = 2;
// The filler of a slot not in use: three middle dots.
inline constexpr std::string_view kUnusedSlot = "\xFA\xFA\xFA";
inline constexpr std::string_view kDefaultBulletinName = "FILEBULL";

struct Configuration {
  std::string bbsName;
  std::string sysopName;
  std::string listPath;      // empty (current directory) or ending in "\"
  std::string bulletinPath;  // empty (current directory) or ending in "\"
  std::string bulletinName;
  SlotTable<std::string> areaFiles;
  std::int16_t areaEnd = 0;  // areas in use plus one
};

// Reads TALLIDX.CFG on channel 2: 49 text fields and the 16-bit areaEnd.
// Error 62 when the file is too short; 6 or 13 for a bad areaEnd.
Configuration readConfiguration(ChannelTable& channels);

// The writing side, line by line as the set-up accepts its answers.
void writeConfigurationNotice(ChannelTable& channels, int channel);
void writeConfigurationText(ChannelTable& channels, int channel, std::string_view value);
void writeConfigurationAreaEnd(ChannelTable& channels, int channel, std::int16_t areaEnd);

}  // namespace tallidex
