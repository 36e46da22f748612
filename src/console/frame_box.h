// SPDX-License-Identifier: MIT
// LBOX: a double-line frame on the text screen.
#pragma once

#include "console/text_screen.h"

namespace tallidex {

// The frame from (top, left) to (bottom, right) in foreground on background,
// drawn over the screen; the cells inside are not touched. The current colour
// stays the frame's, and the cursor stands after the bottom-right corner.
// With bottom <= top the bottom edge lies on row top + 1. right <= left, or a
// row or column that moveCursor refuses, stops with error 5 (the parts drawn
// before that stay).
void LBOX(TextScreen& screen, int top, int left, int bottom, int right, int foreground,
          int background);

}  // namespace tallidex
