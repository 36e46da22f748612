// SPDX-License-Identifier: MIT
// The run as one JSON document, for web pages and scripts: the figures of
// the bulletin without its layout. doc/tallidex-report.schema.json gives
// its form; an example:
//
//   {
//     "format": "tallidex-report",
//     "version": 1,
//     "bbs_name": "The Night Owl",
//     "sysop_name": "Kim Sysop",
//     "local_time": "2027-01-04T01:38:59+01:00",
//     "areas": [
//       {
//         "number": 1,
//         "list_name": "GAMES",
//         "description": "Games for DOS",
//         "host_path": "/srv/bbs/lists/GAMES",
//         "previous": {"files": 118, "bytes": 34000000},
//         "new": {"files": 2, "bytes": 567890},
//         "current": {"files": 120, "bytes": 34567890}
//       }
//     ],
//     "totals": {"files": 120, "bytes": 34567890, "megabytes": 32.9665}
//   }
//
// Integers are written exactly as the 64-bit values they are. Strings are
// UTF-8, escaped by the JSON rules; bytes that are not UTF-8 (a host path
// may hold any bytes but "/" and NUL) each become U+FFFD, so the document
// is always valid JSON, but such a path no longer names its file exactly.
#pragma once

#include <string>
#include <string_view>

#include "report/run_figures.h"

namespace tallidex {

inline constexpr std::string_view kJsonReportFormat = "tallidex-report";
inline constexpr int kJsonReportVersion = 1;

// The document, indented by two blanks a level, ending in a line feed.
std::string jsonReport(const RunFigures& figures);

// `text` as a JSON string between its double quotes: quote, backslash and
// the control characters escaped (and U+2028, U+2029, which some
// JavaScript readers take for line ends), bytes that are not UTF-8 as U+FFFD.
std::string jsonString(std::string_view text);

// The bulletin's megabytes figure ("117.7376", "%12345.5996", ".5000") as a
// JSON number ("117.7376", "12345.5996", "0.5000"): the overflow mark and
// blanks dropped, a zero put before a bare decimal point. Empty when the
// figure is not a number at all.
std::string jsonMegabytes(std::string_view bulletinFigure);

}  // namespace tallidex
