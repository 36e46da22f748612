// SPDX-License-Identifier: MIT
#include "config/configuration.h"

#include <stdexcept>

#include "textio/print_statement.h"

namespace tallidex {
namespace {

// Reads and writes TALLIDX.CFG by walking kConfigurationLayout, so that both directions agree on
// order, line counts and style. readConfiguration loops over the whole table and puts each field
// where textOf points. ConfigurationWriter is driven by its caller instead: every line first
// passes through next(), which compares the value with the current place in the table and moves
// on, so the calls must come in layout order, beginning after the notice that the constructor
// writes.
constexpr std::array<std::string_view, 4> kNotice = {
    "Configuration File for TALLIDEX v 1.00 - July 1990",
    "      ******** DO NOT ALTER THIS FILE ********",
    "To make changes - run TALLIDEX with the CF switch.",
    " ",
};
// The constructor writes one line for each element of kNotice. With another count in the layout,
// the writer would stand at the wrong entry when the first answer comes.
static_assert(kConfigurationLayout.front().value == ConfigurationValue::kNotice &&
              kConfigurationLayout.front().count == static_cast<int>(kNotice.size()));

// Where line `line` (from 1) of a text value goes; none for the notice.
std::string* textOf(Configuration& config, ConfigurationValue value, int line) {
  switch (value) {
    case ConfigurationValue::kBbsName:
      return &config.bbsName;
    case ConfigurationValue::kSysopName:
      return &config.sysopName;
    case ConfigurationValue::kListPath:
      return &config.listPath;
    case ConfigurationValue::kBulletinPath:
      return &config.bulletinPath;
    case ConfigurationValue::kBulletinName:
      return &config.bulletinName;
    case ConfigurationValue::kAreaFile:
      // `line` matters only here, where it is the slot number; the other texts have one line each.
      return &config.areaFiles[line];
    case ConfigurationValue::kNotice:
    case ConfigurationValue::kAreaEnd:
      break;
  }
  return nullptr;
}

}  // namespace

Configuration readConfiguration(ChannelTable& channels) {
  constexpr int channel = kConfigurationReadChannel;
  channels.openForReading(kConfigurationFileName, channel);
  Configuration config;
  for (const ConfigurationLines& lines : kConfigurationLayout) {
    for (int line = 1; line <= lines.count; ++line) {
      if (lines.style == ConfigurationLine::kNumber) {
        // The layout has one number, so the style alone decides where it goes and textOf is not
        // asked.
        config.areaEnd = channels.readInt16Field(channel);
      } else if (std::string* text = textOf(config, lines.value, line)) {
        *text = channels.readTextField(channel);
      } else {
        channels.readTextField(channel);  // read and dropped
      }
    }
  }
  channels.closeChannel(channel);
  return config;
}

ConfigurationWriter::ConfigurationWriter(ChannelTable& channels, int channel)
    : channels_(channels), channel_(channel) {
  for (std::string_view text : kNotice) {
    next(ConfigurationValue::kNotice);
    ChannelPrintTarget file(channels_, channel_);
    PrintStatement(file).item(text, Separator::kLineEnd);
  }
}

void ConfigurationWriter::write(ConfigurationValue value, std::string_view text) {
  // next() comes before any printing, so a value out of order throws while the file is still
  // unchanged.
  if (next(value) != ConfigurationLine::kQuoted) {
    throw std::logic_error("TALLIDX.CFG: a quoted line where the layout has none");
  }
  ChannelPrintTarget file(channels_, channel_);
  PrintStatement(file).quoting().item(text, Separator::kLineEnd);
}

void ConfigurationWriter::writeAreaEnd(std::int16_t areaEnd) {
  next(ConfigurationValue::kAreaEnd);
  ChannelPrintTarget file(channels_, channel_);
  PrintStatement(file).item(std::int64_t{areaEnd}, Separator::kLineEnd);
}

ConfigurationLine ConfigurationWriter::next(ConfigurationValue value) {
  // After the area count entry_ equals the size of the layout; testing that first keeps the index
  // in range.
  if (entry_ == kConfigurationLayout.size() || kConfigurationLayout[entry_].value != value) {
    throw std::logic_error("TALLIDX.CFG: a value written out of the layout's order");
  }
  // Held before entry_ moves, so the style returned is that of the line just claimed and not of
  // the one after it.
  const ConfigurationLines& lines = kConfigurationLayout[entry_];
  // For the area slots the fortieth call brings line_ to 40, which moves entry_ from 6 to 7 and
  // starts line_ again at 0.
  if (++line_ == lines.count) {
    ++entry_;
    line_ = 0;
  }
  return lines.style;
}

}  // namespace tallidex
