// SPDX-License-Identifier: MIT
// The terminfo queries sit alone in this file: <term.h> defines a macro for
// every capability name (lines, columns, ...).
#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

#include "console/colour_scheme.h"
#include "console/cursor_addressing.h"

namespace tallidex {
namespace {

constexpr std::string_view kDumbTerminal = "dumb";

// Loads entry `term` as the current terminal; false when there is none.
// A status pointer keeps setupterm from printing anything or exiting.
bool loadEntry(const char* term) {
  int status = 0;
  return setupterm(term, -1, &status) == OK;
}

void unloadEntry() {
  TERMINAL* entry = set_curterm(nullptr);
  del_curterm(entry);
}

}  // namespace

int terminfoColours(const char* term) {
  if (!loadEntry(term)) return -1;
  const int colours = tigetnum("colors");
  unloadEntry();
  return colours;
}

bool terminfoAddressesCursor(const char* term) {
  if (term == nullptr || *term == '\0' || term == kDumbTerminal) return false;
  if (!loadEntry(term)) return false;
  // Absent: null; not a string capability: (char*)-1.
  const char* cup = tigetstr("cup");
  const bool addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  unloadEntry();
  return addresses;
}

bool thisTerminalAddressesCursor() { return terminfoAddressesCursor(std::getenv("TERM")); }

}  // namespace tallidex
