#include "count/list_scan.h"

#include "textio/number_reader.h"

namespace tallidex {
namespace {

// The size field: characters 13 to 21 of the line, right-aligned.
constexpr std::size_t kSizeFieldStart = 12;
constexpr std::size_t kSizeFieldLength = 9;

bool isLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::int32_t entrySize(std::string_view line) {
  if (line.size() < 2 || !isLetterOrDigit(static_cast<unsigned char>(line[0]))) return 0;
  if (line.size() <= kSizeFieldStart) return 0;
  return roundToInt32(textToNumber(line.substr(kSizeFieldStart, kSizeFieldLength)));
}

void LISTSCAN(ChannelTable& channels, std::string_view name, ListCounts& counts) {
  const int channel = channels.lowestFreeChannel();
  channels.openForReading(name, channel);
  while (!channels.atEndOfData(channel)) {
    const std::int32_t size = entrySize(channels.readLineView(channel));
    if (size != 0) {
      ++counts.files;
      counts.bytes += size;
    }
  }
  channels.closeChannel(channel);
}

}  // namespace tallidex
