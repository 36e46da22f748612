// SPDX-License-Identifier: MIT
#include "count/list_scan.h"

#include <bit>
#include <cstring>

#include "textio/number_reader.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

// The size field: characters 13 to 21 of the line, right-aligned.
constexpr std::size_t kSizeFieldStart = 12;
constexpr std::size_t kSizeFieldLength = 9;

bool isLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True for the bytes that may continue or mark a number after its first
// digits; any other byte ends a plain number where it stands.
bool mayContinueNumber(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case '.':
    case 'E':
    case 'e':
    case 'D':
    case 'd':
    case '%':
    case '&':
    case '#':
    case '!':
      return true;
    default:
      return false;
  }
}

// Eight lanes of one byte in a 64-bit word, for reading the size field
// eight bytes at a time (byte 0 is the field's first character).
constexpr std::uint64_t kLanes = 0x0101010101010101;
constexpr std::uint64_t kLaneTops = kLanes * 0x80;

// 0x80 in each lane of `x` that is zero, 0 in every other lane.
constexpr std::uint64_t zeroLanes(std::uint64_t x) {
  constexpr std::uint64_t kLow7 = kLanes * 0x7F;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The size in a nine-character field laid out as lists lay it out: blanks,
// then digits to the end (or the last character a blank). -1 for anything
// else, which the number reader then reads.
std::int32_t rightAlignedSize(const char* field) {
  std::uint64_t word;
  std::memcpy(&word, field, sizeof word);
  const std::uint64_t blanks = zeroLanes(word ^ (kLanes * ' '));
  const std::uint64_t offset = word ^ (kLanes * '0');
  const std::uint64_t overNine = (((offset & (kLanes * 0x0F)) + kLanes * 0x06) << 3) & kLaneTops;
  const std::uint64_t digits = zeroLanes(offset & (kLanes * 0xF0)) & ~overNine;
  const int leadingBlanks = std::countr_zero(~blanks & kLaneTops) / 8;
  const std::uint64_t digitLanes = leadingBlanks == 8 ? 0 : kLaneTops << (8 * leadingBlanks);
  if (digits != digitLanes || blanks != (kLaneTops & ~digitLanes)) return -1;
  // Blanks in front read as zeros; then pairs, fours and eights of digits.
  std::uint64_t value = (word | (blanks >> 3)) - kLanes * '0';
  value = (value * 10 + (value >> 8)) & 0x00FF00FF00FF00FF;
  value = (value * 100 + (value >> 16)) & 0x0000FFFF0000FFFF;
  value = (value * 10000 + (value >> 32)) & 0xFFFFFFFF;
  const char last = field[8];
  if (last >= '0' && last <= '9') return static_cast<std::int32_t>(value * 10 + (last - '0'));
  if (last == ' ' || !mayContinueNumber(last)) return static_cast<std::int32_t>(value);
  return -1;
}

}  // namespace

std::int32_t entrySize(std::string_view line) {
  if (line.size() < 2 || !isLetterOrDigit(static_cast<unsigned char>(line[0]))) return 0;
  if (line.size() <= kSizeFieldStart) return 0;
  const std::string_view field = line.substr(kSizeFieldStart, kSizeFieldLength);
  if (field.size() == kSizeFieldLength) {
    const std::int32_t size = rightAlignedSize(field.data());
    if (size >= 0) return size;
  }
  // Other plain sizes are blanks, tabs and at most nine digits: read those
  // directly, as the number reader would.
  // Nine digits always fit 32 bits. Anything else goes to the number reader.
  std::int32_t value = 0;
  bool digits = false;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c != ' ' && c != '\t') {  // both are passed over inside a number
      if (digits && !mayContinueNumber(c)) return value;
      return roundToInt32(textToNumber(field));
    }
  }
  return value;
}

void addEntries(std::span<const std::string_view> lines, ListCounts& counts) {
  // Counted in locals, stored once.
  std::int64_t files = counts.files;
  std::int64_t bytes = counts.bytes;
  for (const std::string_view line : lines) {
    if (line.size() <= kSizeFieldStart) continue;  // no size field: no entry
    const std::int32_t size = entrySize(line);
    if (size != 0) {
      ++files;
      bytes += size;
    }
  }
  counts.files = files;
  counts.bytes = bytes;
}

std::string listFileName(std::string_view listPath, std::string_view areaName) {
  return std::string(listPath) + upperCase(areaName);
}

void addEntriesOnChannel(ChannelTable& channels, int channel, ListCounts& counts) {
  // Every line until the end of the data, a block's worth at a time.
  addEntriesUntilEnd([&] { return channels.readLines(channel); }, counts);
}

void LISTSCAN(ChannelTable& channels, std::string_view name, ListCounts& counts) {
  const int channel = channels.lowestFreeChannel();
  channels.openForReading(name, channel);
  addEntriesOnChannel(channels, channel, counts);
  channels.closeChannel(channel);
}

}  // namespace tallidex
