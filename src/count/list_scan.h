// SPDX-License-Identifier: MIT
// Counting the file entries of one file-area list.
//
// A list holds one line per file: the name in columns 1 to 12, the size
// right-aligned in columns 13 to 21, then the date and the description.
// Description and header lines begin with a character that is not a letter
// or digit, or hold no size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/text_channels.h"

namespace tallidex {

struct ListCounts {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

// The size of the entry on `line`, or 0 when the line is no entry. Error 6
// when the size field's number does not fit 32 bits, 13 for a broken type mark.
std::int32_t entrySize(std::string_view line);

// Adds the entries among `lines` and their sizes to `counts`. Errors as
// for entrySize.
void addEntries(std::span<const std::string_view> lines, ListCounts& counts);

// The list file's name for an area: the list folder followed by the area's
// list name in upper case.
std::string listFileName(std::string_view listPath, std::string_view areaName);

// The scan of a list, whatever reads its lines: `nextLines()` gives the next
// lines in bulk, none at the end; the entries among them and their sizes are
// added to `counts`.
template <typename NextLines>
void addEntriesUntilEnd(NextLines&& nextLines, ListCounts& counts) {
  for (auto lines = nextLines(); !lines.empty(); lines = nextLines()) addEntries(lines, counts);
}

// Adds the entries of the lines still to come on reading channel `channel`.
void addEntriesOnChannel(ChannelTable& channels, int channel, ListCounts& counts);

// Reads the list file `name` on the lowest free channel, one line at a time,
// and adds its entries and their sizes to `counts`.
void LISTSCAN(ChannelTable& channels, std::string_view name, ListCounts& counts);

}  // namespace tallidex
