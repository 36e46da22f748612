// SPDX-License-Identifier: MIT
// The files a counting run writes, as one list: each with its name, what
// writes it and the channel it is written on.
//
// The list drives every step the files go through together: none may be
// another file of the run (error 55), each is opened as a whole-file
// replacement before the report begins, the ones made from the run's
// figures are written once the totals are known, and at the end they go in
// place together, all of them or none. A dry run throws every one away.
// Another output is one more entry, with its channel and its writer.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "report/run_figures.h"
#include "textio/text_channels.h"

namespace tallidex {

// The channels of the run's outputs; each output has its own.
inline constexpr int kBulletinChannel = 3;
inline constexpr int kHistoryWriteChannel = 4;
inline constexpr int kGraphicsBulletinChannel = 5;
inline constexpr int kJsonReportChannel = 6;
inline constexpr int kRunHistoryChannel = 7;
inline constexpr int kWebPageChannel = 8;

struct RunOutput {
  FileName name;
  int channel = 0;
  // The whole file from the run's figures, written after the totals; empty
  // for the files that the report and the count history fill line by line
  // during the area loop.
  std::function<std::string(const RunFigures&)> fromFigures;
};

using RunOutputs = std::vector<RunOutput>;

// True when some output is made from the run's figures.
bool needsFigures(const RunOutputs& outputs);

// Error 55 when an output is the same file as another output or as one of
// `inputs` (requireDistinctFile's sense of the same file). The outputs are
// taken in their order, each against every other file.
void requireDistinctOutputs(ChannelTable& channels, const RunOutputs& outputs,
                            std::span<const FileName> inputs);

// Opens every output on its channel as a whole-file replacement.
void openOutputs(ChannelTable& channels, const RunOutputs& outputs);

// Writes the outputs made from `figures` to their channels.
void writeFigureOutputs(ChannelTable& channels, const RunOutputs& outputs,
                        const RunFigures& figures);

// Puts every output in place together, in the list's order: all or none.
void commitOutputs(ChannelTable& channels, const RunOutputs& outputs);

}  // namespace tallidex
