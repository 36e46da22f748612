// SPDX-License-Identifier: MIT
#include "run/program.h"

// Hands the command line to runTallidex; its result becomes the process's exit status.
int main(int argc, char** argv) { return tallidex::runTallidex(argc, argv); }
