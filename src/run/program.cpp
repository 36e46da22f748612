#include "run/program.h"

namespace tallidex {

int runTallidex(int, const char* const*) { return 0; }

}  // namespace tallidex
