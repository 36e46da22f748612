// SPDX-License-Identifier: MIT
// Fuzzes the field reader on arbitrary file contents.
//
// Input layout: byte 0 chooses how many bytes each host read may deliver
// (block edges anywhere), bytes 1 and 2 choose the kind of each field (text,
// 16-, 32- or 64-bit number, two bits a field, repeating), the rest is the
// file (in memory). Fields are read until the data ends; each must equal what an
// independent reader gives by the field rules, number fields converted from
// the text that reader collects. The first failure must be the reference's
// (62 at the end; 6 or 13 from a number), and no other exception may leave.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "textio/fault_host_files.h"
#include "textio/number_reader.h"
#include "textio/run_error.h"
#include "textio/text_channels.h"

#include "fuzz_support.h"

namespace {

using tallidex::ChannelTable;
using tallidex::RunTimeFailure;
using tallidex::fuzzing::dataBeforeEnd;
using tallidex::fuzzing::hasUnsettledCarriageReturn;
using tallidex::fuzzing::InputFile;
using tallidex::fuzzing::kCarriageReturn;
using tallidex::fuzzing::kLineFeed;
using tallidex::fuzzing::kNul;

constexpr char kBlank = ' ';
constexpr char kComma = ',';
constexpr char kQuote = '"';
constexpr int kInputPastEnd = 62;
constexpr int kChannel = 2;

std::string_view gBytes;

[[noreturn]] void fail(const char* what, std::size_t field) {
  tallidex::fuzzing::abortWithBytes(
      "field_reader: " + std::string(what) + " (field " + std::to_string(field) + ")", "file",
      gBytes);
}

enum class Kind { kText, kInt16, kInt32, kInt64 };

// A field's value: text, or a number widened to 64 bits; or an error number.
struct FieldOutcome {
  std::string text;
  std::int64_t number = 0;
  int error = 0;
  bool operator==(const FieldOutcome&) const = default;
};

FieldOutcome catching(const std::function<FieldOutcome()>& read, std::size_t field) {
  try {
    return read();
  } catch (const RunTimeFailure& failure) {
    return {{}, 0, failure.number()};
  } catch (...) {
    fail("an exception other than a run-time failure", field);
  }
}

// The field rules over the data before the first byte 26.
class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view data) : data_(dataBeforeEnd(data)) {}

  FieldOutcome read(Kind kind, std::size_t field) {
    std::optional<char> c = take();
    if (!c) return {{}, 0, kInputPastEnd};
    while (*c == kBlank) {
      c = take();
      if (!c) return {{}, 0, kInputPastEnd};
    }
    std::string collected;
    enum class End { kComma, kCarriageReturn, kBlank, kQuote, kData } end = End::kData;
    const bool quoted = kind == Kind::kText && *c == kQuote;
    if (quoted) {
      for (c = take(); c && *c != kQuote; c = take()) {
        if (*c != kNul) collected.push_back(*c);
      }
      end = c ? End::kQuote : End::kData;
    } else {
      bool afterLineFeed = false;
      for (; c; c = take()) {
        if (*c == kComma) {
          end = End::kComma;
          break;
        }
        if (*c == kCarriageReturn) {
          if (!afterLineFeed) {
            end = End::kCarriageReturn;
            break;
          }
          afterLineFeed = false;
          continue;
        }
        if (kind != Kind::kText && *c == kBlank) {
          end = End::kBlank;
          break;
        }
        if (*c == kLineFeed) {
          afterLineFeed = true;
          if (kind != Kind::kText) collected.push_back(*c);
          continue;
        }
        if (*c == kNul) continue;
        afterLineFeed = false;
        collected.push_back(*c);
      }
    }
    if (end == End::kCarriageReturn) {
      takeLineFeed();
    } else if (end != End::kComma) {
      std::optional<char> next = take();
      while (next && *next == kBlank) next = take();
      if (next && *next == kCarriageReturn) {
        takeLineFeed();
      } else if (next && *next != kComma) {
        putBack();
      }
    }
    return value(kind, quoted, collected, field);
  }

 private:
  std::optional<char> take() {
    if (at_ >= data_.size()) return std::nullopt;
    return data_[at_++];
  }
  void putBack() { --at_; }
  void takeLineFeed() {
    if (at_ < data_.size() && data_[at_] == kLineFeed) ++at_;
  }

  static FieldOutcome value(Kind kind, bool quoted, const std::string& collected,
                            std::size_t field) {
    if (kind == Kind::kText) {
      if (quoted) return {collected};
      const std::size_t first = collected.find_first_not_of(" \t\n");
      if (first == std::string::npos) return {};
      const std::size_t last = collected.find_last_not_of(kBlank);
      return {collected.substr(first, last - first + 1)};
    }
    return catching(
        [&]() -> FieldOutcome {
          switch (kind) {
            case Kind::kInt16:
              return {{}, tallidex::fieldToInt16(collected)};
            case Kind::kInt32:
              return {{}, tallidex::fieldToInt32(collected)};
            default:
              return {{}, tallidex::fieldToInt64(collected)};
          }
        },
        field);
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

FieldOutcome readField(ChannelTable& channels, Kind kind, std::size_t field) {
  return catching(
      [&]() -> FieldOutcome {
        switch (kind) {
          case Kind::kText:
            return {channels.readTextField(kChannel)};
          case Kind::kInt16:
            return {{}, channels.readInt16Field(kChannel)};
          case Kind::kInt32:
            return {{}, channels.readInt32Field(kChannel)};
          default:
            return {{}, channels.readInt64Field(kChannel)};
        }
      },
      field);
}

bool allowedError(int error) { return error == 6 || error == 13 || error == kInputPastEnd; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t readLimit = data[0] % 9;  // 0: whole blocks
  const unsigned kinds = data[1] | (data[2] << 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  gBytes = bytes;
  InputFile& file = InputFile::of(bytes, "FIELDS.DAT", readLimit);
  ChannelTable& channels = file.channels;
  const bool compare = !hasUnsettledCarriageReturn(dataBeforeEnd(bytes));

  try {
    channels.openForReading(file.programName, kChannel);
  } catch (...) {
    fail("the scratch file cannot be opened", 0);
  }
  ReferenceReader reference(bytes);
  // Every field takes at least one byte, so the end comes within size fields.
  for (std::size_t field = 0; field <= bytes.size() + 1; ++field) {
    const Kind kind = static_cast<Kind>((kinds >> (2 * (field % 8))) & 3);
    const FieldOutcome got = readField(channels, kind, field);
    if (got.error != 0 && !allowedError(got.error))
      fail("a field raised an unexpected error", field);
    if (got.text.find(kNul) != std::string::npos) fail("a byte 0 stayed in a field", field);
    const FieldOutcome expected = reference.read(kind, field);
    if (compare && !(got == expected)) {
      std::fprintf(
          stderr,
          "got error %d text \"%s\" number %lld; expected error %d text \"%s\" number %lld\n",
          got.error, got.text.c_str(), static_cast<long long>(got.number), expected.error,
          expected.text.c_str(), static_cast<long long>(expected.number));
      fail("a field differs from the field rules", field);
    }
    if (got.error != 0) {
      if (got.error == kInputPastEnd && !channels.atEndOfData(kChannel)) {
        fail("error 62 with data left", field);
      }
      channels.closeChannel(kChannel);
      return 0;
    }
  }
  fail("more fields than the data has bytes", bytes.size());
}
