// SPDX-License-Identifier: MIT
// Speed of the list scanner on list files in the page cache, on one core.
//
//   list_scan_benchmark [--lists=DIR] [Google Benchmark options]
//
// DIR holds the list files and the TALLIDX.CFG that names them, as
// make_lists.py writes them; the lists are scanned from DIR as the current
// folder. Without --lists the benchmark first writes four lists of 25 MB to a
// folder beside itself (kept for the next start).
//
// LISTSCAN runs the program's own scan of every configured list through the
// text-file service; entrySize classifies lines already in memory; the read
// loop is the bare floor for the same bytes: 64 KiB reads and memchr for the
// line ends, no rules at all; the reads into a block set off from its page
// show what the transfer blocks' alignment is worth.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "count/list_scan.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"
#include "textio/transfer_block.h"

namespace tallidex {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kDoubleQuote = '"';
constexpr std::string_view kListsOption = "--lists=";
constexpr std::string_view kConfigurationName = "TALLIDX.CFG";
// Lines of TALLIDX.CFG before the 40 area names, and the number of areas.
constexpr std::size_t kLinesBeforeAreas = 9;
constexpr std::size_t kMaxAreas = 40;
constexpr std::size_t kReadBlock = 64 * 1024;

struct ListSet {
  std::vector<std::string> names;  // as the configuration gives them
  std::int64_t totalBytes = 0;
};

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << '\n';
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string_view> splitCrLfLines(std::string_view data) {
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    const std::size_t end = data.find(kCarriageReturn);
    lines.push_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
    if (!data.empty() && data.front() == kLineFeed) data.remove_prefix(1);
  }
  return lines;
}

// The lists TALLIDX.CFG names in its slots 1 to areaEnd - 1.
ListSet readListSet() {
  const std::string configuration = readWholeFile(std::string(kConfigurationName));
  const std::vector<std::string_view> lines = splitCrLfLines(configuration);
  if (lines.size() < kLinesBeforeAreas + kMaxAreas + 1) {
    std::cerr << "TALLIDX.CFG is too short\n";
    std::exit(1);
  }
  const int areaEnd = std::atoi(std::string(lines[kLinesBeforeAreas + kMaxAreas]).c_str());
  ListSet set;
  for (int slot = 1; slot < areaEnd && slot <= static_cast<int>(kMaxAreas); ++slot) {
    std::string_view name = lines[kLinesBeforeAreas + slot - 1];
    if (name.size() >= 2 && name.front() == kDoubleQuote && name.back() == kDoubleQuote) {
      name = name.substr(1, name.size() - 2);
    }
    set.names.emplace_back(name);
    set.totalBytes += static_cast<std::int64_t>(std::filesystem::file_size(set.names.back()));
  }
  if (set.names.empty()) {
    std::cerr << "TALLIDX.CFG names no lists\n";
    std::exit(1);
  }
  return set;
}

const ListSet& listSet() {
  static const ListSet set = readListSet();
  return set;
}

void reportVolume(benchmark::State& state, std::int64_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesPerIteration);
  state.counters["GB"] = benchmark::Counter(static_cast<double>(bytesPerIteration) / 1e9,
                                            benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LISTSCAN(benchmark::State& state) {
  const ListSet& set = listSet();
  ChannelTable channels;
  ListCounts counts;
  for (auto _ : state) {
    counts = {};
    try {
      for (const std::string& name : set.names) LISTSCAN(channels, name, counts);
    } catch (const RunTimeFailure& failure) {
      state.SkipWithError(("run-time error " + std::to_string(failure.number())).c_str());
      return;
    }
    benchmark::DoNotOptimize(counts);
  }
  reportVolume(state, set.totalBytes);
  state.counters["files"] = static_cast<double>(counts.files);
  state.counters["bytes"] = static_cast<double>(counts.bytes);
}
BENCHMARK(BM_LISTSCAN)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_entrySize(benchmark::State& state) {
  const std::string data = readWholeFile(listSet().names.front());
  const std::vector<std::string_view> lines = splitCrLfLines(data);
  for (auto _ : state) {
    std::int64_t bytes = 0;
    try {
      for (const std::string_view line : lines) bytes += entrySize(line);
    } catch (const RunTimeFailure& failure) {
      state.SkipWithError(("run-time error " + std::to_string(failure.number())).c_str());
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
  reportVolume(state, static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_entrySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_readLoopFloor(benchmark::State& state) {
  const ListSet& set = listSet();
  std::vector<char> block(kReadBlock);
  for (auto _ : state) {
    std::int64_t lineEnds = 0;
    for (const std::string& name : set.names) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        state.SkipWithError(("cannot open " + name).c_str());
        return;
      }
      ssize_t got;
      while ((got = ::read(fd, block.data(), block.size())) > 0) {
        const char* p = block.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, kCarriageReturn, end - p)))) {
          ++lineEnds;
          ++p;
        }
      }
      ::close(fd);
    }
    benchmark::DoNotOptimize(lineEnds);
  }
  reportVolume(state, set.totalBytes);
}
BENCHMARK(BM_readLoopFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel's copy into a block that begins `offset` bytes past a page
// boundary: the transfer blocks begin on one, and this shows what a block
// a few bytes off would cost.
void BM_readIntoBlockAt(benchmark::State& state) {
  const ListSet& set = listSet();
  const auto offset = static_cast<std::size_t>(state.range(0));
  const TransferBlock storage = newTransferBlock();
  const std::size_t size = kTransferBlockSize - kTransferBlockAlignment;
  char* const block = storage.get() + offset;
  for (auto _ : state) {
    for (const std::string& name : set.names) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        state.SkipWithError(("cannot open " + name).c_str());
        return;
      }
      while (::read(fd, block, size) > 0) benchmark::DoNotOptimize(block[0]);
      ::close(fd);
    }
  }
  reportVolume(state, set.totalBytes);
}
BENCHMARK(BM_readIntoBlockAt)
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Takes --lists=DIR out of the arguments, writing default lists when it is
// missing, and makes the lists' folder the current one.
void enterListFolder(int& argc, char** argv) {
  std::string folder;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kListsOption)) {
      folder = argument.substr(kListsOption.size());
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (folder.empty()) {
    folder = TALLIDEX_DEFAULT_LISTS;
    if (!std::filesystem::exists(std::filesystem::path(folder) / kConfigurationName)) {
      const std::string command = std::string(TALLIDEX_PYTHON) + " '" + TALLIDEX_MAKE_LISTS +
                                  "' --files 4 --size-mb 25 --out '" + folder + "'";
      if (std::system(command.c_str()) != 0) {
        std::cerr << "could not write the lists: " << command << '\n';
        std::exit(1);
      }
    }
  }
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    std::cerr << "cannot enter " << folder << ": " << error.message() << '\n';
    std::exit(1);
  }
}

}  // namespace
}  // namespace tallidex

int main(int argc, char** argv) {
  tallidex::enterListFolder(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("lists", std::filesystem::current_path().string());
  benchmark::AddCustomContext("list_bytes", std::to_string(tallidex::listSet().totalBytes));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
