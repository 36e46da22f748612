// SPDX-License-Identifier: MIT
// Fuzzes the number reader and the conversions to integers.
//
// Every input text is read with textToNumber and converted with fieldToInt16,
// fieldToInt32 and fieldToInt64. The only failures allowed are run-time
// errors 6 and 13. Where the reading rules leave no choice (decimal numbers
// of at most 15 significant digits, radix numbers below 2^31, and the type
// marks), the value or the error must equal the one of an independent
// reader written here. The field conversions must agree with roundToInt16
// and roundToInt32 of the value read, and the first eight bytes of the input
// are also taken as a double for roundToInt16 and roundToInt32 directly.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "textio/number_reader.h"
#include "textio/run_error.h"

#include "fuzz_support.h"

namespace {

using tallidex::RunTimeFailure;

constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;

[[noreturn]] void fail(const char* what, std::string_view text) {
  tallidex::fuzzing::abortWithBytes("number_reader: " + std::string(what), "text", text);
}

// The outcome of one call: a value or a run-time error number.
template <typename T>
struct Outcome {
  std::optional<T> value;
  int error = 0;
};

template <typename T>
Outcome<T> attempt(const std::function<T()>& call, std::string_view text) {
  try {
    return {call(), 0};
  } catch (const RunTimeFailure& failure) {
    return {std::nullopt, failure.number()};
  } catch (...) {
    fail("an exception other than a run-time failure", text);
  }
}

// --- The independent reader ------------------------------------------------

struct Expected {
  enum class Kind { kValue, kError, kOpen } kind = Kind::kOpen;
  double value = 0;
  // The errors allowed (either of two where two rules apply at once).
  int error = 0;
  int otherError = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIgnoredInDecimal(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isTypeMark(char c) { return c == '%' || c == '&' || c == '#' || c == '!'; }

int radixDigit(char c, int radix) {
  int digit = 99;
  if (isDigit(c)) digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < radix ? digit : -1;
}

// Where a number's text starts: past the blanks, tabs and line feeds before it.
std::size_t afterLeadingBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  return at;
}

// A decimal number's text from a position on, passing over the characters a
// decimal number ignores.
class DecimalCursor {
 public:
  DecimalCursor(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  // The next character that counts; '\0' at the end of the text.
  char peek() {
    while (at_ < text_.size() && isIgnoredInDecimal(text_[at_])) ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void skip() { ++at_; }
  // Takes a sign if one comes next: true for a minus.
  bool takeSign() {
    const char c = peek();
    if (c != '+' && c != '-') return false;
    skip();
    return c == '-';
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

Expected valueOf(double value) { return {Expected::Kind::kValue, value, 0, 0}; }
Expected errorOf(int error, int otherError = 0) {
  return {Expected::Kind::kError, 0, error, otherError == 0 ? error : otherError};
}
Expected leftOpen() { return {}; }

Expected readRadix(std::string_view text, std::size_t at) {
  int radix = 8;
  if (at < text.size() && (text[at] == 'H' || text[at] == 'h')) {
    radix = 16;
    ++at;
  } else if (at < text.size() && (text[at] == 'O' || text[at] == 'o')) {
    ++at;
  }
  std::uint64_t digits = 0;
  for (; at < text.size() && radixDigit(text[at], radix) >= 0; ++at) {
    digits = digits * radix + radixDigit(text[at], radix);
    if (digits >= (1ULL << 31)) return leftOpen();
  }
  const char mark = at < text.size() ? text[at] : '\0';
  if (mark == '&') return valueOf(static_cast<double>(digits));
  const std::int64_t value = digits <= 65535 && digits >= 32768
                                 ? static_cast<std::int64_t>(digits) - 65536
                                 : static_cast<std::int64_t>(digits);
  if (mark == '%' && (value < -32768 || value > 32767)) return errorOf(kTypeMismatch);
  return valueOf(static_cast<double>(value));
}

Expected readDecimal(std::string_view text, std::size_t at) {
  DecimalCursor cursor(text, at);
  const bool negative = cursor.takeSign();
  std::string significant;  // digits from the first non-zero one
  bool anyDigit = false;
  bool point = false;
  long long pointShift = 0;  // digits after the point
  for (char c = cursor.peek(); isDigit(c) || (c == '.' && !point); c = cursor.peek()) {
    cursor.skip();
    if (c == '.') {
      point = true;
      continue;
    }
    anyDigit = true;
    if (point) ++pointShift;
    if (c != '0' || !significant.empty()) significant.push_back(c);
  }
  bool exponentLetter = false;
  long long exponent = 0;
  if (const char c = cursor.peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    exponentLetter = true;
    cursor.skip();
    const bool exponentNegative = cursor.takeSign();
    for (char d = cursor.peek(); isDigit(d); d = cursor.peek()) {
      cursor.skip();
      if (exponent < 1000000) exponent = exponent * 10 + (d - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  const char mark = cursor.peek();
  const bool marked = isTypeMark(mark);
  if (!anyDigit) return marked ? leftOpen() : valueOf(0);

  const bool integerText = !point && !exponentLetter && significant.size() <= 10;
  double integerValue = 0;
  if (integerText) {
    integerValue = significant.empty() ? 0 : std::strtod(significant.c_str(), nullptr);
    if (negative) integerValue = -integerValue;
  }
  const bool in32 = integerText && integerValue >= -2147483648.0 && integerValue <= 2147483647.0;

  // The value itself. Beyond 15 significant digits the nearest double is
  // left open; the overflow threshold itself is too.
  std::optional<Expected> value;
  long long scale = exponent - pointShift;
  while (!significant.empty() && significant.back() == '0') {
    significant.pop_back();
    ++scale;
  }
  if (significant.empty()) {
    value = valueOf(negative ? -0.0 : 0.0);
  } else if (significant.size() <= 15) {
    const std::string decimal = significant + "e" + std::to_string(scale);
    double magnitude = std::strtod(decimal.c_str(), nullptr);
    if (std::isinf(magnitude)) {
      value = errorOf(kOverflow);
    } else if (magnitude != DBL_MAX) {
      value = valueOf(negative ? -magnitude : magnitude);
    }
  }

  if (mark == '%' || mark == '&') {
    const bool satisfied =
        mark == '%' ? integerText && in32 && integerValue >= -32768 && integerValue <= 32767
                    : integerText && in32;
    if (!satisfied) {
      // A number that overflows and breaks its mark may report either.
      if (value && value->kind == Expected::Kind::kError) return errorOf(kOverflow, kTypeMismatch);
      if (!value && !integerText) return leftOpen();
      return errorOf(kTypeMismatch);
    }
  }
  return value ? *value : leftOpen();
}

// A decimal number of sign and digits only (blanks ignored), as a whole
// number: nullopt for any other text, saturated far beyond 64 bits.
std::optional<__int128> plainIntegerText(std::string_view text) {
  DecimalCursor cursor(text, afterLeadingBlanks(text));
  const bool negative = cursor.takeSign();
  __int128 value = 0;
  bool anyDigit = false;
  for (char c = cursor.peek(); isDigit(c); c = cursor.peek()) {
    cursor.skip();
    anyDigit = true;
    if (value < (static_cast<__int128>(1) << 100)) value = value * 10 + (c - '0');
  }
  const char after = cursor.peek();
  if (!anyDigit || after == '.' || after == 'E' || after == 'e' || after == 'D' || after == 'd') {
    return std::nullopt;
  }
  return negative ? -value : value;
}

Expected readReference(std::string_view text) {
  const std::size_t at = afterLeadingBlanks(text);
  if (at < text.size() && text[at] == '&') return readRadix(text, at + 1);
  return readDecimal(text, at);
}

// --- Conversions -------------------------------------------------------------

// Nearest integer, ties to even, as a double; nullopt when not finite.
std::optional<double> nearestEven(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction < 0.5) return down;
  if (fraction > 0.5) return down + 1;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

template <typename T>
void checkRounding(const Outcome<T>& got, double value, double low, double high,
                   std::string_view text, const char* what) {
  const std::optional<double> rounded = nearestEven(value);
  const bool fits = rounded && *rounded >= low && *rounded <= high;
  if (fits) {
    if (!got.value || static_cast<double>(*got.value) != *rounded) fail(what, text);
  } else if (got.value || got.error != kOverflow) {
    fail(what, text);
  }
}

void checkText(std::string_view text) {
  const Outcome<double> read = attempt<double>([&] { return tallidex::textToNumber(text); }, text);
  if (!read.value && read.error != kOverflow && read.error != kTypeMismatch) {
    fail("textToNumber raised an error other than 6 and 13", text);
  }
  if (read.value && !std::isfinite(*read.value))
    fail("textToNumber gave a value that is not finite", text);

  const Expected expected = readReference(text);
  if (expected.kind == Expected::Kind::kValue && (!read.value || *read.value != expected.value)) {
    fail("textToNumber differs from the independent reader", text);
  }
  if (expected.kind == Expected::Kind::kError &&
      (read.value || (read.error != expected.error && read.error != expected.otherError))) {
    fail("textToNumber does not raise the error the independent reader finds", text);
  }

  const auto as16 = attempt<std::int16_t>([&] { return tallidex::fieldToInt16(text); }, text);
  const auto as32 = attempt<std::int32_t>([&] { return tallidex::fieldToInt32(text); }, text);
  const auto as64 = attempt<std::int64_t>([&] { return tallidex::fieldToInt64(text); }, text);
  if (!read.value) {
    if (as16.value || as32.value || as64.value || as16.error != read.error ||
        as32.error != read.error || as64.error != read.error) {
      fail("a field conversion does not raise the reading's error", text);
    }
    return;
  }
  const double value = *read.value;
  checkRounding(as16, value, -32768.0, 32767.0, text, "fieldToInt16 differs from nearest-even");
  checkRounding(as32, value, -2147483648.0, 2147483647.0, text,
                "fieldToInt32 differs from nearest-even");
  // A 64-bit field takes a whole number of sign and digits exactly; other
  // texts go to the nearest integer like the narrower fields.
  if (const std::optional<__int128> whole = plainIntegerText(text)) {
    const bool fits = *whole >= INT64_MIN && *whole <= INT64_MAX;
    if (fits ? (!as64.value || *as64.value != *whole) : (as64.value || as64.error != kOverflow)) {
      fail("fieldToInt64 differs from the exact whole number", text);
    }
  } else if (expected.kind != Expected::Kind::kOpen || text.find('&') == std::string_view::npos) {
    checkRounding(as64, value, -9223372036854775808.0, 9223372036854774784.0, text,
                  "fieldToInt64 differs from nearest-even");
  }

  const auto round16 = attempt<std::int16_t>([&] { return tallidex::roundToInt16(value); }, text);
  const auto round32 = attempt<std::int32_t>([&] { return tallidex::roundToInt32(value); }, text);
  if (round16.value != as16.value || round16.error != as16.error) {
    fail("fieldToInt16 and roundToInt16 of textToNumber disagree", text);
  }
  if (round32.value != as32.value || round32.error != as32.error) {
    fail("fieldToInt32 and roundToInt32 of textToNumber disagree", text);
  }
}

// Any double, NaN and infinities included, straight to the rounding.
void checkDouble(double value, std::string_view text) {
  const auto round16 = attempt<std::int16_t>([&] { return tallidex::roundToInt16(value); }, text);
  const auto round32 = attempt<std::int32_t>([&] { return tallidex::roundToInt32(value); }, text);
  checkRounding(round16, value, -32768.0, 32767.0, text, "roundToInt16 of a double");
  checkRounding(round32, value, -2147483648.0, 2147483647.0, text, "roundToInt32 of a double");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkText(text);
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    checkDouble(value, text);
  }
  return 0;
}
