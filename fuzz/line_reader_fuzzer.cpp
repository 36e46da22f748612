// SPDX-License-Identifier: MIT
// Fuzzes the line reader on arbitrary file contents.
//
// The input's first byte chooses how many bytes each host read may deliver
// (low four bits, so that block edges fall anywhere) and how the lines are
// taken (high four bits: with atEndOfData and readLine, with readLineView,
// or in batches with readLines); the rest is written to a file in memory,
// which is read until the data ends. Every line must equal the one an
// independent splitter gives by the line rules: a carriage return or a line
// feed ends a line, a line feed after the ending carriage return is
// consumed, byte 0 is dropped, byte 26 ends the data, a line keeps its
// first 32767 bytes. One more line must fail with error 62.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "textio/fault_host_files.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

#include "fuzz_support.h"

namespace {

using tallidex::ChannelTable;
using tallidex::RunTimeFailure;
using tallidex::fuzzing::InputFile;
using tallidex::fuzzing::referenceLines;

constexpr int kInputPastEnd = 62;
constexpr int kChannel = 7;

[[noreturn]] void fail(const char* what, std::string_view bytes, std::size_t line) {
  tallidex::fuzzing::abortWithBytes(
      "line_reader: " + std::string(what) + " (line " + std::to_string(line) + ")", "file", bytes);
}

// One reading of the input: its file, the lines the line rules give, and
// the channel table the file is read through.
struct LineReading {
  LineReading(InputFile& input, std::string_view data, const std::vector<std::string>& lines)
      : bytes(data), file(input), expected(lines), channels(input.channels) {}

  // Opens the file on kChannel, then runs read(); any exception is a
  // failed check, reported with lines() as the count of lines read so far.
  template <typename Read, typename Lines>
  void openAndRead(const char* reading, Read read, Lines lines) {
    try {
      channels.openForReading(file.programName, kChannel);
      read();
    } catch (const RunTimeFailure& failure) {
      std::fprintf(stderr, "error %d\n", failure.number());
      fail(("a run-time error while " + std::string(reading)).c_str(), bytes, lines());
    } catch (...) {
      fail("an exception other than a run-time failure", bytes, lines());
    }
  }

  std::string_view bytes;
  InputFile& file;
  const std::vector<std::string>& expected;
  ChannelTable& channels;
};

template <typename ReadLine>
void readAll(LineReading& reading, ReadLine readLine) {
  const std::string_view bytes = reading.bytes;
  const std::vector<std::string>& expected = reading.expected;
  ChannelTable& channels = reading.channels;
  std::size_t line = 0;
  reading.openAndRead(
      "reading the lines",
      [&] {
        while (!channels.atEndOfData(kChannel)) {
          // Every line takes at least one byte.
          if (line > bytes.size() || line >= expected.size()) {
            fail("more lines than the data holds", bytes, line);
          }
          const std::string got = readLine(channels);
          if (got != expected[line]) {
            fail("a line differs from the line rules", bytes, line);
          }
          ++line;
        }
      },
      [&] { return line; });
  if (line != expected.size()) fail("fewer lines than the data holds", bytes, line);
  try {
    readLine(channels);
    fail("readLine past the end did not fail", bytes, line);
  } catch (const RunTimeFailure& failure) {
    if (failure.number() != kInputPastEnd) fail("readLine past the end: not error 62", bytes, line);
  } catch (...) {
    fail("an exception other than a run-time failure", bytes, line);
  }
  if (!channels.atEndOfData(kChannel)) fail("the data came back after its end", bytes, line);
  channels.closeChannel(kChannel);
}

// The same lines, taken a block's worth at a time with readLines.
void readInBatches(LineReading& reading) {
  const std::string_view bytes = reading.bytes;
  ChannelTable& channels = reading.channels;
  std::vector<std::string> got;
  reading.openAndRead(
      "reading the lines in batches",
      [&] {
        for (auto lines = channels.readLines(kChannel); !lines.empty();
             lines = channels.readLines(kChannel)) {
          for (const std::string_view line : lines) got.emplace_back(line);
          if (got.size() > bytes.size()) fail("more lines than the data holds", bytes, got.size());
        }
      },
      [&] { return got.size(); });
  if (got != reading.expected) {
    fail("the batches differ from the line rules", bytes, got.size());
  }
  if (!channels.atEndOfData(kChannel)) fail("data left after the last batch", bytes, got.size());
  channels.closeChannel(kChannel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t readLimit = (data[0] & 0x0F) % 9;  // 0: whole blocks
  const int style = (data[0] >> 4) % 3;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  InputFile& file = InputFile::of(bytes, "INPUT.TXT", readLimit);
  const std::vector<std::string> expected = referenceLines(bytes);
  LineReading reading(file, bytes, expected);
  if (style == 0) {
    readAll(reading, [](ChannelTable& channels) { return channels.readLine(kChannel); });
  } else if (style == 1) {
    readAll(reading,
            [](ChannelTable& channels) { return std::string(channels.readLineView(kChannel)); });
  } else {
    readInBatches(reading);
  }
  return 0;
}
