// Fuzzes the line reader on arbitrary file contents.
//
// The input's first byte chooses how many bytes each host read may deliver
// (so that block edges fall anywhere); the rest is written to a file, which
// is read with atEndOfData and readLine, again with readLineView, and in
// batches with readLines, until the data ends. Every line must equal the one an independent splitter gives
// by the line rules: a carriage return ends a line unless it directly follows
// a line feed, a line feed after the ending carriage return is consumed,
// byte 0 is dropped, byte 26 ends the data. One more readLine must fail with
// error 62.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "textio/fault_host_files.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

namespace {

using tallidex::ChannelTable;
using tallidex::RunTimeFailure;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kNul = '\0';
constexpr char kEndOfData = '\x1A';
constexpr int kInputPastEnd = 62;
constexpr int kChannel = 7;

// A folder of our own under /tmp whose name keeps to the 8.3 form, so the
// program's names can reach it from the root of drive C:.
// The input's file, in a folder of its own under /tmp whose name keeps to
// the 8.3 form, so that the program's names reach it from the root of drive
// C:. Made afresh for each input and removed as soon as the file is open
// (a run that stops in between then leaves nothing behind).
struct ScratchFile {
  explicit ScratchFile(std::string_view bytes) {
    char pattern[] = "/tmp/tdXXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    hostPath = folder + "/INPUT.TXT";
    programName = "C:\\TMP\\" + folder.substr(5) + "\\INPUT.TXT";
    std::ofstream out(hostPath, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  ~ScratchFile() { remove(); }
  void remove() const {
    unlink(hostPath.c_str());
    rmdir(folder.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  std::string folder, hostPath, programName;
};

[[noreturn]] void fail(const char* what, std::string_view bytes, std::size_t line) {
  std::fprintf(stderr, "line_reader: %s (line %zu); file (%zu bytes):", what, line, bytes.size());
  for (const char c : bytes) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

// The line rules, one byte at a time over the data before the first byte 26.
std::vector<std::string> referenceLines(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find(kEndOfData));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool afterLineFeed = false;
    bool ended = false;
    while (at < data.size()) {
      const char c = data[at++];
      if (c == kCarriageReturn && !afterLineFeed) {
        ended = true;
        break;
      }
      afterLineFeed = c == kLineFeed;
      if (c != kNul) line.push_back(c);
    }
    if (ended && at < data.size() && data[at] == kLineFeed) ++at;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A line feed, byte 0 and a carriage return in a row: whether the carriage
// return then "directly follows" the line feed is not settled by the rules,
// so such data is only checked for ending properly.
bool hasUnsettledCarriageReturn(std::string_view bytes) {
  for (std::size_t at = bytes.find(kLineFeed); at != std::string_view::npos;
       at = bytes.find(kLineFeed, at + 1)) {
    std::size_t next = at + 1;
    if (next >= bytes.size() || bytes[next] != kNul) continue;
    while (next < bytes.size() && bytes[next] == kNul) ++next;
    if (next < bytes.size() && bytes[next] == kCarriageReturn) return true;
  }
  return false;
}

template <typename ReadLine>
void readAll(std::string_view bytes, std::size_t readLimit, ReadLine readLine) {
  const ScratchFile file(bytes);
  const std::vector<std::string> expected = referenceLines(bytes);
  const bool compare = !hasUnsettledCarriageReturn(bytes.substr(0, bytes.find(kEndOfData)));
  tallidex::FaultHostFiles host;
  host.limitReads(readLimit);
  ChannelTable channels(host);
  std::size_t line = 0;
  try {
    channels.openForReading(file.programName, kChannel);
    file.remove();
    while (!channels.atEndOfData(kChannel)) {
      // Every line takes at least one byte.
      if (line > bytes.size() || (compare && line >= expected.size())) {
        fail("more lines than the data holds", bytes, line);
      }
      const std::string got = readLine(channels);
      if (compare && got != expected[line]) fail("a line differs from the line rules", bytes, line);
      ++line;
    }
  } catch (const RunTimeFailure& failure) {
    std::fprintf(stderr, "error %d\n", failure.number());
    fail("a run-time error while reading the lines", bytes, line);
  } catch (...) {
    fail("an exception other than a run-time failure", bytes, line);
  }
  if (compare && line != expected.size()) fail("fewer lines than the data holds", bytes, line);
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
void readInBatches(std::string_view bytes, std::size_t readLimit) {
  const ScratchFile file(bytes);
  const std::vector<std::string> expected = referenceLines(bytes);
  const bool compare = !hasUnsettledCarriageReturn(bytes.substr(0, bytes.find(kEndOfData)));
  tallidex::FaultHostFiles host;
  host.limitReads(readLimit);
  ChannelTable channels(host);
  std::vector<std::string> got;
  try {
    channels.openForReading(file.programName, kChannel);
    file.remove();
    for (auto lines = channels.readLines(kChannel); !lines.empty();
         lines = channels.readLines(kChannel)) {
      for (const std::string_view line : lines) got.emplace_back(line);
      if (got.size() > bytes.size()) fail("more lines than the data holds", bytes, got.size());
    }
  } catch (const RunTimeFailure& failure) {
    std::fprintf(stderr, "error %d\n", failure.number());
    fail("a run-time error while reading the lines in batches", bytes, got.size());
  } catch (...) {
    fail("an exception other than a run-time failure", bytes, got.size());
  }
  if (compare && got != expected) fail("the batches differ from the line rules", bytes, got.size());
  if (!channels.atEndOfData(kChannel)) fail("data left after the last batch", bytes, got.size());
  channels.closeChannel(kChannel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t readLimit = data[0] % 9;  // 0: whole blocks
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  readAll(bytes, readLimit, [](ChannelTable& channels) { return channels.readLine(kChannel); });
  readAll(bytes, readLimit,
          [](ChannelTable& channels) { return std::string(channels.readLineView(kChannel)); });
  readInBatches(bytes, readLimit);
  return 0;
}
