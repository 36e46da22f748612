// SPDX-License-Identifier: MIT
// Fuzzes the mask fields against a reference in exact decimal arithmetic.
//
// Input layout: byte 0 picks the mask ("##,###,###" or "####.####"), the kind
// of value (whole number or single precision) and where it comes from (any
// bit pattern, or a 32-bit byte total, as a megabyte figure for single
// precision); the bytes after it are the value. The reference takes a whole
// number's digits as they are and a single-precision value's exact decimal
// expansion (its mantissa times a power of two, worked out digit by digit),
// rounds that to 16 significant digits, then half away from zero to the
// mask's decimals, and lays the field out by the mask rules. Values that are
// not finite are not tried; neither is a single-precision value whose
// expansion lies exactly halfway at its 17th digit, where the rules do not
// say which way the 16-digit rounding goes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "textio/print_statement.h"
#include "textio/run_error.h"

namespace {

constexpr std::string_view kMasks[] = {"##,###,###", "####.####"};
constexpr std::size_t kSignificantDigits = 16;
constexpr float kBytesPerMegabyte = 1048576.0f;

// A non-negative decimal number: its digits, and how many of them stand
// before the point (at least one: "0" before the point for values below 1).
struct Decimal {
  std::string digits;
  std::size_t integerDigits;
};

// digits = digits * factor + carry, in decimal.
void multiply(std::string& digits, int factor) {
  int carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const int product = (*it - '0') * factor + carry;
    *it = static_cast<char>('0' + product % 10);
    carry = product / 10;
  }
  while (carry > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
}

Decimal wholeNumber(std::uint64_t magnitude) {
  const std::string digits = std::to_string(magnitude);
  return {digits, digits.size()};
}

// The exact decimal expansion of |value|: mantissa times 2^exponent.
Decimal exactExpansion(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7FFFFF;
  int exponent = -149;  // subnormal
  if (biased != 0) {
    mantissa |= 0x800000;
    exponent = biased - 150;
  }
  std::string digits = std::to_string(mantissa);
  if (exponent >= 0) {
    for (int i = 0; i < exponent; ++i) multiply(digits, 2);
    return {digits, digits.size()};
  }
  // mantissa / 2^k = mantissa * 5^k / 10^k.
  const std::size_t fraction = static_cast<std::size_t>(-exponent);
  for (std::size_t i = 0; i < fraction; ++i) multiply(digits, 5);
  if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
  return {digits, digits.size() - fraction};
}

// Keeps the first `keep` digits, adding one to the last kept when the first
// dropped one is 5 or more; the dropped places become zeros.
void roundAt(Decimal& number, std::size_t keep) {
  if (keep >= number.digits.size()) return;
  const bool up = number.digits[keep] >= '5';
  number.digits.replace(keep, std::string::npos, number.digits.size() - keep, '0');
  if (!up) return;
  std::size_t at = keep;
  while (at > 0) {
    --at;
    if (number.digits[at] != '9') {
      ++number.digits[at];
      return;
    }
    number.digits[at] = '0';
  }
  number.digits.insert(number.digits.begin(), '1');
  ++number.integerDigits;
}

// Rounds to 16 significant digits; nullopt when the dropped digits are
// exactly one half.
std::optional<Decimal> sixteenDigits(Decimal number) {
  const std::size_t first = number.digits.find_first_not_of('0');
  if (first == std::string::npos) return number;
  const std::size_t keep = first + kSignificantDigits;
  if (keep >= number.digits.size()) return number;
  if (number.digits[keep] == '5' &&
      number.digits.find_first_not_of('0', keep + 1) == std::string::npos) {
    return std::nullopt;
  }
  roundAt(number, keep);
  return number;
}

std::string grouped(const std::string& digits) {
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result.push_back(',');
    result.push_back(digits[i]);
  }
  return result;
}

std::string referenceField(std::string_view mask, Decimal number, bool negative) {
  const std::size_t point = mask.find('.');
  const std::string_view before = mask.substr(0, point);
  const std::size_t positions = before.size();
  const bool grouping = before.find(',') != std::string_view::npos;
  const std::size_t decimals = point == std::string_view::npos ? 0 : mask.size() - point - 1;

  if (number.digits.size() < number.integerDigits + decimals) {
    number.digits.append(number.integerDigits + decimals - number.digits.size(), '0');
  }
  roundAt(number, number.integerDigits + decimals);
  std::string integerPart = number.digits.substr(0, number.integerDigits);
  integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size()));
  if (grouping) integerPart = grouped(integerPart);
  const std::string sign = negative ? "-" : "";
  const std::size_t width = integerPart.size() + sign.size();

  std::string field;
  if (width <= positions) {
    if (integerPart.empty() && positions - width >= 1) {
      field = std::string(positions - width - 1, ' ') + sign + "0";
    } else {
      field = std::string(positions - width, ' ') + sign + integerPart;
    }
  } else {
    field = "%" + sign + integerPart;
  }
  if (decimals > 0) field += "." + number.digits.substr(number.integerDigits, decimals);
  return field;
}

[[noreturn]] void fail(const char* what, std::string_view mask, const std::string& value,
                       const std::string& got, const std::string& expected) {
  std::fprintf(stderr, "mask_formatter: %s: mask \"%.*s\", value %s: got \"%s\", expected \"%s\"\n",
               what, static_cast<int>(mask.size()), mask.data(), value.c_str(), got.c_str(),
               expected.c_str());
  std::abort();
}

template <typename Value>
std::string format(std::string_view mask, Value value, const std::string& shown) {
  try {
    return tallidex::maskField(mask, value);
  } catch (const tallidex::RunTimeFailure& failure) {
    fail("a run-time error", mask, shown, "error " + std::to_string(failure.number()), "a field");
  } catch (...) {
    fail("an exception", mask, shown, "exception", "a field");
  }
}

void checkWhole(std::string_view mask, std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string expected = referenceField(mask, wholeNumber(magnitude), value < 0);
  const std::string shown = std::to_string(value);
  const std::string got = format(mask, value, shown);
  if (got != expected) fail("a whole number's field differs", mask, shown, got, expected);
}

void checkSingle(std::string_view mask, float value) {
  if (!std::isfinite(value)) return;
  const std::optional<Decimal> rounded = sixteenDigits(exactExpansion(value));
  if (!rounded) return;
  const std::string expected = referenceField(mask, *rounded, value < 0);
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.9g (bits %08X)", static_cast<double>(value), [&] {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }());
  const std::string got = format(mask, value, shown);
  if (got != expected) fail("a single-precision field differs", mask, shown, got, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view mask = kMasks[choice & 1];
  const bool single = (choice & 2) != 0;
  const bool byteTotal = (choice & 4) != 0;
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, data + 1, std::min<std::size_t>(size - 1, sizeof bytes));

  std::int32_t total = 0;
  std::memcpy(&total, bytes, sizeof total);
  if (single) {
    float value = 0;
    if (byteTotal) {
      value = static_cast<float>(static_cast<double>(total) / kBytesPerMegabyte);
    } else {
      std::memcpy(&value, bytes, sizeof value);
    }
    checkSingle(mask, value);
  } else {
    std::int64_t value = total;
    if (!byteTotal) std::memcpy(&value, bytes, sizeof value);
    checkWhole(mask, value);
  }
  return 0;
}
