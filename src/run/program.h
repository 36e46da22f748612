// The program's entry and its whole control flow.
#pragma once

namespace tallidex {

// Runs the program with the host's arguments; returns the exit status.
int runTallidex(int argc, const char* const* argv);

}  // namespace tallidex
