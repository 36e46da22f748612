// SPDX-License-Identifier: MIT
// Prints the web page of one of a few made-up runs, for the tests that open
// it in a browser and check it with the HTML checker:
//
//   web_page_fixture SCENARIO            the page
//   web_page_fixture SCENARIO --figures  what the page must show, as JSON:
//                                        every figure as a decimal string,
//                                        every name as a reader sees it
//   web_page_fixture --list              the scenarios, one a line
//
// Exit status 2 for an unknown scenario.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "report/run_figures.h"
#include "report/web_page.h"

namespace {

using tallidex::AreaFigures;
using tallidex::HistoryPoint;
using tallidex::RunFigures;

// A run, and the names as the page must show them where they differ from
// the bytes given (escaped characters show as themselves; ill-formed
// UTF-8 as U+FFFD).
struct Scenario {
  RunFigures run;
  std::map<std::string, std::string> shown;
};

// A small generator, so that the large scenario is the same every time.
struct Sequence {
  std::uint64_t state;
  std::uint64_t next(std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  }
};

AreaFigures area(int number, std::string name, std::int64_t previousFiles,
                 std::int64_t previousBytes, std::int64_t newFiles, std::int64_t newBytes) {
  AreaFigures a;
  a.number = number;
  a.listName = std::move(name);
  a.hostPath = "/srv/bbs/lists/" + a.listName;
  a.previousFiles = previousFiles;
  a.previousBytes = previousBytes;
  a.newFiles = newFiles;
  a.newBytes = newBytes;
  a.files = previousFiles + newFiles;
  a.bytes = previousBytes + newBytes;
  return a;
}

void addTotals(RunFigures& run) {
  for (const AreaFigures& a : run.areas) {
    run.totalFiles += a.files;
    run.totalBytes += a.bytes;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(run.totalBytes) / 1048576.0);
  run.totalMegabytes = run.totalBytes / 1048576 < 10000 ? text : "%" + std::string(text);
}

// Daily runs ending on 2027-01-04, the system growing a little each day.
void addHistory(RunFigures& run, int days, std::uint64_t seed) {
  Sequence random{seed};
  std::int64_t files = run.totalFiles, bytes = run.totalBytes;
  std::vector<HistoryPoint> points;
  for (int d = 0; d < days; ++d) {
    HistoryPoint p;
    // Day d before 2027-01-04, by the proleptic calendar of <chrono>-free
    // arithmetic: step back through the months.
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2027, month = 1, day = 4 - d;
    while (day < 1) {
      if (--month < 1) {
        month = 12;
        --year;
      }
      day += kMonthDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT03:15:00+01:00", year, month, day);
    p.localTime = text;
    p.files = files;
    p.bytes = bytes;
    points.push_back(p);
    files -= static_cast<std::int64_t>(random.next(9));
    bytes -= static_cast<std::int64_t>(random.next(40'000'000));
    if (files < 0) files = 0;
    if (bytes < 0) bytes = 0;
  }
  run.history.assign(points.rbegin(), points.rend());
}

RunFigures header() {
  RunFigures run;
  run.bbsName = "The Lamplight Exchange";
  run.sysopName = "Ruth Okonkwo";
  run.localTime = "2027-01-04T03:15:00+01:00";
  return run;
}

// Four areas, descriptions for two of them, no history file.
Scenario small() {
  Scenario s{header(), {}};
  s.run.areas = {
      area(1, "UPLOADS", 120, 48'213'004, 7, 2'104'555), area(2, "UTILS", 341, 190'455'120, 0, 0),
      area(3, "GAMES", 96, 611'002'937, 2, 9'877'000), area(4, "TEXTS", 12, 40'960, 1, 512)};
  s.run.areas[0].description = "New uploads, checked weekly";
  s.run.areas[2].description = "Door games and shareware";
  addTotals(s.run);
  return s;
}

// Forty areas and a year of daily runs, some areas past four gigabytes.
Scenario full() {
  Scenario s{header(), {}};
  Sequence random{2027};
  for (int i = 1; i <= 40; ++i) {
    const std::int64_t files = static_cast<std::int64_t>(random.next(3000));
    const std::int64_t bytes =
        static_cast<std::int64_t>(random.next(900'000'000)) * (i % 7 == 0 ? 11 : 1);
    const std::int64_t newFiles = static_cast<std::int64_t>(random.next(40));
    const std::int64_t newBytes =
        i % 5 == 0 ? 0 : static_cast<std::int64_t>(random.next(90'000'000));
    s.run.areas.push_back(
        area(i, "AREA" + std::to_string(i * 37 % 1000), files, bytes, newFiles, newBytes));
    if (i % 3 == 0) s.run.areas.back().description = "Area number " + std::to_string(i) + " of 40";
  }
  addTotals(s.run);
  addHistory(s.run, 365, 40);
  return s;
}

// Names that are markup, quotes, controls and bytes that are not UTF-8; a
// history with a time that is not a time.
Scenario hostile() {
  Scenario s{header(), {}};
  s.run.bbsName = "<script>alert(1)</script>";
  s.run.sysopName = "O'Brien & \"Sons\" </p><p>";
  s.run.areas = {area(1, "<b>BOLD</b>", 3, 3000, 1, 1000), area(2, "A&amp;B", 5, 5, 0, 0),
                 area(3,
                      "\x01"
                      "CTRL\x7F",
                      1, 1, 0, 0),
                 area(4, "ILL\xC3(", 9, 90'000, 9, 90'000)};
  s.run.areas[0].description = "]]></desc><script>alert(2)</script>";
  s.run.areas[1].description = std::string(200, 'W');
  s.run.areas[3].description = "bytes \xFF\xFE and \xED\xA0\x80 here";
  addTotals(s.run);
  addHistory(s.run, 3, 7);
  s.run.history[1].localTime = "<i>yesterday</i>";
  s.shown = {{"\x01"
              "CTRL\x7F",
              "\xEF\xBF\xBD"
              "CTRL"
              "\xEF\xBF\xBD"},
             {"ILL\xC3(", "ILL\xEF\xBF\xBD("},
             {"bytes \xFF\xFE and \xED\xA0\x80 here",
              "bytes \xEF\xBF\xBD\xEF\xBF\xBD and \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD here"}};
  return s;
}

// No areas at all, and the one run of a new history file.
Scenario empty() {
  Scenario s{header(), {}};
  s.run.bbsName = "";
  s.run.totalMegabytes = "0.0000";
  s.run.history = {{s.run.localTime, 0, 0}};
  return s;
}

const std::map<std::string, std::function<Scenario()>>& scenarios() {
  static const std::map<std::string, std::function<Scenario()>> all = {
      {"small", small}, {"full", full}, {"hostile", hostile}, {"empty", empty}};
  return all;
}

std::string json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string json(std::int64_t n) { return "\"" + std::to_string(n) + "\""; }

void printFigures(const Scenario& s) {
  const auto shown = [&](const std::string& text) {
    const auto it = s.shown.find(text);
    return json(it == s.shown.end() ? text : it->second);
  };
  const RunFigures& r = s.run;
  std::cout << "{\"bbsName\":" << shown(r.bbsName) << ",\"sysopName\":" << shown(r.sysopName)
            << ",\"totalFiles\":" << json(r.totalFiles) << ",\"totalBytes\":" << json(r.totalBytes)
            << ",\"historyRuns\":" << r.history.size() << ",\"areas\":[";
  for (std::size_t i = 0; i < r.areas.size(); ++i) {
    const AreaFigures& a = r.areas[i];
    std::cout << (i ? "," : "") << "{\"number\":" << a.number
              << ",\"listName\":" << shown(a.listName)
              << ",\"description\":" << (a.description ? shown(*a.description) : "null")
              << ",\"previousFiles\":" << json(a.previousFiles)
              << ",\"previousBytes\":" << json(a.previousBytes)
              << ",\"newFiles\":" << json(a.newFiles) << ",\"newBytes\":" << json(a.newBytes)
              << ",\"files\":" << json(a.files) << ",\"bytes\":" << json(a.bytes) << "}";
  }
  std::cout << "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    for (const auto& [name, make] : scenarios()) std::cout << name << "\n";
    return 0;
  }
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--figures") ||
      !scenarios().contains(args[0])) {
    std::cerr << "usage: web_page_fixture --list | SCENARIO [--figures]\n";
    return 2;
  }
  const Scenario s = scenarios().at(args[0])();
  if (args.size() == 2)
    printFigures(s);
  else
    std::cout << tallidex::webPage(s.run);
  return std::cout.flush() ? 0 : 1;
}
