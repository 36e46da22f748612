// SPDX-License-Identifier: MIT
// The field reader: the fields of TALLIDX.CFG and OLDCOUNT.DAT, one after
// another, as the configuration and the history read them.
//
// An unquoted field ends at a comma, a carriage return (a line feed
// directly after it consumed), the end of the data, and a number field also
// at a blank; a line feed does not end a field. A text field may be quoted:
// everything up to the next double quote, commas and line ends included.
// Byte 0 is dropped; a byte 26 ends the data (text_input.h).
#pragma once

#include <string_view>

#include "textio/text_input.h"

namespace tallidex {

enum class FieldKind { kText, kNumber };

// One field: a text field without its leading blanks, tabs and line feeds
// and its trailing blanks unless quoted; a number field's text as it stands,
// for fieldToInt16 and its kin. The view stays valid until the next read
// from `input`. Error 62 when no data is left, 14 when the field holds more
// than the 32767 bytes a text may; 70, 75 from the host's read.
std::string_view readField(TextInput& input, FieldKind kind);

}  // namespace tallidex
