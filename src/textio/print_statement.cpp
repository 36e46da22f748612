// SPDX-License-Identifier: MIT
#include "textio/print_statement.h"

#include <charconv>
#include <cmath>

namespace tallidex {
namespace {

constexpr char kBlank = ' ';
constexpr char kMinus = '-';
constexpr char kComma = ',';
constexpr char kPoint = '.';
constexpr char kOverflowMark = '%';
constexpr char kDigitPosition = '#';
constexpr std::string_view kQuotedSeparator = ",";

constexpr int kZoneWidth = 14;

// The decimal digits of `magnitude`, no leading zeros ("0" for 0).
std::string decimalDigits(std::uint64_t magnitude) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  return std::string(buffer, end);
}

std::uint64_t magnitudeOf(std::int64_t value) {
  // Through unsigned, so the most negative value has its magnitude too.
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                   : static_cast<std::uint64_t>(value);
}

// The shape of a numeric mask: its positions before the point, whether a
// "," among them groups the digits, and its decimals.
struct MaskShape {
  int before = 0;
  bool grouping = false;
  int decimals = 0;
};

MaskShape shapeOf(std::string_view mask) {
  MaskShape shape;
  const std::size_t point = mask.find(kPoint);
  for (char c : mask.substr(0, point)) {
    if (c == kDigitPosition) ++shape.before;
    if (c == kComma) {
      ++shape.before;
      shape.grouping = true;
    }
  }
  if (point != std::string_view::npos) {
    for (char c : mask.substr(point + 1)) {
      if (c != kDigitPosition) break;
      ++shape.decimals;
    }
  }
  return shape;
}

// A magnitude as decimal digits with the point after `pointAt` of them
// (pointAt may lie before the first digit or past the last).
struct Decimal {
  std::string digits;
  int pointAt = 0;
};

// Adds one unit of the last digit; a carry out of the first digit adds a "1".
void incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string groupedThousands(std::string_view digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += kComma;
    grouped += digits[i];
  }
  return grouped;
}

// The field of `mask` for a magnitude given as decimal digits.
std::string fieldOf(std::string_view mask, const Decimal& magnitude, bool negative) {
  const MaskShape shape = shapeOf(mask);
  const int length = static_cast<int>(magnitude.digits.size());

  // Integer digits and every decimal up to the one that decides the rounding.
  std::string whole;
  std::string fraction;
  if (magnitude.pointAt <= 0) {
    fraction.assign(static_cast<std::size_t>(-magnitude.pointAt), '0');
    fraction += magnitude.digits;
  } else if (magnitude.pointAt >= length) {
    whole = magnitude.digits;
    whole.append(static_cast<std::size_t>(magnitude.pointAt - length), '0');
  } else {
    whole = magnitude.digits.substr(0, static_cast<std::size_t>(magnitude.pointAt));
    fraction = magnitude.digits.substr(static_cast<std::size_t>(magnitude.pointAt));
  }
  const std::size_t decimals = static_cast<std::size_t>(shape.decimals);
  fraction.resize(std::max(fraction.size(), decimals + 1), '0');

  // Half away from zero, judged on the first digit past the last decimal.
  const bool roundUp = fraction[decimals] >= '5';
  std::string kept = whole + fraction.substr(0, decimals);
  if (roundUp) incrementDigits(kept);
  std::string integerPart = kept.substr(0, kept.size() - decimals);
  const std::string decimalPart = kept.substr(kept.size() - decimals);
  integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size()));
  if (shape.grouping) integerPart = groupedThousands(integerPart);

  const int needed = static_cast<int>(integerPart.size()) + (negative ? 1 : 0);
  std::string field;
  if (needed <= shape.before) {
    int lead = shape.before - needed;
    if (integerPart.empty() && lead >= 1) {
      --lead;
      integerPart.push_back('0');
    }
    field.assign(static_cast<std::size_t>(lead), kBlank);
  } else {
    field += kOverflowMark;
  }
  if (negative) field += kMinus;
  field += integerPart;
  if (decimals > 0) {
    field += kPoint;
    field += decimalPart;
  }
  return field;
}

// A single-precision value's decimal expansion rounded to 16 significant digits.
Decimal sixteenDigits(float magnitude) {
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(magnitude),
                                 std::chars_format::scientific, 15)
                       .ptr;
  // d.ddddddddddddddde±XX
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  Decimal decimal;
  decimal.digits = std::string(1, text[0]);
  decimal.digits += text.substr(2, e - 2);
  int exponent = 0;
  const char* exponentStart = buffer + e + 1;
  if (*exponentStart == '+') ++exponentStart;
  std::from_chars(exponentStart, end, exponent);
  decimal.pointAt = exponent + 1;
  return decimal;
}

// A single-precision value written without a mask (the program never does):
// the sign position and the shortest digits that read back as the value.
std::string floatNumberText(float value) {
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value)).ptr;
  std::string text(1, std::signbit(value) ? kMinus : kBlank);
  text.append(buffer, end);
  return text;
}

}  // namespace

ChannelPrintTarget::ChannelPrintTarget(ChannelTable& channels, int channel)
    : channels_(channels), channel_(channel) {
  channels_.requireWritingChannel(channel_);
}

int ChannelPrintTarget::printPosition() const { return channels_.printPosition(channel_); }
void ChannelPrintTarget::writeItem(std::string_view text) { channels_.writeText(channel_, text); }
void ChannelPrintTarget::writeChars(std::string_view text) { channels_.writeText(channel_, text); }
void ChannelPrintTarget::writeQuoted(std::string_view text) {
  channels_.writeQuotedText(channel_, text);
}
void ChannelPrintTarget::endLine() { channels_.endLine(channel_); }

PrintStatement& PrintStatement::quoting() {
  quoting_ = true;
  return *this;
}

PrintStatement& PrintStatement::mask(std::string_view mask) {
  mask_.assign(mask);
  masked_ = true;
  return *this;
}

PrintStatement& PrintStatement::tab(int column) {
  const int width = target_.tabWidth();
  int wanted = column < 1 ? 0 : column - 1;
  if (wanted >= width) wanted %= width;
  const int position = target_.printPosition();
  if (position <= wanted) {
    if (position < wanted) target_.writeChars(std::string(wanted - position, kBlank));
  } else {
    target_.endLine();
    if (wanted > 0) target_.writeChars(std::string(wanted, kBlank));
  }
  return *this;
}

PrintStatement& PrintStatement::item(std::string_view text, Separator separator) {
  if (quoting_) {
    target_.writeQuoted(text);
  } else {
    target_.writeItem(text);
  }
  separate(separator);
  return *this;
}

PrintStatement& PrintStatement::item(std::int64_t value, Separator separator) {
  if (masked_) {
    target_.writeChars(maskField(mask_, value));
  } else if (quoting_) {
    const std::string text = numberText(value);
    target_.writeChars(value < 0 ? std::string_view(text) : std::string_view(text).substr(1));
  } else {
    target_.writeItem(numberText(value) + kBlank);
  }
  separate(separator);
  return *this;
}

PrintStatement& PrintStatement::item(float value, Separator separator) {
  if (masked_) {
    target_.writeChars(maskField(mask_, value));
  } else if (quoting_) {
    const std::string text = floatNumberText(value);
    target_.writeChars(text[0] == kBlank ? std::string_view(text).substr(1) : text);
  } else {
    target_.writeItem(floatNumberText(value) + kBlank);
  }
  separate(separator);
  return *this;
}

void PrintStatement::end() {
  quoting_ = false;
  masked_ = false;
  mask_.clear();
}

void PrintStatement::separate(Separator separator) {
  switch (separator) {
    case Separator::kNone:
      if (quoting_) target_.writeChars(kQuotedSeparator);
      return;
    case Separator::kZone: {
      if (quoting_) {
        target_.writeChars(kQuotedSeparator);
        return;
      }
      const int position = target_.printPosition();
      const int count = kZoneWidth - position % kZoneWidth;
      // On the screen a zone that would not fit on the line starts the next one.
      if (target_.hasLineWidth() && position + count + kZoneWidth > target_.tabWidth()) {
        target_.endLine();
      } else {
        target_.writeChars(std::string(static_cast<std::size_t>(count), kBlank));
      }
      return;
    }
    case Separator::kLineEnd:
      target_.endLine();
      end();
      return;
  }
}

std::string numberText(std::int64_t value) {
  return (value < 0 ? kMinus : kBlank) + decimalDigits(magnitudeOf(value));
}

std::string maskField(std::string_view mask, std::int64_t value) {
  const std::string digits = decimalDigits(magnitudeOf(value));
  return fieldOf(mask, Decimal{digits, static_cast<int>(digits.size())}, value < 0);
}

std::string maskField(std::string_view mask, float value) {
  return fieldOf(mask, sixteenDigits(std::fabs(value)), value < 0);
}

}  // namespace tallidex
