// SPDX-License-Identifier: MIT
// The interactive set-up that writes TALLIDX.CFG.
//
// It explains the program, lets the SysOp leave with Escape before anything
// is written, then asks the questions and writes each accepted answer. The
// new file replaces the old one only when the set-up finishes, so leaving
// early in any way keeps the previous configuration (or none).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/colour_scheme.h"
#include "console/text_screen.h"
#include "textio/text_channels.h"

namespace tallidex {

// 0 when `path` names a directory, -1 when it names an ordinary file or
// nothing, or is empty.
std::int16_t DIREXIST(ChannelTable& channels, std::string_view path);

// Runs the set-up. Ends the program (normal end, status 0) on Escape at the
// first screen; otherwise returns after TALLIDX.CFG is written and closed.
// `goesWithIt`, when given and there (present with at least one byte), is
// the name of a file that goes as the new TALLIDX.CFG goes in place, in the
// same commit: both or neither, on any failure or ending signal there; an
// early end keeps it.
void runSetup(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
              std::string_view goesWithIt = {});

}  // namespace tallidex
