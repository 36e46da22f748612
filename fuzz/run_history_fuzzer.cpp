// SPDX-License-Identifier: MIT
// Fuzzes the run history reader and writer on arbitrary bytes.
//
// A read either ends in a MalformedFileEnd whose line lies within the file
// and whose reason is one printable line, or gives rows that keep the
// file's rules (each run ends in its totals row, its rows share its run
// time, no area twice in a run). Those rows written out read back as the
// same rows, and the text written from them again is the same bytes; a run
// appended to them reads back too.
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "count/run_history.h"
#include "textio/malformed_file.h"

#include "fuzz_support.h"

namespace {

using tallidex::HistoryRow;
using tallidex::kTotalsRow;
using tallidex::MalformedFileEnd;
using tallidex::RunHistory;

const std::string kPath = "/srv/bbs/history.csv";

[[noreturn]] void fail(const std::string& what, std::string_view bytes) {
  tallidex::fuzzing::abortWithBytes("run_history: " + what, "file", bytes);
}

void checkRuns(const RunHistory& history, std::string_view bytes) {
  std::bitset<41> areas;
  const std::string* runTime = nullptr;
  std::size_t runs = 0;
  for (const HistoryRow& row : history.rows) {
    if (!tallidex::isRunTime(row.runTime)) fail("a row without a run time", bytes);
    if (runTime != nullptr && *runTime != row.runTime) fail("a run with two run times", bytes);
    if (row.files < 0) fail("negative files", bytes);
    if (row.area == kTotalsRow) {
      if (!row.listName.empty()) fail("a totals row with a list name", bytes);
      ++runs;
      runTime = nullptr;
      areas.reset();
      continue;
    }
    if (row.area < 1 || row.area > 40 || areas.test(static_cast<std::size_t>(row.area))) {
      fail("an area outside 1 to 40 or twice in a run", bytes);
    }
    if (row.listName.empty()) fail("an area row without a list name", bytes);
    areas.set(static_cast<std::size_t>(row.area));
    runTime = &row.runTime;
  }
  if (runTime != nullptr) fail("a run without its totals row", bytes);
  if (tallidex::runTotals(history).size() != runs) fail("runTotals misses a run", bytes);
}

RunHistory readBack(const std::string& text, std::string_view bytes, const char* what) {
  try {
    return tallidex::readRunHistory(text, kPath);
  } catch (...) {
    fail(std::string(what) + " does not read back", bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RunHistory history;
  try {
    history = tallidex::readRunHistory(bytes, kPath);
  } catch (const MalformedFileEnd& end) {
    tallidex::fuzzing::checkMalformedEnd(end, bytes, kPath, "run_history");
    return 0;
  } catch (...) {
    fail("an exception other than MalformedFileEnd", bytes);
  }
  checkRuns(history, bytes);

  const std::string text = tallidex::runHistoryText(history);
  const RunHistory again = readBack(text, bytes, "the text written");
  if (again != history) fail("the rows written read back differently", bytes);
  if (tallidex::runHistoryText(again) != text) fail("a second writing differs", bytes);

  RunHistory longer = history;
  tallidex::appendRun(longer, "2027-01-04T01:38:59+01:00", {{1, "GAMES", 1, -1}}, 1, -1);
  if (readBack(tallidex::runHistoryText(longer), bytes, "a run appended") != longer) {
    fail("a run appended reads back differently", bytes);
  }
  return 0;
}
