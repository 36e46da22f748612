// SPDX-License-Identifier: MIT
#include "report/report_parts.h"

#include <array>

namespace tallidex {
namespace {

// The role of each part on the screen, in the order of ReportPart; every
// part stands on the scheme's background.
constexpr std::array<std::int16_t ColourScheme::*, 5> kRoleOfPart = {
    &ColourScheme::normal,  // kTitle
    &ColourScheme::normal,  // kRule
    &ColourScheme::normal,  // kHeadings
    &ColourScheme::normal,  // kRow
    &ColourScheme::normal,  // kTotals
};

}  // namespace

PartColour colourOfPart(const ColourScheme& scheme, ReportPart part) {
  return {scheme.*kRoleOfPart[static_cast<std::size_t>(part)], scheme.background};
}

void beginPart(PrintTarget& target, ReportPart part) {
  if (auto* parted = dynamic_cast<PartAwareTarget*>(&target)) parted->beginPart(part);
}

}  // namespace tallidex
