// SPDX-License-Identifier: MIT
// Prints jsonReport's document for one of a few sets of figures, for the
// test that checks the documents against doc/tallidex-report.schema.json
// with a JSON Schema validator.
//
//   json_report_sample --list     the names of the sets, one a line
//   json_report_sample NAME       the document of set NAME
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/json_report.h"

namespace {

using tallidex::AreaFigures;
using tallidex::RunFigures;

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

RunFigures base() {
  RunFigures figures;
  figures.bbsName = "The Night Owl";
  figures.sysopName = "Kim Sysop";
  figures.localTime = "2027-01-04T01:38:59+01:00";
  return figures;
}

AreaFigures area(int number, std::string listName, std::int64_t files, std::int64_t bytes) {
  AreaFigures figures;
  figures.number = number;
  figures.hostPath = "/srv/bbs/lists/" + listName;
  figures.listName = std::move(listName);
  figures.files = files;
  figures.bytes = bytes;
  return figures;
}

// A typical night: two areas, one grown, one described.
RunFigures typical() {
  RunFigures figures = base();
  AreaFigures games = area(1, "GAMES", 120, 34567890);
  games.description = "Games for DOS";
  games.previousFiles = 118;
  games.previousBytes = 34000000;
  games.newFiles = 2;
  games.newBytes = 567890;
  figures.areas.push_back(games);
  AreaFigures utils = area(2, "UTILS", 75, 1200345);
  utils.previousFiles = 80;
  utils.previousBytes = 1300000;
  figures.areas.push_back(utils);
  figures.totalFiles = 195;
  figures.totalBytes = 35768235;
  figures.totalMegabytes = "34.1113";
  return figures;
}

// No area configured: an empty list, zero totals.
RunFigures noAreas() {
  RunFigures figures = base();
  figures.localTime = "2027-07-01T12:00:00Z";
  figures.totalMegabytes = "0.0000";
  return figures;
}

// All 40 areas, with the 64-bit extremes and negative sizes.
RunFigures extremes() {
  RunFigures figures = base();
  figures.localTime = "2027-01-04T01:38:59-09:30";
  for (int number = 1; number <= 40; ++number) {
    AreaFigures slot = area(number, "AREA" + std::to_string(number), kMost, kLeast);
    slot.previousFiles = kLeast;
    slot.previousBytes = kMost;
    slot.newFiles = kMost;
    slot.newBytes = kMost;
    if (number % 2 == 0) slot.description = std::string(300, 'x');
    figures.areas.push_back(slot);
  }
  figures.totalFiles = kMost;
  figures.totalBytes = kLeast;
  figures.totalMegabytes = "%-8796093022208.0000";
  return figures;
}

// Every string with what JSON must escape, and a host path not in UTF-8.
RunFigures awkwardTexts() {
  RunFigures figures = base();
  figures.bbsName = "\"Quotes\" \\ and \t tabs";
  constexpr char kControls[] = "NUL\0, ESC\x1B, DEL\x7F";
  figures.sysopName = std::string(kControls, sizeof kControls - 1);
  AreaFigures odd = area(7, "\xC3\x84PFEL", 1, -5);
  odd.hostPath = "/srv/bbs/\xE9t\xE9/\xFF\xFE\xC3";
  odd.description = "line\nbreak, \xE2\x80\xA8separator, \xF0\x9F\x98\x80 emoji";
  figures.areas.push_back(odd);
  figures.totalFiles = 1;
  figures.totalBytes = -5;
  figures.totalMegabytes = "-.0000";
  return figures;
}

// Megabytes beyond the bulletin's column, marked there with "%".
RunFigures overflowingMegabytes() {
  RunFigures figures = typical();
  figures.totalBytes = 12945299456;
  figures.totalMegabytes = "%12345.5996";
  return figures;
}

const std::vector<std::pair<std::string_view, std::function<RunFigures()>>> kSets = {
    {"typical", typical},
    {"no-areas", noAreas},
    {"extremes", extremes},
    {"awkward-texts", awkwardTexts},
    {"overflowing-megabytes", overflowingMegabytes},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: json_report_sample --list | NAME\n", stderr);
    return 2;
  }
  const std::string_view wanted = argv[1];
  for (const auto& [name, make] : kSets) {
    if (wanted == "--list") {
      std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    } else if (wanted == name) {
      const std::string json = tallidex::jsonReport(make());
      std::fwrite(json.data(), 1, json.size(), stdout);
      return 0;
    }
  }
  if (wanted == "--list") return 0;
  std::fprintf(stderr, "json_report_sample: no set named %s\n", argv[1]);
  return 2;
}
