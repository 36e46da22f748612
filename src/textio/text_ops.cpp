// SPDX-License-Identifier: MIT
#include "textio/text_ops.h"

#include <algorithm>
#include <new>

#include "textio/run_error.h"

namespace tallidex {
namespace {

// Builds new texts from views and compares or searches them. Arguments are checked before any cast
// or allocation relies on them, so a bad count, code or start stops the program instead of giving
// a wrong text. The text-building functions allocate inside makeText, which turns a failed
// allocation into a run-time error; the fills share one helper for that and for the length limit.
// Nothing is kept between calls.
constexpr char kBlank = ' ';
constexpr char kCarriageReturn = '\r';
constexpr int kLargestCode = 255;

// Makes a text with `make`; storage that cannot be had is error 14.
template <typename Make>
std::string makeText(Make&& make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    stopWithError(RunError::kOutOfTextSpace);
  }
}

// Must run before a count is cast to std::size_t: -1 would become the largest value there, and
// substr would take it as "all the rest".
void requireCount(int count) {
  if (count < 0) stopWithError(RunError::kBadArgument);
}

// A count that becomes the length of a new text: 0 to the longest text.
void requireLength(int count) {
  if (count < 0 || static_cast<std::size_t>(count) > kMaxTextLength) {
    stopWithError(RunError::kBadArgument);
  }
}

std::string fill(int count, char c) {
  requireLength(count);
  return makeText([&] { return std::string(static_cast<std::size_t>(count), c); });
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int compareTexts(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, so code 200 follows 100.
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

int searchText(std::string_view a, std::string_view b) {
  // Tested first because find places an empty b at 0 even in an empty a, which would come out as
  // position 1.
  if (a.empty()) return 0;
  const std::size_t at = a.find(b);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string leftPart(std::string_view s, int count) {
  requireCount(count);
  return makeText([&] { return std::string(s.substr(0, static_cast<std::size_t>(count))); });
}

std::string rightPart(std::string_view s, int count) {
  requireCount(count);
  // The smaller of the two keeps s.size() - n from wrapping: 9 characters asked of "ABC" give n =
  // 3, the whole text.
  const std::size_t n = std::min(s.size(), static_cast<std::size_t>(count));
  return makeText([&] { return std::string(s.substr(s.size() - n)); });
}

std::string middlePart(std::string_view s, int start, int count) {
  requireCount(count);
  if (start < 1) stopWithError(RunError::kBadArgument);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  // substr throws std::out_of_range for a start past the end, so such a start gives an empty text
  // here.
  if (from >= s.size()) return std::string();
  return makeText([&] { return std::string(s.substr(from, static_cast<std::size_t>(count))); });
}

std::string character(int code) {
  if (code < 0 || code > kLargestCode) stopWithError(RunError::kBadArgument);
  return makeText([&] { return std::string(1, static_cast<char>(code)); });
}

std::string blanks(int count) { return fill(count, kBlank); }

std::string fillWithCode(int count, int code) {
  // Going through unsigned makes negative codes wrap: 321 gives 65, and -1 gives 255.
  return fill(count, static_cast<char>(static_cast<unsigned>(code) & 0xFF));
}

std::string fillWithText(int count, std::string_view text) {
  if (text.empty()) stopWithError(RunError::kBadArgument);
  return fill(count, text.front());
}

std::string joinTexts(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) stopWithError(RunError::kBadArgument);
  return makeText([&] {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
  });
}

std::string upperCase(std::string_view s) {
  return makeText([&] {
    std::string result(s);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
  });
}

std::string commandTail(int argc, const char* const* argv) {
  // The command line as typed: the program's name, then each argument after
  // one separating blank.
  std::string line;
  // Each argument brings its own blank, and the leading one goes below: "C" and "F" make " C F",
  // then "C F".
  for (int i = 1; i < argc; ++i) {
    line += kBlank;
    line += argv[i];
  }
  std::string_view rest = line;
  const std::size_t first = rest.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return std::string();
  rest.remove_prefix(first);
  // Without a CR, find gives npos and substr keeps the whole rest.
  rest = rest.substr(0, rest.find(kCarriageReturn));
  return upperCase(rest);
}

}  // namespace tallidex
