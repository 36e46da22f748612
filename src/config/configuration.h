// SPDX-License-Identifier: MIT
// TALLIDX.CFG: the set-up's answers, read by every counting run.
//
// The file is one value a line, CR LF, in the order of kConfigurationLayout:
// the one description of the file that the reader and the set-up's writer
// both follow.
#pragma once

#include <array>
#include <cstddef>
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
  std::string listPath;      // empty (current directory) or ending in "\" or "/"
  std::string bulletinPath;  // empty (current directory) or ending in "\" or "/"
  std::string bulletinName;
  SlotTable<std::string> areaFiles;
  std::int16_t areaEnd = 0;  // areas in use plus one
};

// What a line of the file holds.
enum class ConfigurationValue {
  kNotice,  // for people who open the file; never used
  kBbsName,
  kSysopName,
  kListPath,
  kBulletinPath,
  kBulletinName,
  kAreaFile,  // slot 1 to 40: a list name, or the filler
  kAreaEnd,
};

// How a line is written: the text as it is, the text between double quotes
// (nothing escaped), or a 16-bit number as a print item.
enum class ConfigurationLine { kPlain, kQuoted, kNumber };

struct ConfigurationLines {
  ConfigurationValue value;
  ConfigurationLine style;
  int count;  // lines in a row holding this value
};

// The layout of TALLIDX.CFG, in file order.
inline constexpr std::array<ConfigurationLines, 8> kConfigurationLayout = {{
    {ConfigurationValue::kNotice, ConfigurationLine::kPlain, 4},
    {ConfigurationValue::kBbsName, ConfigurationLine::kQuoted, 1},
    {ConfigurationValue::kSysopName, ConfigurationLine::kQuoted, 1},
    {ConfigurationValue::kListPath, ConfigurationLine::kQuoted, 1},
    {ConfigurationValue::kBulletinPath, ConfigurationLine::kQuoted, 1},
    {ConfigurationValue::kBulletinName, ConfigurationLine::kQuoted, 1},
    {ConfigurationValue::kAreaFile, ConfigurationLine::kQuoted, kMaxAreas},
    {ConfigurationValue::kAreaEnd, ConfigurationLine::kNumber, 1},
}};

// Reads TALLIDX.CFG on channel 2: 49 text fields and the 16-bit areaEnd.
// Error 62 when the file is too short; 6 or 13 for a bad areaEnd.
Configuration readConfiguration(ChannelTable& channels);

// Writes the file line by line in the layout's order, as the set-up accepts
// its answers. Each call must give the layout's next value: a call out of
// order is a fault of the caller (std::logic_error) and writes nothing.
class ConfigurationWriter {
 public:
  // `channel` is open for writing; the notice lines are written at once.
  ConfigurationWriter(ChannelTable& channels, int channel);
  // The next text line: the five answers, then slot after slot.
  void write(ConfigurationValue value, std::string_view text);
  // The last line, once every slot is written.
  void writeAreaEnd(std::int16_t areaEnd);

 private:
  // The style of the next line, which must hold `value`; moves past it.
  ConfigurationLine next(ConfigurationValue value);

  ChannelTable& channels_;
  int channel_;
  std::size_t entry_ = 0;  // in kConfigurationLayout
  int line_ = 0;           // lines of that entry already written
};

}  // namespace tallidex
