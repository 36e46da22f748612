// SPDX-License-Identifier: MIT
#include "console/colour_scheme.h"

#include <cstdlib>

namespace tallidex {
namespace {

// Turns the terminal's environment into a display code, then the code's parity into a palette.
// classifyThisTerminal gathers the settings and the terminfo count; classifyTerminal decides from
// its arguments alone.
constexpr ColourScheme kMonochromeScheme{0, 7, 15, 15, 15};
constexpr ColourScheme kColourScheme{1, 14, 11, 13, 15};

constexpr int kFewestColours = 8;
constexpr std::string_view kDumbTerminal = "dumb";

}  // namespace

// A negative odd code leaves remainder -1, not 0, so it too counts as colour.
bool isMonochrome(int displayCode) { return displayCode % 2 == 0; }

ColourScheme chooseColourScheme(int displayCode) {
  return isMonochrome(displayCode) ? kMonochromeScheme : kColourScheme;
}

int classifyTerminal(std::optional<std::string_view> term, bool noColourSet, int colours) {
  if (noColourSet || !term || term->empty() || *term == kDumbTerminal) return kMonochromeDisplay;
  return colours >= kFewestColours ? kColourDisplay : kMonochromeDisplay;
}

bool noColourAsked() {
  const char* setting = std::getenv("NO_COLOR");
  return setting != nullptr && *setting != '\0';
}

int classifyThisTerminal() {
  const char* term = std::getenv("TERM");
  const bool noColour = noColourAsked();
  if (term == nullptr) return classifyTerminal(std::nullopt, noColour, -1);
  // With NO_COLOR set the terminfo lookup is skipped; classifyTerminal returns monochrome before
  // it compares the count.
  const int colours = noColour ? -1 : terminfoColours(term);
  return classifyTerminal(std::string_view(term), noColour, colours);
}

}  // namespace tallidex
