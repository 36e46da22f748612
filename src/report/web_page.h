// SPDX-License-Identifier: MIT
// The web page of a run: the file areas' table and their charts, for the
// BBS's web site.
//
// One self-contained HTML5 document in UTF-8: its styles and its charts
// (SVG) are inline, it holds no script and refers to nothing outside
// itself. It reads on a phone 390 px wide without scrolling sideways, on a
// desktop, in a dark scheme when the browser asks for one, and on paper.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/run_figures.h"

namespace tallidex {

// The page for `figures`: the BBS name, the SysOp and the run's date; the
// table of the areas with previous, new and current files and bytes and
// the totals, every figure in full; a bar chart of each area's bytes with
// its new part hatched; and, when `figures.history` holds runs, charts of
// the system's files and megabytes over the last kMaxHistoryRuns of them.
// Every text of `figures` is escaped; bytes that are not UTF-8 show as
// U+FFFD. Never fails.
std::string webPage(const RunFigures& figures);

// The most runs the history charts show: about a year of daily runs.
inline constexpr std::size_t kMaxHistoryRuns = 365;

// `text` as HTML character data or a quoted attribute value: & < > " '
// as references; each ill-formed UTF-8 sequence (its longest bad part) and
// each code point HTML forbids in a document (controls other than tab, line
// feed and carriage return, noncharacters) as U+FFFD.
std::string htmlText(std::string_view text);

// `n` with its thousands grouped by commas: -1,234,567.
std::string groupedNumber(std::int64_t n);

}  // namespace tallidex
