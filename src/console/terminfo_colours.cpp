// The terminfo query sits alone in this file: <term.h> defines a macro for
// every capability name (lines, columns, ...).
#include <curses.h>
#include <term.h>

#include "console/colour_scheme.h"

namespace tallidex {

int terminfoColours(const char* term) {
  int status = 0;
  // A status pointer keeps setupterm from printing anything or exiting.
  if (setupterm(term, -1, &status) != OK) return -1;
  const int colours = tigetnum("colors");
  TERMINAL* entry = set_curterm(nullptr);
  del_curterm(entry);
  return colours;
}

}  // namespace tallidex
