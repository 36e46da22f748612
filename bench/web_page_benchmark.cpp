// SPDX-License-Identifier: MIT
// Time to build the web page of a large run: 40 areas, every one with a
// description, and a history of 365 daily runs. The page's size is
// reported as the counter page_bytes.
//
//   web_page_benchmark [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "report/run_figures.h"
#include "report/web_page.h"

namespace tallidex {
namespace {

RunFigures largeRun() {
  RunFigures run;
  run.bbsName = "The Lamplight Exchange";
  run.sysopName = "Ruth Okonkwo";
  run.localTime = "2027-01-04T03:15:00+01:00";
  std::uint64_t state = 2027;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((state >> 33) % bound);
  };
  for (int i = 1; i <= 40; ++i) {
    AreaFigures a;
    a.number = i;
    a.listName = "AREA" + std::to_string(i);
    a.description = "Files of area " + std::to_string(i) + ", sorted by upload date";
    a.previousFiles = next(5000);
    a.previousBytes = next(4'000'000'000);
    a.newFiles = next(50);
    a.newBytes = next(200'000'000);
    a.files = a.previousFiles + a.newFiles;
    a.bytes = a.previousBytes + a.newBytes;
    run.totalFiles += a.files;
    run.totalBytes += a.bytes;
    run.areas.push_back(a);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(run.totalBytes) / 1048576.0);
  run.totalMegabytes = std::string("%") + text;
  for (int d = 0; d < 365; ++d) {
    // A day of 2026 and its run's totals, growing through the year.
    const int month = d * 12 / 365 + 1, day = d % 28 + 1;
    std::snprintf(text, sizeof text, "2026-%02d-%02dT03:15:00+01:00", month, day);
    const std::int64_t daysBefore = 365 - d;
    run.history.push_back(
        {text, run.totalFiles - daysBefore * 7, run.totalBytes - daysBefore * 9'000'000});
  }
  return run;
}

void BM_webPage(benchmark::State& state) {
  const RunFigures run = largeRun();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string page = webPage(run);
    size = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_webPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallidex

BENCHMARK_MAIN();
