// SPDX-License-Identifier: MIT
// The text screen as the target of print statements.
#pragma once

#include <string_view>

#include "console/text_screen.h"
#include "textio/print_statement.h"

namespace tallidex {

// Items go through the fit rule, tab and zone blanks character by character,
// line ends through newLine. The print position is the cursor column - 1,
// 80 in the pending state.
class ScreenPrintTarget final : public PrintTarget {
 public:
  explicit ScreenPrintTarget(TextScreen& screen) : screen_(screen) {}
  int printPosition() const override { return screen_.rawColumn() - 1; }
  int tabWidth() const override { return kScreenColumns; }
  bool hasLineWidth() const override { return true; }
  void writeItem(std::string_view text) override { screen_.writeItem(text); }
  void writeChars(std::string_view text) override;
  void writeQuoted(std::string_view text) override;
  void endLine() override { screen_.newLine(); }

 private:
  TextScreen& screen_;
};

}  // namespace tallidex
