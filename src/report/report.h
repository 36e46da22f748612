// SPDX-License-Identifier: MIT
// The report: the bulletin callers read, and the same table on the screen.
//
// The run writes the header, one row per configured area and the totals, in
// that order. Each piece goes to both targets; the screen and the bulletin
// differ only in the few lines noted below. A bulletin target that shows
// the parts of the table apart (report_parts.h) is told where each begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "count/count_history.h"
#include "textio/local_clock.h"
#include "textio/print_statement.h"

namespace tallidex {

// Header: (bulletin only) an empty line, the rule, the three centred titles,
// the rule, an empty line (one blank on the bulletin), the three headings.
// Error 5 when a title is too long to centre on the 76-character rule.
void writeReportHeader(PrintTarget& screen, PrintTarget& bulletin, std::string_view bbsName,
                       std::string_view sysopName, const LocalTime& now);

// The row of area `slot`: number, name, then previous, new and total files
// and bytes, each in its column.
void writeReportRow(PrintTarget& screen, PrintTarget& bulletin, int slot, std::string_view areaName,
                    const AreaCounts& area);

// The system totals in files and megabytes. The screen line is left open.
void writeReportTotals(PrintTarget& screen, PrintTarget& bulletin, std::int64_t totalFiles,
                       std::int64_t totalBytes);

// The megabytes figure of the totals as the bulletin prints it, without the
// blanks before it: "2.4738", ".5000", "%12345.5996" when it overflows.
std::string totalMegabytesText(std::int64_t totalBytes);

}  // namespace tallidex
