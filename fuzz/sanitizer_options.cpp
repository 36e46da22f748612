// SPDX-License-Identifier: MIT
// The sanitizer options every fuzz target starts with.
//
// Every run-time error is a C++ exception, and after each one
// AddressSanitizer sweeps the whole of its fake stack: that cost the reader
// targets a third of their time. The targets run without the check for
// stack use after return; every other check stays.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "detect_stack_use_after_return=0";
}
