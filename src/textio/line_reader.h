// SPDX-License-Identifier: MIT
// The line reader: the lines of a file open for reading, as the list
// scanner takes them.
//
// A line ends at a carriage return (a line feed directly after it is
// consumed with it) or at a line feed; a last line without a line end is
// returned whole. Byte 0 is dropped; a byte 26 ends the data (text_input.h).
// A line holds at most kMaxLineLength bytes: the rest of a longer one, up to
// its line end, is skipped, so that no line takes more memory than that.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "textio/text_input.h"
#include "textio/text_ops.h"

namespace tallidex {

inline constexpr std::size_t kMaxLineLength = kMaxTextLength;

// The next line. The view stays valid until the next read from `input`.
// Error 62 when no data is left; 70, 75 from the host's read.
std::string_view readLineView(TextInput& input);

// At most this many lines are handed out at a time, so that a block of
// empty lines takes no more memory than one of long ones.
inline constexpr std::size_t kMaxLinesInBulk = 512;

// The next lines in bulk, exactly as readLineView would give them one by
// one: those that lie whole in the block (at most kMaxLinesInBulk), and at
// least one while data is left; none at the end of the data. The views stay valid until the next
// read from `input`. Errors: 70, 75 from the host's read.
std::span<const std::string_view> readLines(TextInput& input);

}  // namespace tallidex
