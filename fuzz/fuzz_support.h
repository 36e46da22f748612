// SPDX-License-Identifier: MIT
// Pieces the fuzz targets share: the report of a failed check, the check
// of a malformed file's end, the file an
// input is read from (on a host in memory), and the line rules written
// independently of the line reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textio/fault_host_files.h"
#include "textio/malformed_file.h"
#include "textio/memory_host_files.h"
#include "textio/text_channels.h"

namespace tallidex::fuzzing {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr char kNul = '\0';
inline constexpr char kEndOfData = '\x1A';

// Prints "<context>; <label> (<n> bytes): XX XX ..." with every byte of
// `bytes` in hex, then aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void abortWithBytes(const std::string& context, const char* label,
                                        std::string_view bytes) {
  std::fprintf(stderr, "%s; %s (%zu bytes):", context.c_str(), label, bytes.size());
  for (const char c : bytes) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

// Whether `text` is one line of printable bytes: not empty, no byte below
// 0x20 and no 0x7F.
inline bool printableLine(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return !text.empty();
}

// Checks the end a reader gave for `bytes` read as `path`: its line lies
// within the file, its reason is one printable line, and it names the path
// with exit status 1. A failed check aborts with "<target>: <what>".
inline void checkMalformedEnd(const MalformedFileEnd& end, std::string_view bytes,
                              const std::string& path, const std::string& target) {
  const auto fail = [&](const char* what) { abortWithBytes(target + ": " + what, "file", bytes); };
  std::size_t lines = 1;
  for (const char c : bytes) lines += c == kLineFeed ? 1 : 0;
  if (end.line() < 1 || end.line() > lines) fail("a fault on a line the file lacks");
  if (!printableLine(end.reason())) fail("a reason that is not one printable line");
  if (end.hostPath() != path || end.exitStatus() != 1) fail("the end's path or status");
}

// The input's file `name` at the root of a host in memory, so that the
// program's name "C:\<name>" finds it at once, and the channel table it is
// read through, each host read delivering at most readLimit bytes (0: whole
// blocks). One host and one table serve the whole process, as one table
// serves a run for all of its files: making them afresh for every input
// took an eighth of a reader target's time. Each input's file is written
// over the last one's; every channel is closed, every fault and count
// cleared first.
struct InputFile {
  static InputFile& of(std::string_view bytes, const std::string& name, std::size_t readLimit) {
    static InputFile input;
    try {
      input.channels.closeAllChannels();
    } catch (...) {
      std::abort();
    }
    input.host.clearFaults();
    input.host.clearCounts();
    input.host.limitReads(readLimit);
    input.memory.writeFile("/" + name, bytes);
    input.programName = "C:\\" + name;
    return input;
  }
  MemoryHostFiles memory;
  FaultHostFiles host{memory};
  ChannelTable channels{host};
  std::string programName;
};

// The data a file holds for the program: its bytes before the first byte 26.
inline std::string_view dataBeforeEnd(std::string_view bytes) {
  return bytes.substr(0, bytes.find(kEndOfData));
}

// The line rules, one byte at a time over the data before the first byte 26:
// a carriage return or a line feed ends a line, a line feed directly after
// the ending carriage return is consumed, byte 0 is dropped, and a line
// keeps at most its first kMaxLine bytes.
inline constexpr std::size_t kMaxLine = 32767;
inline std::vector<std::string> referenceLines(std::string_view bytes) {
  const std::string_view data = dataBeforeEnd(bytes);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    while (at < data.size()) {
      const char c = data[at++];
      if (c == kCarriageReturn) {
        if (at < data.size() && data[at] == kLineFeed) ++at;
        break;
      }
      if (c == kLineFeed) break;
      if (c != kNul && line.size() < kMaxLine) line.push_back(c);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// For the field reader: a line feed, byte 0 and a carriage return in a row:
// whether the carriage return then "directly follows" the line feed is not
// settled by its rules, so such data is only checked for ending properly.
inline bool hasUnsettledCarriageReturn(std::string_view bytes) {
  for (std::size_t at = bytes.find(kLineFeed); at != std::string_view::npos;
       at = bytes.find(kLineFeed, at + 1)) {
    std::size_t next = at + 1;
    if (next >= bytes.size() || bytes[next] != kNul) continue;
    while (next < bytes.size() && bytes[next] == kNul) ++next;
    if (next < bytes.size() && bytes[next] == kCarriageReturn) return true;
  }
  return false;
}

}  // namespace tallidex::fuzzing
