// The interactive set-up that writes TALLIDX.CFG.
//
// It explains the program, lets the SysOp leave with Escape before anything
// is written, then asks the questions and writes each accepted answer. The
// new file replaces the old one only when the set-up finishes, so leaving
// early in any way keeps the previous configuration (or none).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/colour_scheme.h"
#include "console/text_screen.h"
#include "textio/text_channels.h"

namespace tallidex {

// 0 when the directory search finds an entry for `path` (a directory, or an
// ordinary file of that name), -1 when it finds none or `path` is empty.
std::int16_t DIREXIST(ChannelTable& channels, std::string_view path);

// Runs the set-up. Ends the program (normal end, status 0) on Escape at the
// first screen; otherwise returns after TALLIDX.CFG is written and closed.
void runSetup(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme);

}  // namespace tallidex
