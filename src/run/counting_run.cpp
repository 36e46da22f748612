// SPDX-License-Identifier: MIT
#include "run/counting_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "console/ending_signals.h"
#include "console/screen_print_target.h"
#include "count/count_history.h"
#include "count/list_read_ahead.h"
#include "count/list_scan.h"
#include "report/graphics_bulletin.h"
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

// The bulletin's names: the plain one and, when asked for, the graphics one.
struct BulletinNames {
  std::string plain;
  std::optional<std::string> graphics;
};

// The bulletin's names; a graphics name that cannot be made ends the run.
BulletinNames bulletinNames(const Configuration& config, bool graphics) {
  BulletinNames names{config.bulletinPath + config.bulletinName, std::nullopt};
  if (graphics) {
    names.graphics = graphicsBulletinName(names.plain);
    if (!names.graphics) throw GraphicsNameEnd(config.bulletinName);
  }
  return names;
}

// Error 55 when a bulletin would replace a list, one of the program's own
// files or, for the graphics bulletin, the plain one.
void requireDistinctBulletins(ChannelTable& channels, const Configuration& config,
                              const BulletinNames& names) {
  std::vector<std::string> others = filesBesideTheBulletin(config);
  channels.requireDistinctFile(names.plain, others);
  if (names.graphics) {
    others.push_back(names.plain);
    channels.requireDistinctFile(*names.graphics, others);
  }
}

// Where the report's bulletin lines go: the plain bulletin's channel and,
// with graphics, the graphics bulletin's, each keeping a copy of its bytes
// for a dry run to show.
class BulletinOutput {
 public:
  BulletinOutput(ChannelTable& channels, bool graphics)
      : plainFile_(channels, kBulletinChannel), plain_(plainFile_, plainBytes_) {
    if (!graphics) return;
    graphicsFile_.emplace(channels, kGraphicsBulletinChannel);
    graphicsCopy_.emplace(*graphicsFile_, graphicsBytes_);
    graphics_.emplace(*graphicsCopy_);
    pair_.emplace(plain_, *graphics_);
  }
  BulletinOutput(const BulletinOutput&) = delete;
  BulletinOutput& operator=(const BulletinOutput&) = delete;

  PrintTarget& target() { return pair_ ? static_cast<PrintTarget&>(*pair_) : plain_; }
  bool graphics() const { return graphics_.has_value(); }
  // Ends the graphics bulletin with its reset; call once, after the report.
  void finish() {
    if (graphics_) graphics_->finish();
  }
  // What a dry run shows: the graphics bulletin when there is one.
  const std::string& shown() const { return graphics_ ? graphicsBytes_ : plainBytes_; }

 private:
  ChannelPrintTarget plainFile_;
  std::string plainBytes_;
  CopyingPrintTarget plain_;
  std::optional<ChannelPrintTarget> graphicsFile_;
  std::string graphicsBytes_;
  std::optional<CopyingPrintTarget> graphicsCopy_;
  std::optional<GraphicsBulletinTarget> graphics_;
  std::optional<BulletinPair> pair_;
};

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
                 const LocalTime& now, CountingMode mode, bool graphics) {
  prepareScreen(screen, scheme);
  Configuration config = readConfiguration(channels);
  const BulletinNames names = bulletinNames(config, graphics);

  AreaTable areas;
  if (channels.FEXIST(kHistoryFileName) != 0) loadHistory(channels, areas);

  requireDistinctBulletins(channels, config, names);
  channels.openForWriting(names.plain, kBulletinChannel, WriteMode::kReplaceWhole);
  if (names.graphics) {
    channels.openForWriting(*names.graphics, kGraphicsBulletinChannel, WriteMode::kReplaceWhole);
  }
  channels.openForWriting(kHistoryFileName, kHistoryWriteChannel, WriteMode::kReplaceWhole);

  ScreenPrintTarget table(screen);
  BulletinOutput output(channels, names.graphics.has_value());
  PrintTarget& bulletin = output.target();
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
  output.finish();
  if (mode == CountingMode::kDryRun) endDryRun(channels, output.shown(), output.graphics());
  // The new files go in place together, or none does. Once the last is in
  // place the run is complete: an ending signal from then on waits, and the
  // run ends as finished.
  channels.holdSignalsFromLastRename(endingSignalSet(), true);
  if (output.graphics()) {
    channels.commitReplacements({kBulletinChannel, kGraphicsBulletinChannel, kHistoryWriteChannel});
  } else {
    channels.commitReplacements({kBulletinChannel, kHistoryWriteChannel});
  }
  endProgram(kExitFinished);
}

}  // namespace tallidex
