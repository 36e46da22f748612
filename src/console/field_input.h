// SPDX-License-Identifier: MIT
// GENIN: one answer typed into a fixed-length field at the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "console/text_screen.h"

namespace tallidex {

// Shows `length` squares in light cyan on blue from the cursor, then takes
// keys until Enter: the printable characters 32 to 126 but the double quote
// fill the field, Backspace takes the last one back, every other key (and a
// printable one on a full field) sounds the refusal tone. On Enter the
// squares left are blanked and the line ends; `answer` holds what was typed.
// A negative length stops with error 5 when the squares are written.
void GENIN(TextScreen& screen, std::int16_t length, std::string& answer);

}  // namespace tallidex
