// SPDX-License-Identifier: MIT
#include "run/counting_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "console/screen_print_target.h"
#include "count/count_history.h"
#include "count/list_read_ahead.h"
#include "count/list_scan.h"
#include "report/report.h"
#include "run/dry_run.h"
#include "textio/run_error.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr char kDoubleQuote = '"';

void prepareScreen(TextScreen& screen, const ColourScheme& scheme) {
  screen.clearScreen();
  screen.setColour(scheme.normal, scheme.background);
  screen.clearRegionAndLastRow();
  screen.setScrollRegion(1, 24);
}

// The files the bulletin must never replace: the configured lists and the
// program's own two.
std::vector<std::string> filesBesideTheBulletin(const Configuration& config) {
  std::vector<std::string> names = {kConfigurationFileName, kHistoryFileName};
  for (int slot = 1; slot < config.areaEnd && slot <= kMaxAreas; ++slot) {
    names.push_back(config.listPath + config.areaFiles[slot]);
  }
  return names;
}

}  // namespace

void LISTCHECK(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
               std::string_view listName, std::string_view areaName, int area) {
  if (channels.FEXIST(listName) != 0) return;
  ScreenPrintTarget target(screen);
  screen.clearRegionAndLastRow();
  screen.setColour(scheme.alert, scheme.background);
  screen.moveCursor(10, 15);
  PrintStatement(target)
      .item("The ")
      .item(character(kDoubleQuote))
      .item(areaName)
      .item(character(kDoubleQuote))
      .item(" file you requested, does not exist.", Separator::kLineEnd);
  screen.moveCursor(11, 17);
  PrintStatement(target).item("To FIX - Run TALLIDEX with the CF option.", Separator::kLineEnd);
  screen.setColour(scheme.normal, scheme.background);
  const std::optional<HostEntry> lookedFor = channels.hostEntryOf(listName);
  throw MissingListEnd(area, std::string(listName), lookedFor ? lookedFor->path : std::string());
}

void countingRun(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
                 const LocalTime& now, CountingMode mode) {
  prepareScreen(screen, scheme);
  Configuration config = readConfiguration(channels);

  AreaTable areas;
  if (channels.FEXIST(kHistoryFileName) != 0) loadHistory(channels, areas);

  const std::string bulletinName = config.bulletinPath + config.bulletinName;
  channels.requireDistinctFile(bulletinName, filesBesideTheBulletin(config));
  channels.openForWriting(bulletinName, kBulletinChannel, WriteMode::kReplaceWhole);
  channels.openForWriting(kHistoryFileName, kHistoryWriteChannel, WriteMode::kReplaceWhole);

  ScreenPrintTarget table(screen);
  ChannelPrintTarget bulletinFile(channels, kBulletinChannel);
  std::string bulletinBytes;
  CopyingPrintTarget bulletin(bulletinFile, bulletinBytes);
  writeReportHeader(table, bulletin, config.bbsName, config.sysopName, now);
  std::int64_t totalFiles = 0;
  std::int64_t totalBytes = 0;

  ListReadAhead readAhead(config.listPath, config.areaFiles, config.areaEnd);
  // An areaEnd outside 1 to 41 runs on until a missing list or slot 41 stops it.
  int i = 1;
  for (; i != config.areaEnd; ++i) {
    config.areaFiles[i] = upperCase(config.areaFiles[i]);
    const std::string listName = config.listPath + config.areaFiles[i];
    LISTCHECK(screen, channels, scheme, listName, config.areaFiles[i], i);
    AreaCounts& area = areas[i];
    ListCounts counts{area.files, area.bytes};
    readAhead.LISTSCAN(channels, i, listName, counts);
    area.files = counts.files;
    area.bytes = counts.bytes;
    writeHistoryLine(channels, kHistoryWriteChannel, area);
    workOutDifferences(area);
    totalFiles += area.files;
    totalBytes += area.bytes;
    writeReportRow(table, bulletin, i, config.areaFiles[i], area);
  }
  for (int slot = config.areaEnd; slot <= kMaxAreas; ++slot) {
    areas[slot].files = 0;
    areas[slot].bytes = 0;
    writeHistoryLine(channels, kHistoryWriteChannel, areas[slot]);
  }
  writeReportTotals(table, bulletin, totalFiles, totalBytes);
  if (mode == CountingMode::kDryRun) endDryRun(channels, bulletinBytes);
  // Both new files go in place together, or neither does.
  channels.commitReplacements({kBulletinChannel, kHistoryWriteChannel});
  endProgram(kExitFinished);
}

}  // namespace tallidex
