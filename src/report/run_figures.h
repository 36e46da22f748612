// SPDX-License-Identifier: MIT
// The figures of one counting run as plain values, for the outputs that
// carry them beyond the bulletin: the JSON report and the web page. Every
// text here is UTF-8 (names from TALLIDX.CFG converted from code page 437).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallidex {

// One area's row of the report.
struct AreaFigures {
  int number = 0;                          // 1 to 40, in the report's order
  std::string listName;                    // as the bulletin shows it
  std::optional<std::string> description;  // from the names file, if any
  std::string hostPath;                    // where the list was read
  std::int64_t previousFiles = 0;
  std::int64_t previousBytes = 0;
  std::int64_t newFiles = 0;
  std::int64_t newBytes = 0;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

// One completed run as the history file keeps it: its time and its totals.
struct HistoryPoint {
  std::string localTime;  // ISO 8601 with the offset, as RunFigures::localTime
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

struct RunFigures {
  std::string bbsName;
  std::string sysopName;
  std::string localTime;  // ISO 8601 with its offset: 2027-01-04T01:38:59+01:00
  std::vector<AreaFigures> areas;
  std::int64_t totalFiles = 0;
  std::int64_t totalBytes = 0;
  std::string totalMegabytes;  // the bulletin's figure as it prints it, blanks trimmed
  std::vector<HistoryPoint> history;  // earlier runs and this one, oldest first; empty without a history file
};

}  // namespace tallidex
