// SPDX-License-Identifier: MIT
// The parts of the report table and the colour each is shown in.
//
// The screen shows the whole table in the scheme's normal colour on its
// background; the colour bulletin gives every part the colour the screen
// gives it, so both read from the one table in report_parts.cpp.
#pragma once

#include <cstdint>

#include "console/colour_scheme.h"
#include "textio/print_statement.h"

namespace tallidex {

enum class ReportPart : std::uint8_t {
  kTitle,     // the three centred titles (and the empty line above the first rule)
  kRule,      // the two double rules
  kHeadings,  // the blank line and the three column headings
  kRow,       // one row per area
  kTotals,    // the blank line, the system totals and the empty line after them
};

struct PartColour {
  std::int16_t foreground = 0;
  std::int16_t background = 0;
  friend bool operator==(const PartColour&, const PartColour&) = default;
};

// The colour the screen gives `part` under `scheme`.
PartColour colourOfPart(const ColourScheme& scheme, ReportPart part);

// A print target that shows the parts of the table apart.
class PartAwareTarget : public PrintTarget {
 public:
  // What is written next, up to the next call, belongs to `part`.
  virtual void beginPart(ReportPart part) = 0;
};

// Tells `target` that `part` begins when it shows parts apart; every other
// target (the screen, the plain bulletin) is left alone.
void beginPart(PrintTarget& target, ReportPart part);

}  // namespace tallidex
