// SPDX-License-Identifier: MIT
#include "run/run_outputs.h"

#include <algorithm>

namespace tallidex {

// Takes a run's list of outputs through its stages: names are checked against each other and the
// inputs, channels opened, texts made from the figures written, and the replacements committed.
// The calls belong in that order, since writing and committing use the channels that openOutputs
// opened.
bool needsFigures(const RunOutputs& outputs) {
  return std::any_of(outputs.begin(), outputs.end(),
                     [](const RunOutput& output) { return bool(output.fromFigures); });
}

void requireDistinctOutputs(ChannelTable& channels, const RunOutputs& outputs,
                            std::span<const FileName> inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    std::vector<FileName> others(inputs.begin(), inputs.end());
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      // An output is left out of its own comparison, or it would clash with itself.
      if (j != i) others.push_back(outputs[j].name);
    }
    channels.requireDistinctFile(outputs[i].name, others);
  }
}

void openOutputs(ChannelTable& channels, const RunOutputs& outputs) {
  for (const RunOutput& output : outputs) {
    channels.openForWriting(output.name, output.channel, WriteMode::kReplaceWhole);
  }
}

void writeFigureOutputs(ChannelTable& channels, const RunOutputs& outputs,
                        const RunFigures& figures) {
  for (const RunOutput& output : outputs) {
    if (output.fromFigures) channels.writeText(output.channel, output.fromFigures(figures));
  }
}

void commitOutputs(ChannelTable& channels, const RunOutputs& outputs) {
  std::vector<int> group;
  group.reserve(outputs.size());
  for (const RunOutput& output : outputs) group.push_back(output.channel);
  // The channels go over in one call, as one group, after their texts are written.
  channels.commitReplacements(group);
}

}  // namespace tallidex
