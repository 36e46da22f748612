// SPDX-License-Identifier: MIT
#include "config/configuration.h"

#include <array>

#include "textio/print_statement.h"

namespace tallidex {
namespace {

constexpr std::array<std::string_view, 4> kNotice = {
    "Configuration File for TALLIDEX v 1.00 - July 1990",
    "      ******** DO NOT ALTER THIS FILE ********",
    "To make changes - run TALLIDEX with the CF switch.",
    " ",
};

}  // namespace

Configuration readConfiguration(ChannelTable& channels) {
  constexpr int channel = kConfigurationReadChannel;
  channels.openForReading(kConfigurationFileName, channel);
  for (std::size_t i = 0; i < kNotice.size(); ++i) channels.readTextField(channel);
  Configuration config;
  config.bbsName = channels.readTextField(channel);
  config.sysopName = channels.readTextField(channel);
  config.listPath = channels.readTextField(channel);
  config.bulletinPath = channels.readTextField(channel);
  config.bulletinName = channels.readTextField(channel);
  for (int slot = 1; slot <= kMaxAreas; ++slot) {
    config.areaFiles[slot] = channels.readTextField(channel);
  }
  config.areaEnd = channels.readInt16Field(channel);
  channels.closeChannel(channel);
  return config;
}

void writeConfigurationNotice(ChannelTable& channels, int channel) {
  ChannelPrintTarget file(channels, channel);
  for (std::string_view text : kNotice) PrintStatement(file).item(text, Separator::kLineEnd);
}

void writeConfigurationText(ChannelTable& channels, int channel, std::string_view value) {
  ChannelPrintTarget file(channels, channel);
  PrintStatement(file).quoting().item(value, Separator::kLineEnd);
}

void writeConfigurationAreaEnd(ChannelTable& channels, int channel, std::int16_t areaEnd) {
  ChannelPrintTarget file(channels, channel);
  PrintStatement(file).item(std::int64_t{areaEnd}, Separator::kLineEnd);
}

}  // namespace tallidex
