// SPDX-License-Identifier: MIT
#include "textio/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kNul = '\0';

// The block is scanned for line ends 64 bytes at a time: one bit per byte
// that is a CR, or an LF that does not follow a CR (that one is taken with
// its CR); `inside` says whether the chunk has a byte of the block before it
// (it is not the block's first). Each 16 bytes are compared with the same 16
// read one byte back, which costs less than moving the CRs' bits up one. The
// block's size is a multiple of 64, so a chunk never reaches past it; bytes
// past the data are left to the caller.
constexpr std::size_t kChunk = 64;
static_assert(kTransferBlockSize % kChunk == 0);

std::uint64_t lineEndsIn(const char* chunk, bool inside) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  std::uint64_t ends = 0;
  for (int part = 0; part < 4; ++part) {
    const char* at = chunk + 16 * part;
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i crs = _mm_cmpeq_epi8(bytes, cr);
    // Whether the byte before each byte is a CR.
    const __m128i afterCrs =
        part != 0 || inside
            ? _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1)), cr)
            : _mm_slli_si128(crs, 1);
    const __m128i hits = _mm_or_si128(crs, _mm_andnot_si128(afterCrs, _mm_cmpeq_epi8(bytes, lf)));
    ends |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)))
            << (16 * part);
  }
  return ends;
#else
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  for (std::size_t i = 0; i < kChunk; ++i) {
    crs |= static_cast<std::uint64_t>(chunk[i] == kCarriageReturn) << i;
    lfs |= static_cast<std::uint64_t>(chunk[i] == kLineFeed) << i;
  }
  const bool afterCr = inside && chunk[-1] == kCarriageReturn;
  return crs | (lfs & ~((crs << 1) | static_cast<std::uint64_t>(afterCr)));
#endif
}

// The first byte in [from, end) that is not a byte 0, or end.
const char* skipNuls(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    if ((others & 0xFFFF) != 0) return from + std::countr_zero(others);
  }
#endif
  while (from != end && *from == kNul) ++from;
  return from;
}

// The first CR or LF in [from, end), or end.
const char* findLineEnd(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (hits != 0) return from + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  for (; from != end; ++from) {
    if (*from == kCarriageReturn || *from == kLineFeed) return from;
  }
  return end;
}

// Appends [from, to) to `line` without its bytes 0, as far as the line's
// limit leaves room.
void appendToLine(std::string& line, const char* from, const char* to) {
  while (from != to && line.size() < kMaxLineLength) {
    const auto* nul = static_cast<const char*>(std::memchr(from, kNul, to - from));
    const char* stop = nul == nullptr ? to : nul;
    const std::size_t room = kMaxLineLength - line.size();
    line.append(from, std::min(static_cast<std::size_t>(stop - from), room));
    from = nul == nullptr ? to : skipNuls(nul + 1, to);
  }
}

// A line taken byte run by byte run, across blocks, with its bytes 0 dropped.
std::string_view readLineSlowly(TextInput& input) {
  std::string& line = input.text;
  line.clear();
  if (input.atEndOfData()) stopWithError(RunError::kInputPastEnd);
  for (;;) {
    if (input.next() == input.fill() && !input.refill()) break;
    const char* block = input.block();
    const char* from = block + input.next();
    const char* end = block + input.fill();
    const char* stop = findLineEnd(from, end);
    appendToLine(line, from, stop);
    if (stop == end) {
      input.skipTo(input.fill());
      continue;
    }
    input.skipTo(static_cast<std::size_t>(stop - block) + 1);
    if (*stop == kCarriageReturn) {
      const int after = input.take();
      if (after != TextInput::kEnd && after != kLineFeed) input.putBack();
    }
    break;
  }
  return line;
}

}  // namespace

std::string_view readLineView(TextInput& input) {
  // Fast path: a line that ends inside the block (a CR with the byte after
  // it there too) and holds no byte 0 is handed out where it lies.
  const std::size_t next = input.next();
  const std::size_t fill = input.fill();
  if (next < fill) {
    const char* block = input.block();
    const char* stop = findLineEnd(block + next, block + fill);
    const auto at = static_cast<std::size_t>(stop - block);
    if (at < fill && (*stop == kLineFeed || at + 1 < fill) && input.nulAtOrAfterNext() > at) {
      const bool pair = *stop == kCarriageReturn && block[at + 1] == kLineFeed;
      input.skipTo(at + (pair ? 2 : 1));
      return {block + next, std::min(at - next, kMaxLineLength)};
    }
  }
  return readLineSlowly(input);
}

std::span<const std::string_view> readLines(TextInput& input) {
  // The views go to slots kept from call to call.
  std::vector<std::string_view>& slots = input.lines;
  if (slots.size() != kMaxLinesInBulk) slots.resize(kMaxLinesInBulk);
  std::string_view* const lines = slots.data();
  std::size_t count = 0;
  // The fast path of readLineView over the whole block.
  const char* block = input.block();
  const std::size_t fill = input.fill();
  std::size_t next = input.next();
  std::size_t nulAt = input.nulAtOrAfterNext();
  std::size_t chunk = next & ~(kChunk - 1);
  std::uint64_t ends = 0;
  auto endsAt = [block](std::size_t at) { return lineEndsIn(block + at, at != 0); };
  if (chunk < fill) ends = endsAt(chunk) & (~std::uint64_t{0} << (next - chunk));
  while (next < fill && count < kMaxLinesInBulk) {
    while (ends == 0) {
      chunk += kChunk;
      if (chunk >= fill) break;
      ends = endsAt(chunk);
    }
    if (ends == 0) break;
    const std::size_t at = chunk + static_cast<std::size_t>(std::countr_zero(ends));
    ends &= ends - 1;
    if (at >= fill) break;  // past the data: whatever the block held before
    std::size_t after = at + 1;
    if (block[at] == kCarriageReturn) {
      if (after == fill) break;                // whether an LF follows is for the next block to say
      if (block[after] == kLineFeed) ++after;  // its bit is not among the ends
    }
    if (nulAt < at) {
      if (nulAt < next) nulAt = input.nulFrom(next);
      if (nulAt < at) break;
    }
    lines[count++] = std::string_view(block + next, std::min(at - next, kMaxLineLength));
    next = after;
  }
  input.skipTo(next);
  if (count == 0 && !input.atEndOfData()) lines[count++] = readLineSlowly(input);
  return {lines, count};
}

}  // namespace tallidex
