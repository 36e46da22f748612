// SPDX-License-Identifier: MIT
#include "textio/number_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kRadixPrefix = '&';
constexpr char kPoint = '.';
constexpr char kPlus = '+';
constexpr char kMinus = '-';

// Type marks that may follow a number.
constexpr char kInt16Mark = '%';
constexpr char kInt32Mark = '&';
constexpr char kDoubleMark = '#';
constexpr char kSingleMark = '!';

// Only this many digits of a mantissa, from its first non-zero one, count.
constexpr int kSignificantDigits = 18;
// Exponents are read up to this size; anything larger over- or underflows anyway.
constexpr int kExponentCap = 1'000'000;
// Below this a whole number converts to double exactly.
constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
// Up to this many digits a whole number is exact in double.
constexpr std::ptrdiff_t kFastDigits = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Ignored anywhere inside a decimal number.
bool isDecimalFiller(char c) {
  return c == kBlank || c == kTab || c == kLineFeed || c == kCarriageReturn;
}

bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

int hexDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What reading found. An integer text is a radix number or a decimal number
// of sign and digits only; its exact value is kept when it fits 64 bits.
struct ReadNumber {
  double value = 0;
  bool integerText = false;
  bool exactFits = false;
  std::int64_t exactValue = 0;
};

bool inInt16Range(std::int64_t v) { return v >= -32768 && v <= 32767; }
bool inInt32Range(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Tests the character after a number, when it is a type mark, against what
// was read: "%" wants an integer text in 16 bits, "&" after a decimal number
// an integer text in 32 bits. Error 13 otherwise.
void checkTypeMark(char mark, const ReadNumber& number, bool radix) {
  switch (mark) {
    case kInt16Mark:
      if (!number.integerText || !number.exactFits || !inInt16Range(number.exactValue)) {
        stopWithError(RunError::kTypeMismatch);
      }
      return;
    case kInt32Mark:
      // After a radix number "&" only keeps the value unsigned.
      if (!radix &&
          (!number.integerText || !number.exactFits || !inInt32Range(number.exactValue))) {
        stopWithError(RunError::kTypeMismatch);
      }
      return;
    case kDoubleMark:
    case kSingleMark:
      return;  // accepted after any number
    default:
      return;  // no type mark: the rest of the text is ignored
  }
}

// A radix number; `p` stands after the "&".
ReadNumber readRadix(const char* p, const char* end) {
  unsigned base = 8;
  if (p != end && (*p == 'H' || *p == 'h')) {
    base = 16;
    ++p;
  } else if (p != end && (*p == 'O' || *p == 'o')) {
    ++p;
  }
  std::uint64_t digits = 0;
  for (; p != end; ++p) {
    const int d = hexDigitValue(*p);
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    if (digits > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) {
      stopWithError(RunError::kOverflow);
    }
    digits = digits * base + static_cast<unsigned>(d);
  }
  const char mark = p != end ? *p : '\0';

  ReadNumber number;
  number.integerText = true;
  if (digits <= 0xFFFF && mark != kInt32Mark) {
    // A 16-bit two's-complement number: &H8000 to &HFFFF are -32768 to -1.
    number.exactValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(digits));
    number.exactFits = true;
  } else if (digits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    number.exactValue = static_cast<std::int64_t>(digits);
    number.exactFits = true;
  }
  number.value =
      number.exactFits ? static_cast<double>(number.exactValue) : static_cast<double>(digits);
  checkTypeMark(mark, number, /*radix=*/true);
  return number;
}

// significand × 10^exponent to the nearest double; error 6 at or beyond the
// largest double, gradual underflow towards 0.
double scaledValue(std::uint64_t significand, int exponent, bool negative) {
  double magnitude = 0;
  if (significand < kExactInDouble && exponent >= -kLargestExactPower &&
      exponent <= kLargestExactPower) {
    // Both operands exact: one correctly rounded operation.
    const double s = static_cast<double>(significand);
    magnitude = exponent >= 0 ? s * kPowersOfTen[exponent] : s / kPowersOfTen[-exponent];
  } else {
    char buffer[48];
    char* out = std::to_chars(buffer, buffer + 24, significand).ptr;
    *out++ = 'e';
    out = std::to_chars(out, buffer + sizeof buffer, exponent).ptr;
    const auto result = std::from_chars(buffer, out, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
      if (exponent > 0) stopWithError(RunError::kOverflow);
      magnitude = 0;
    }
  }
  if (!(magnitude < std::numeric_limits<double>::max())) stopWithError(RunError::kOverflow);
  return negative ? -magnitude : magnitude;
}

// Up to 19 digits before the point, from the first non-zero one, are kept
// exactly; any such number fits 64 bits.
constexpr int kExactDigits = 19;

// A decimal number as its phases read it. Its value is significand ×
// 10^(scale + exponent), with at most 18 significant digits.
struct DecimalParts {
  bool negative = false;
  bool anyDigit = false;
  std::uint64_t exact = 0;  // the first kExactDigits digits before the point
  int integerDigits = 0;    // digits before the point from the first non-zero one
  std::uint64_t significand = 0;
  int significantCount = 0;
  int scale = 0;
  bool point = false;
  bool exponentLetter = false;
  int exponent = 0;
};

const char* skipFiller(const char* p, const char* end) {
  while (p != end && isDecimalFiller(*p)) ++p;
  return p;
}

const char* readSign(const char* p, const char* end, bool& negative) {
  if (p != end && (*p == kPlus || *p == kMinus)) {
    negative = *p == kMinus;
    ++p;
  }
  return p;
}

// The digits before the point, the common case, in one tight loop; then the
// significant ones among them. Dropped digits before the point still count
// in the scale.
// The loops count in locals, which stay in registers.
const char* readIntegerPart(const char* p, const char* end, DecimalParts& parts) {
  std::uint64_t exact = 0;
  int integerDigits = 0;
  bool anyDigit = false;
  for (; p != end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (d <= 9) {
      anyDigit = true;
      if (integerDigits < kExactDigits) exact = exact * 10 + d;
      if (integerDigits != 0 || d != 0) ++integerDigits;
    } else if (!isDecimalFiller(*p)) {
      break;
    }
  }
  parts.anyDigit = anyDigit;
  parts.exact = exact;
  parts.integerDigits = integerDigits;
  parts.significand = parts.exact;
  parts.significantCount = parts.integerDigits;
  if (parts.integerDigits > kSignificantDigits) {
    parts.significand = parts.exact / 10;
    parts.significantCount = kSignificantDigits;
    parts.scale = parts.integerDigits - kSignificantDigits;
  }
  return p;
}

// The point and the digits after it, while they are significant.
const char* readFraction(const char* p, const char* end, DecimalParts& parts) {
  parts.point = p != end && *p == kPoint;
  if (!parts.point) return p;
  std::uint64_t significand = parts.significand;
  int significantCount = parts.significantCount;
  int scale = parts.scale;
  bool anyDigit = parts.anyDigit;
  for (++p; p != end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (d <= 9) {
      anyDigit = true;
      if (significantCount == 0 && d == 0) {
        --scale;  // a leading zero after the point moves it
      } else if (significantCount < kSignificantDigits) {
        significand = significand * 10 + d;
        ++significantCount;
        --scale;
      }
    } else if (!isDecimalFiller(*p)) {
      break;  // a second point ends the number too
    }
  }
  parts.anyDigit = anyDigit;
  parts.significand = significand;
  parts.significantCount = significantCount;
  parts.scale = scale;
  return p;
}

// "E" or "D", a sign and digits, capped where any value over- or underflows.
const char* readExponent(const char* p, const char* end, DecimalParts& parts) {
  parts.exponentLetter = p != end && isExponentLetter(*p);
  if (!parts.exponentLetter) return p;
  bool exponentNegative = false;
  p = readSign(skipFiller(p + 1, end), end, exponentNegative);
  for (; p != end; ++p) {
    if (isDigit(*p)) {
      if (parts.exponent < kExponentCap) parts.exponent = parts.exponent * 10 + (*p - '0');
    } else if (!isDecimalFiller(*p)) {
      break;
    }
  }
  if (exponentNegative) parts.exponent = -parts.exponent;
  return p;
}

// What the parts make: an integer text's exact value when it fits 64 bits,
// and the nearest double.
ReadNumber decimalNumber(const DecimalParts& parts) {
  ReadNumber number;
  number.integerText = !parts.point && !parts.exponentLetter;
  if (number.integerText && parts.integerDigits <= kExactDigits) {
    constexpr std::uint64_t kInt64Limit = std::uint64_t{1} << 63;
    if (parts.exact < kInt64Limit) {
      number.exactFits = true;
      number.exactValue = parts.negative ? -static_cast<std::int64_t>(parts.exact)
                                         : static_cast<std::int64_t>(parts.exact);
    } else if (parts.negative && parts.exact == kInt64Limit) {
      number.exactFits = true;
      number.exactValue = std::numeric_limits<std::int64_t>::min();
    }
  }

  if (parts.significand == 0) {
    number.value = 0;
  } else if (number.exactFits && parts.exact < kExactInDouble) {
    number.value = static_cast<double>(number.exactValue);
  } else {
    number.value = scaledValue(parts.significand, parts.scale + parts.exponent, parts.negative);
  }
  return number;
}

ReadNumber readDecimal(const char* p, const char* end) {
  DecimalParts parts;
  p = readSign(skipFiller(p, end), end, parts.negative);
  p = readIntegerPart(p, end, parts);
  p = readFraction(p, end, parts);
  p = readExponent(p, end, parts);
  if (!parts.anyDigit) return ReadNumber{};  // no number at all: 0, whatever follows

  const ReadNumber number = decimalNumber(parts);
  p = skipFiller(p, end);
  if (p != end) checkTypeMark(*p, number, /*radix=*/false);
  return number;
}

ReadNumber readNumber(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && (*p == kBlank || *p == kTab || *p == kLineFeed)) ++p;
  if (p != end && *p == kRadixPrefix) return readRadix(p + 1, end);
  return readDecimal(p, end);
}

// The nearest whole number, a tie going to the even neighbour, whatever the
// floating-point rounding mode is.
double nearestEven(double value) {
  double r = std::round(value);  // ties away from zero
  if (std::fabs(r - value) == 0.5 && std::fmod(r, 2.0) != 0) r -= std::copysign(1.0, value);
  return r;
}

}  // namespace

double textToNumber(std::string_view text) {
  // Fast path for a list's size field: blanks, then digits to the end.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p == kBlank) ++p;
  if (p == end) return 0;
  if (end - p <= kFastDigits) {
    std::uint64_t value = 0;
    const char* q = p;
    for (; q != end; ++q) {
      const unsigned d = static_cast<unsigned char>(*q) - static_cast<unsigned>('0');
      if (d > 9) break;
      value = value * 10 + d;
    }
    if (q == end) return static_cast<double>(value);
  }
  return readNumber(text).value;
}

std::int16_t fieldToInt16(std::string_view text) { return roundToInt16(textToNumber(text)); }

std::int32_t fieldToInt32(std::string_view text) { return roundToInt32(textToNumber(text)); }

std::int64_t fieldToInt64(std::string_view text) {
  const ReadNumber number = readNumber(text);
  if (number.integerText) {
    if (!number.exactFits) stopWithError(RunError::kOverflow);
    return number.exactValue;
  }
  const double r = nearestEven(number.value);
  // -2^63 is exact in double; 2^63 is the first value past the range.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(r >= -kLimit && r < kLimit)) stopWithError(RunError::kOverflow);
  return static_cast<std::int64_t>(r);
}

std::int16_t roundToInt16(double value) {
  const double r = nearestEven(value);
  if (!(r >= -32768.0 && r <= 32767.0)) stopWithError(RunError::kOverflow);
  return static_cast<std::int16_t>(r);
}

std::int32_t roundToInt32(double value) {
  const double r = nearestEven(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) stopWithError(RunError::kOverflow);
  return static_cast<std::int32_t>(r);
}

}  // namespace tallidex
