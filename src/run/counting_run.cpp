// SPDX-License-Identifier: MIT
#include "run/counting_run.h"

#include <limits.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "config/area_names.h"
#include "config/configuration.h"
#include "console/ending_signals.h"
#include "console/screen_print_target.h"
#include "count/count_history.h"
#include "count/list_read_ahead.h"
#include "count/list_scan.h"
#include "count/run_history.h"
#include "report/graphics_bulletin.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/web_page.h"
#include "run/dry_run.h"
#include "run/run_figures_text.h"
#include "run/run_outputs.h"
#include "textio/run_error.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr char kDoubleQuote = '"';

// Names the file `dosName` and its host path as what `failure` is about,
// unless something nearer the failing call is named already.
void aboutFile(ChannelTable& channels, RunTimeFailure& failure, std::string_view dosName) {
  failure.aboutDosName(dosName);
  if (failure.hostPath().empty() && failure.dosName() == dosName) {
    if (const std::optional<HostEntry> entry = channels.hostEntryOf(dosName)) {
      failure.aboutHostPath(entry->path);
    }
  }
}

// One step of the counting run about the file `dosName` (of area `area`, 0
// for none): a run-time failure anywhere inside gives the step's one place
// of call, and names the file and its host path when nothing nearer did.
template <typename Step>
decltype(auto) inStep(ChannelTable& channels, std::string_view dosName, int area, Step&& step,
                      std::source_location where = std::source_location::current()) {
  try {
    return step();
  } catch (RunTimeFailure& failure) {
    failure.atProgramStep(where);
    aboutFile(channels, failure, dosName);
    failure.aboutArea(area);
    throw;
  }
}

// What error 5 in the header means: a title too long for the rule, from a
// name in a hand-edited TALLIDX.CFG.
std::string titleFieldDetail(const Configuration& config) {
  constexpr std::size_t kLongestTitle = 77;  // the margins of a longer one are negative
  constexpr std::string_view kBbsTitle = "File area Totals for ";
  constexpr std::string_view kSysopTitle = "Sysop ";
  const bool bbs = kBbsTitle.size() + config.bbsName.size() > kLongestTitle;
  const std::size_t length = bbs ? config.bbsName.size() : config.sysopName.size();
  const std::size_t most = kLongestTitle - (bbs ? kBbsTitle.size() : kSysopTitle.size());
  return std::string(bbs ? "the BBS name" : "the SysOp's name") + " in TALLIDX.CFG has " +
         std::to_string(length) + " characters, more than its title line takes (" +
         std::to_string(most) + ")";
}

void prepareScreen(TextScreen& screen, const ColourScheme& scheme) {
  screen.clearScreen();
  screen.setColour(scheme.normal, scheme.background);
  screen.clearRegionAndLastRow();
  screen.setScrollRegion(1, 24);
}

// The files the run reads and must never replace: TALLIDX.CFG, the
// configured lists and the names file.
std::vector<FileName> filesTheRunReads(const Configuration& config, const Options& options) {
  std::vector<FileName> names = {dosFileName(kConfigurationFileName)};
  for (int slot = 1; slot < config.areaEnd && slot <= kMaxAreas; ++slot) {
    names.push_back(dosFileName(listFileName(config.listPath, config.areaFiles[slot])));
  }
  if (options.names) names.push_back(hostFileName(*options.names));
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
    requireRoomForGraphicsName(config);
    names.graphics = graphicsBulletinName(names.plain);
  }
  return names;
}

bool jsonToStandardOutput(const Options& options) { return options.json && *options.json == "-"; }
bool pageToStandardOutput(const Options& options) { return options.html && *options.html == "-"; }

// The document the command line sends to standard output instead of a file
// ("-"); the options allow one at most.
std::function<std::string(const RunFigures&)> standardOutputDocument(const Options& options) {
  if (jsonToStandardOutput(options)) return jsonReport;
  if (pageToStandardOutput(options)) return webPage;
  return nullptr;
}

// A host path as a SysOp finds it: from the root.
std::string absoluteHostPath(const std::string& path) {
  if (path.starts_with('/')) return path;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  return joinHostPath(buffer, path);
}

// What the command line's input files hold: the areas' descriptions and the
// runs so far. Read before anything is written; a missing history is a new one.
struct RunInputs {
  AreaNames names;
  RunHistory history;
};

RunInputs readRunInputs(ChannelTable& channels, const Options& options) {
  RunInputs inputs;
  if (options.names) {
    const std::optional<std::string> bytes =
        channels.readWholeFile(hostFileName(*options.names), true);
    inputs.names = readAreaNames(*bytes, absoluteHostPath(*options.names));
  }
  if (options.history) {
    const std::optional<std::string> bytes =
        channels.readWholeFile(hostFileName(*options.history), false);
    if (bytes) inputs.history = readRunHistory(*bytes, absoluteHostPath(*options.history));
  }
  return inputs;
}

// The files this run writes, in the order they go in place: the bulletin,
// the graphics bulletin, OLDCOUNT.DAT, then those the command line asks for.
RunOutputs runOutputs(const BulletinNames& bulletins, const Options& options,
                      const RunHistory& history) {
  RunOutputs outputs;
  outputs.push_back({dosFileName(bulletins.plain), kBulletinChannel, nullptr});
  if (bulletins.graphics) {
    outputs.push_back({dosFileName(*bulletins.graphics), kGraphicsBulletinChannel, nullptr});
  }
  outputs.push_back({dosFileName(kHistoryFileName), kHistoryWriteChannel, nullptr});
  if (options.json && !jsonToStandardOutput(options)) {
    outputs.push_back({hostFileName(*options.json), kJsonReportChannel, jsonReport});
  }
  if (options.html && !pageToStandardOutput(options)) {
    outputs.push_back({hostFileName(*options.html), kWebPageChannel, webPage});
  }
  if (options.history) {
    outputs.push_back({hostFileName(*options.history), kRunHistoryChannel,
                       [&history](const RunFigures&) { return runHistoryText(history); }});
  }
  return outputs;
}

// One area's row as the figures carry it.
AreaFigures areaFigures(int slot, const std::string& areaName, std::string hostPath,
                        const AreaCounts& area, const AreaNames& names) {
  AreaFigures figures;
  figures.number = slot;
  figures.listName = utf8OfCp437(areaName);
  figures.description = areaDescription(names, figures.listName);
  figures.hostPath = std::move(hostPath);
  figures.previousFiles = area.prevFiles;
  figures.previousBytes = area.prevBytes;
  figures.newFiles = area.newFiles;
  figures.newBytes = area.newBytes;
  figures.files = area.files;
  figures.bytes = area.bytes;
  return figures;
}

// The run's figures complete: names, time, totals; with a run history, this
// run added to it and every run's totals.
void completeFigures(RunFigures& figures, const Configuration& config, const LocalTime& now,
                     std::int64_t totalFiles, std::int64_t totalBytes, RunHistory* history) {
  figures.bbsName = utf8OfCp437(config.bbsName);
  figures.sysopName = utf8OfCp437(config.sysopName);
  figures.localTime = isoLocalTime(now);
  figures.totalFiles = totalFiles;
  figures.totalBytes = totalBytes;
  figures.totalMegabytes = totalMegabytesText(totalBytes);
  if (history == nullptr) return;
  std::vector<HistoryArea> areas;
  areas.reserve(figures.areas.size());
  for (const AreaFigures& area : figures.areas) {
    areas.push_back({area.number, area.listName, area.files, area.bytes});
  }
  appendRun(*history, figures.localTime, areas, totalFiles, totalBytes);
  for (const RunTotals& run : runTotals(*history)) {
    figures.history.push_back({run.runTime, run.files, run.bytes});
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

void requireRoomForGraphicsName(const Configuration& config) {
  if (!graphicsBulletinName(config.bulletinPath + config.bulletinName)) {
    throw GraphicsNameEnd(config.bulletinName);
  }
}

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
                 const LocalTime& now, const Options& options) {
  prepareScreen(screen, scheme);
  Configuration config =
      inStep(channels, kConfigurationFileName, 0, [&] { return readConfiguration(channels); });
  const BulletinNames names = bulletinNames(config, options.graphics);

  AreaTable areas;
  inStep(channels, kHistoryFileName, 0, [&] {
    if (channels.FEXIST(kHistoryFileName) != 0) loadHistory(channels, areas);
  });
  // The outputs' test and opening are one step, with one address: a
  // failure names the output's own file where the channel table knows it,
  // the bulletin otherwise. The inputs are read between the two: the run
  // history is an output that is read too, and a file of the run named as
  // the history is refused as such before it is read as a bad history.
  const std::source_location outputsStep = std::source_location::current();
  RunInputs inputs;
  const RunOutputs outputs = runOutputs(names, options, inputs.history);
  inStep(
      channels, names.plain, 0,
      [&] { requireDistinctOutputs(channels, outputs, filesTheRunReads(config, options)); },
      outputsStep);
  inputs = readRunInputs(channels, options);
  inStep(
      channels, names.plain, 0, [&] { openOutputs(channels, outputs); }, outputsStep);

  ScreenPrintTarget table(screen);
  BulletinOutput output(channels, names.graphics.has_value());
  PrintTarget& bulletin = output.target();
  try {
    writeReportHeader(table, bulletin, config.bbsName, config.sysopName, now);
  } catch (RunTimeFailure& failure) {
    if (failure.number() == static_cast<std::uint16_t>(RunError::kBadArgument)) {
      aboutFile(channels, failure, kConfigurationFileName);
      failure.aboutDetail(titleFieldDetail(config));
    }
    throw;
  }
  std::int64_t totalFiles = 0;
  std::int64_t totalBytes = 0;
  const auto standardOutput = standardOutputDocument(options);
  // The run history is one of the outputs made from the figures.
  const bool figuresWanted = needsFigures(outputs) || bool(standardOutput);
  RunFigures figures;

  ListReadAhead readAhead(config.listPath, config.areaFiles, config.areaEnd);
  // An areaEnd outside 1 to 41 runs on until a missing list or slot 41 stops it.
  int i = 1;
  for (; i != config.areaEnd; ++i) {
    // Slot 41 is reached only through an areaEnd outside 1 to 41 (error 9).
    try {
      config.areaFiles[i] = upperCase(config.areaFiles[i]);
    } catch (RunTimeFailure& failure) {
      aboutFile(channels, failure, kConfigurationFileName);
      failure.aboutDetail("its last line, the end of the areas, reads " +
                          std::to_string(config.areaEnd) + ", not 1 to 41");
      throw;
    }
    const std::string listName = listFileName(config.listPath, config.areaFiles[i]);
    AreaCounts& area = areas[i];
    ListCounts counts{area.files, area.bytes};
    std::string listPath;
    // The list's check and scan are one step: whatever fails names the area.
    inStep(channels, listName, i, [&] {
      LISTCHECK(screen, channels, scheme, listName, config.areaFiles[i], i);
      // Where the list was found, as the scan that follows reads it.
      if (figuresWanted) listPath = channels.heldFilePath();
      readAhead.LISTSCAN(channels, i, listName, counts);
    });
    area.files = counts.files;
    area.bytes = counts.bytes;
    writeHistoryLine(channels, kHistoryWriteChannel, area);
    workOutDifferences(area);
    totalFiles += area.files;
    totalBytes += area.bytes;
    writeReportRow(table, bulletin, i, config.areaFiles[i], area);
    if (figuresWanted) {
      figures.areas.push_back(
          areaFigures(i, config.areaFiles[i], std::move(listPath), area, inputs.names));
    }
  }
  for (int slot = config.areaEnd; slot <= kMaxAreas; ++slot) {
    areas[slot].files = 0;
    areas[slot].bytes = 0;
    writeHistoryLine(channels, kHistoryWriteChannel, areas[slot]);
  }
  writeReportTotals(table, bulletin, totalFiles, totalBytes);
  output.finish();
  if (figuresWanted) {
    completeFigures(figures, config, now, totalFiles, totalBytes,
                    options.history ? &inputs.history : nullptr);
  }
  if (options.dryRun) {
    if (standardOutput) endDryRunShowing(channels, standardOutput(figures));
    endDryRun(channels, output.shown(), output.graphics());
  }
  writeFigureOutputs(channels, outputs, figures);
  // The new files go in place together, or none does. Once the last is in
  // place the run is complete: an ending signal from then on waits, and the
  // run ends as finished.
  channels.holdSignalsFromLastRename(endingSignalSet(), true);
  commitOutputs(channels, outputs);
  if (standardOutput) throw FinishedWithOutput(standardOutput(figures));
  endProgram(kExitFinished);
}

}  // namespace tallidex
