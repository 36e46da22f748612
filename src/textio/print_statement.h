// SPDX-License-Identifier: MIT
// Print statements: how numbers and texts are placed on a line.
//
// One statement writes to one target, the screen or a file channel, as a
// sequence of items each followed by a separator, with tabs in between; a
// statement may set a mask for its numbers or switch to the quoting style.
// The same code serves the screen and the files; only PrintTarget differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/text_channels.h"

namespace tallidex {

// Where a statement's characters go.
class PrintTarget {
 public:
  virtual ~PrintTarget() = default;
  // Characters already on the current line (0 at its start).
  virtual int printPosition() const = 0;
  // The width tabs wrap at: 80 on the screen, 255 on a file.
  virtual int tabWidth() const = 0;
  // True on the screen, where zones and items meet the 80-column line.
  virtual bool hasLineWidth() const = 0;
  // A text or plain-number item: on the screen with the fit rule.
  virtual void writeItem(std::string_view text) = 0;
  // Mask fields and the blanks of tabs and zones: never the fit rule.
  virtual void writeChars(std::string_view text) = 0;
  // A text between double quotes, nothing escaped.
  virtual void writeQuoted(std::string_view text) = 0;
  virtual void endLine() = 0;
};

// A file channel open for writing as a print target.
class ChannelPrintTarget final : public PrintTarget {
 public:
  // Error 52 when nothing is open on `channel`, 54 when it is open for reading.
  ChannelPrintTarget(ChannelTable& channels, int channel);
  int printPosition() const override;
  int tabWidth() const override { return 255; }
  bool hasLineWidth() const override { return false; }
  void writeItem(std::string_view text) override;
  void writeChars(std::string_view text) override;
  void writeQuoted(std::string_view text) override;
  void endLine() override;

 private:
  ChannelTable& channels_;
  int channel_;
};

// What follows an item.
enum class Separator {
  kNone,     // ";": nothing
  kZone,     // ",": blanks up to the next 14-column print zone
  kLineEnd,  // the line ends, and the statement with it
};

class PrintStatement {
 public:
  explicit PrintStatement(PrintTarget& target) : target_(target) {}

  // Switches to the quoting style: texts quoted, numbers bare, separators ",".
  PrintStatement& quoting();
  // Every later number of this statement goes through `mask`.
  PrintStatement& mask(std::string_view mask);
  // Moves the print position to column `column` (from 1); never moves left:
  // a column already passed is reached on the next line.
  PrintStatement& tab(int column);
  PrintStatement& item(std::string_view text, Separator separator = Separator::kNone);
  PrintStatement& item(const char* text, Separator separator = Separator::kNone) {
    return item(std::string_view(text), separator);
  }
  // A whole number: plain (sign position, digits, one blank) or through the mask.
  PrintStatement& item(std::int64_t value, Separator separator = Separator::kNone);
  // A single-precision value; the program prints these only through a mask.
  PrintStatement& item(float value, Separator separator = Separator::kNone);
  // Ends the statement without ending the line.
  void end();

 private:
  void separate(Separator separator);
  PrintTarget& target_;
  bool quoting_ = false;
  bool masked_ = false;
  std::string mask_;
};

// Plain number text: a blank or "-", then the digits (no trailing blank).
std::string numberText(std::int64_t value);

// The field a mask such as "##,###,###" or "####.####" gives a value:
// right-aligned, half away from zero on the decimals, "%" and the whole
// number when it does not fit.
std::string maskField(std::string_view mask, std::int64_t value);
std::string maskField(std::string_view mask, float value);

}  // namespace tallidex
