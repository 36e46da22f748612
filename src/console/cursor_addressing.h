// SPDX-License-Identifier: MIT
// Whether the terminal this process runs on can show the screen at all: it
// must be able to put the cursor on any row and column.
#pragma once

namespace tallidex {

// True when terminfo entry `term` has cursor addressing ("cup"). False for a
// null or empty name, "dumb", and a name terminfo does not know.
bool terminfoAddressesCursor(const char* term);

// terminfoAddressesCursor for this process's TERM.
bool thisTerminalAddressesCursor();

}  // namespace tallidex
