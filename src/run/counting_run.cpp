#include "run/counting_run.h"

#include <cstdint>
#include <string>

#include "config/configuration.h"
#include "console/screen_print_target.h"
#include "count/count_history.h"
#include "count/list_read_ahead.h"
#include "count/list_scan.h"
#include "report/report.h"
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

}  // namespace

void LISTCHECK(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
               std::string_view listName, std::string_view areaName) {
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
  endProgram(kExitStopped);
}

void countingRun(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
                 const LocalTime& now) {
  prepareScreen(screen, scheme);
  Configuration config = readConfiguration(channels);

  AreaTable areas;
  if (channels.FEXIST(kHistoryFileName) != 0) loadHistory(channels, areas);

  channels.openForWriting(config.bulletinPath + config.bulletinName, kBulletinChannel,
                          WriteMode::kReplaceWhole);
  channels.openForWriting(kHistoryFileName, kHistoryWriteChannel, WriteMode::kReplaceWhole);

  ScreenPrintTarget table(screen);
  ChannelPrintTarget bulletin(channels, kBulletinChannel);
  writeReportHeader(table, bulletin, config.bbsName, config.sysopName, now);
  std::int64_t totalFiles = 0;
  std::int64_t totalBytes = 0;

  ListReadAhead readAhead(config.listPath, config.areaFiles, config.areaEnd);
  // An areaEnd outside 1 to 41 runs on until a missing list or slot 41 stops it.
  int i = 1;
  for (; i != config.areaEnd; ++i) {
    config.areaFiles[i] = upperCase(config.areaFiles[i]);
    const std::string listName = config.listPath + config.areaFiles[i];
    LISTCHECK(screen, channels, scheme, listName, config.areaFiles[i]);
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
  // Both new files are written out before either goes in place, so a full
  // disk cannot leave a new bulletin beside an old history.
  channels.flushChannel(kBulletinChannel);
  channels.flushChannel(kHistoryWriteChannel);
  channels.closeChannel(kBulletinChannel);
  channels.closeChannel(kHistoryWriteChannel);
  endProgram(kExitFinished);
}

}  // namespace tallidex
