// SPDX-License-Identifier: MIT
#include "textio/field_reader.h"

#include <string>

#include "textio/run_error.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr int kEnd = TextInput::kEnd;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kNul = '\0';
constexpr char kBlank = ' ';
constexpr char kComma = ',';
constexpr char kDoubleQuote = '"';

// Leading blanks, tabs and line feeds, and trailing blanks, cut off.
void trimUnquoted(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(kBlank);
  text = text.substr(first, last + 1 - first);
}

// A field, unlike a list line, is a value of the program: one that no text
// can hold stops the run.
void keep(std::string& field, int c) {
  if (field.size() == kMaxTextLength) stopWithError(RunError::kOutOfTextSpace);
  field.push_back(static_cast<char>(c));
}

// After a field that did not end at a comma or a line end: blanks skipped,
// then a comma or a line end belongs to this field; anything else begins the next.
void skipToNextField(TextInput& input) {
  int c = input.take();
  while (c == kBlank) c = input.take();
  if (c == kEnd || c == kComma) return;
  if (c == kCarriageReturn) {
    const int after = input.take();
    if (after != kEnd && after != kLineFeed) input.putBack();
    return;
  }
  input.putBack();
}

}  // namespace

std::string_view readField(TextInput& input, FieldKind kind) {
  std::string& field = input.text;
  field.clear();
  int c = input.take();
  if (c == kEnd) stopWithError(RunError::kInputPastEnd);
  while (c == kBlank) {
    c = input.take();
    if (c == kEnd) stopWithError(RunError::kInputPastEnd);
  }

  if (kind == FieldKind::kText && c == kDoubleQuote) {
    for (c = input.take(); c != kEnd && c != kDoubleQuote; c = input.take()) {
      if (c != kNul) keep(field, c);
    }
    skipToNextField(input);
    return field;
  }

  bool afterLineFeed = false;
  for (;; c = input.take()) {
    if (c == kEnd) {
      skipToNextField(input);
      break;
    }
    if (c == kComma) break;
    if (c == kCarriageReturn) {
      if (!afterLineFeed) {
        const int after = input.take();
        if (after != kEnd && after != kLineFeed) input.putBack();
        break;
      }
      afterLineFeed = false;  // dropped
    } else if (c == kBlank && kind == FieldKind::kNumber) {
      skipToNextField(input);
      break;
    } else if (c == kLineFeed) {
      if (kind == FieldKind::kNumber) keep(field, kLineFeed);
      afterLineFeed = true;
    } else {
      if (c != kNul) keep(field, c);
      afterLineFeed = false;
    }
  }
  if (kind == FieldKind::kText) trimUnquoted(field);
  return field;
}

}  // namespace tallidex
