// SPDX-License-Identifier: MIT
// The run history: every completed run's figures, for trends over time.
//
// A CSV file (RFC 4180) in UTF-8 with CR LF line ends. The header line
//
//   run_time,area,list_name,files,bytes
//
// is followed, for each run in the order the runs were made, by one row per
// area in the report's order and then the run's totals row, whose area
// field is "total" and whose list name is empty:
//
//   2027-01-04T01:38:59+01:00,1,GAMES,120,34567890
//   2027-01-04T01:38:59+01:00,2,UTILS,75,1200345
//   2027-01-04T01:38:59+01:00,total,,195,35767235
//
// The run time is the run's local date and time in ISO 8601 with its
// offset from UTC (YYYY-MM-DDThh:mm:ss+hh:mm, or Z for UTC), the same in
// every row of a run. The area is 1 to 40, at most once in a run. Files are
// 0 or more; bytes may be negative, as a list's size field may be. Both are
// exact 64-bit integers. The totals row carries the run's system totals as
// the report gives them, which need not be the sum of the rows above it.
// A field that holds a comma, a double quote, a line end or blanks at
// either end is written between double quotes, a quote in it doubled.
//
// Reading takes what a spreadsheet may make of the file when it saves it
// again: fields between quotes, LF line ends, a byte order mark. Every line
// ends in a line end, the last one too, so that a file cut short within its
// last number is told from a whole one. An empty file is a history with no
// runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallidex {

inline constexpr std::string_view kRunHistoryHeader = "run_time,area,list_name,files,bytes";
inline constexpr std::string_view kTotalsRowArea = "total";
inline constexpr int kTotalsRow = 0;  // HistoryRow::area of a run's totals row

struct HistoryRow {
  std::string runTime;
  int area = kTotalsRow;  // 1 to 40, or kTotalsRow
  std::string listName;   // empty in a totals row
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  bool operator==(const HistoryRow&) const = default;
};

struct RunHistory {
  std::vector<HistoryRow> rows;  // in the file's order; each run ends in its totals row
  bool operator==(const RunHistory&) const = default;
};

// One area's figures for a run that is added to the history.
struct HistoryArea {
  int number = 0;  // 1 to 40
  std::string listName;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

// A run's time and system totals, as its totals row holds them.
struct RunTotals {
  std::string runTime;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  bool operator==(const RunTotals&) const = default;
};

// Reads the history file's `bytes`; `hostPath` is where they were read, for
// the line that reports a fault. Ends the program with a MalformedFileEnd
// naming the line for bytes that are not UTF-8, a header other than the one
// above, bad quoting, a last line without its line end, a row without five fields, a run time not
// in the form above, an area that is neither 1 to 40 nor "total", an area twice in a run, a list
// name missing (or given in a totals row), files or bytes that are not an integer in range, a run
// whose rows differ in their run time, and rows at the end without their run's totals row.
RunHistory readRunHistory(std::string_view bytes, const std::string& hostPath);

// Adds a run at the end: a row for each of `areas` in their order, then the
// totals row. REQUIRES (else std::invalid_argument): `runTime` in the form
// above, each area's number 1 to 40 and not repeated, its list name not
// empty and UTF-8, its files and `totalFiles` not negative.
void appendRun(RunHistory& history, std::string_view runTime, const std::vector<HistoryArea>& areas,
               std::int64_t totalFiles, std::int64_t totalBytes);

// The file's text: header and rows, each line ending in CR LF. Reading it
// back gives `history` again, and for a file this program wrote, the text
// is the same bytes as were read.
std::string runHistoryText(const RunHistory& history);

// Each run's time and totals, in the file's order (oldest first).
std::vector<RunTotals> runTotals(const RunHistory& history);

// Whether `text` is a run time in the form above.
bool isRunTime(std::string_view text);

}  // namespace tallidex
