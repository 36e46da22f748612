// SPDX-License-Identifier: MIT
// Fuzzes the list scanner on arbitrary list files.
//
// Input layout: byte 0 chooses how many bytes each host read of the run
// may deliver (block edges anywhere, low four bits) and, when its high four
// bits are 1010, that a worker thread scans the list ahead instead, as the
// second list of a run; the rest is the list file, on a host in memory. The
// files and bytes either gives must equal an independent count: lines split
// by the line rules, an entry is a line of two characters or more that
// begins with a letter or digit and whose size field (characters 13 to 21)
// rounds to a size other than 0. A size field of blanks, digits and a sign
// is read here without the number reader; any other field goes through
// textToNumber, whose own fuzzer checks it. Failures must be 6 or 13 and
// match the count's.
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "count/list_read_ahead.h"
#include "count/list_scan.h"
#include "textio/fault_host_files.h"
#include "textio/number_reader.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

#include "fuzz_support.h"

namespace {

using tallidex::RunTimeFailure;

using tallidex::fuzzing::InputFile;
using tallidex::fuzzing::referenceLines;

constexpr std::size_t kSizeFieldStart = 12;
constexpr std::size_t kSizeFieldLength = 9;
// Byte 0's high four bits that ask for the read-ahead: one input in 16 pays
// for a thread.
constexpr std::uint8_t kReadAheadFlag = 0xA0;

constexpr std::size_t kWorkerStackBytes = 256 * 1024;

std::string_view gBytes;

[[noreturn]] void fail(const char* what) {
  tallidex::fuzzing::abortWithBytes("list_scanner: " + std::string(what), "file", gBytes);
}

bool isLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A size field of blanks, tabs, line feeds, carriage returns, one leading
// sign and digits, read directly; nullopt for any other field.
std::optional<std::int64_t> plainSize(std::string_view field) {
  std::int64_t value = 0;
  bool negative = false;
  bool started = false;
  for (const char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if ((c == '+' || c == '-') && !started) {
      negative = c == '-';
      started = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    started = true;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// A line's size by the entry rules (0: no entry), or a run-time error.
struct Size {
  std::int64_t bytes = 0;
  int error = 0;
};

Size sizeOf(std::string_view line) {
  if (line.size() < 2 || !isLetterOrDigit(line[0])) return {};
  const std::string_view field =
      line.size() > kSizeFieldStart ? line.substr(kSizeFieldStart, kSizeFieldLength) : "";
  if (const std::optional<std::int64_t> plain = plainSize(field)) return {*plain, 0};
  try {
    return {tallidex::roundToInt32(tallidex::textToNumber(field)), 0};
  } catch (const RunTimeFailure& failure) {
    return {0, failure.number()};
  }
}

}  // namespace

// The workers' threads get a stack of 1 MiB, not the process's 8 MiB: the
// address sanitizer clears the shadow of a thread's whole stack when it
// ends, which made a worker input cost as much as eight others.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kWorkerStackBytes) != 0 ||
      pthread_setattr_default_np(&attributes) != 0) {
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t readLimit = (data[0] & 0x0F) % 9;  // 0: whole blocks
  const bool scanAhead = (data[0] & 0xF0) == kReadAheadFlag;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  gBytes = bytes;

  tallidex::ListCounts expected;
  int expectedError = 0;
  for (const std::string& line : referenceLines(bytes)) {
    const Size entry = sizeOf(line);
    int error = 0;
    std::int64_t single = 0;
    try {
      single = tallidex::entrySize(line);
    } catch (const RunTimeFailure& failure) {
      error = failure.number();
    } catch (...) {
      fail("entrySize: an exception other than a run-time failure");
    }
    if (error != entry.error || (error == 0 && single != entry.bytes)) {
      fail("entrySize differs from the entry rules");
    }
    if (entry.error != 0) {
      expectedError = entry.error;
      break;
    }
    if (entry.bytes != 0) {
      ++expected.files;
      expected.bytes += entry.bytes;
    }
  }

  auto check = [&](const char* who, int error, const tallidex::ListCounts& counts) {
    if (error != 0 && error != 6 && error != 13) fail("an error other than 6 and 13");
    if (error != expectedError) fail("the failure differs from the independent count's");
    if (error == 0 && (counts.files != expected.files || counts.bytes != expected.bytes)) {
      std::fprintf(stderr, "%s: %lld files %lld bytes; count %lld files %lld bytes\n", who,
                   static_cast<long long>(counts.files), static_cast<long long>(counts.bytes),
                   static_cast<long long>(expected.files), static_cast<long long>(expected.bytes));
      fail("the counts differ from the independent count");
    }
  };

  if (!scanAhead) {
    InputFile& file = InputFile::of(bytes, "AREA1.LST", readLimit);
    tallidex::ListCounts counts;
    int error = 0;
    try {
      tallidex::LISTSCAN(file.channels, file.programName, counts);
    } catch (const RunTimeFailure& failure) {
      error = failure.number();
    } catch (...) {
      fail("LISTSCAN: an exception other than a run-time failure");
    }
    check("LISTSCAN", error, counts);
    return 0;
  }

  // A run whose first list starts the workers: the second is scanned ahead,
  // and the run takes the worker's counts, or meets the worker's error
  // itself at the list's turn. Both lists lie on the host in memory; the
  // run reads them through the short reads byte 0 asks for, the workers
  // (which must not share the fault host's counts) from the memory host
  // itself.
  InputFile& file = InputFile::of(bytes, "AREA1.LST", readLimit);
  file.memory.writeFile("/AREA0.LST", "");
  const std::string firstName = "C:\\AREA0.LST";
  tallidex::SlotTable<std::string> names;
  names[1] = firstName;
  names[2] = file.programName;
  // The workers take no file changed in the clock's tick they begin in. The
  // memory host stamps its changes long before today, so every input's list
  // counts as settled and the worker's counts must be taken; the test below
  // still asks the clock, as the workers do.
  struct timespec clock {};
  clock_gettime(CLOCK_REALTIME_COARSE, &clock);
  struct stat info {};
  const bool settled =
      file.memory.stat("/AREA1.LST", &info) == 0 &&
      (info.st_ctim.tv_sec < clock.tv_sec ||
       (info.st_ctim.tv_sec == clock.tv_sec && info.st_ctim.tv_nsec < clock.tv_nsec));
  if (!settled) fail("the memory host's change time is not in the past");
  tallidex::ListReadAhead readAhead("", names, 3, tallidex::ReadAheadPolicy::kAlways, file.memory);
  tallidex::ListCounts counts;
  int error = 0;
  try {
    tallidex::ListCounts firstCounts;
    readAhead.LISTSCAN(file.channels, 1, firstName, firstCounts);
    readAhead.waitUntilScannedAhead();
    readAhead.LISTSCAN(file.channels, 2, file.programName, counts);
  } catch (const RunTimeFailure& failure) {
    error = failure.number();
  } catch (...) {
    fail("read-ahead: an exception other than a run-time failure");
  }
  check("read-ahead", error, counts);
  if (error == 0 && readAhead.listsTakenAhead() != 1) {
    fail("the worker's scan was not taken");
  }
  return 0;
}
