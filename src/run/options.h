// SPDX-License-Identifier: MIT
// The command line: options in the Linux way, and the command tail.
//
// Every argument that begins with "-" is an option, up to a "--", which ends
// the options; the others, joined as the command line gives them, make the
// command tail (the switch CF). An option that takes a value has it after
// "=" or as the next argument (--json=FILE, --json FILE; -C DIR, -CDIR),
// whatever that argument begins with; "-" is a value like any other.
#pragma once

#include <optional>
#include <string>

namespace tallidex {

// Exit status of a command line the program does not understand.
inline constexpr int kExitUsage = 2;

struct Options {
  bool help = false;                     // -h, --help
  bool version = false;                  // -V, --version
  bool dryRun = false;                   // -n, --dry-run
  bool graphics = false;                 // -g, --graphics
  std::optional<std::string> directory;  // -C, --directory: the folder the run works in
  std::optional<std::string> json;       // --json: the JSON report's file, "-" for standard output
  std::optional<std::string> names;      // --names: the areas' descriptions
  std::optional<std::string> history;    // --history: the CSV file of every completed run
  std::optional<std::string> html;       // --html: the web page's file, "-" for standard output
  std::string unknown;                   // the first option not known; empty when all are
  // The line for standard error when a value option was given twice or
  // without its value (the first such option); empty when none was.
  std::string misusedValue;
  std::string commandTail;
};

// Sorts `argv` (argv[0] is the program's name) into options and the tail.
Options parseOptions(int argc, const char* const* argv);

// What a command line that needs no run gives: the text for standard output
// or standard error and the exit status.
struct ImmediateAnswer {
  int status = 0;
  std::string standardOutput;
  std::string standardError;
};

// The answer to an unknown option or a misused value option (status 2),
// --help or --version (status 0), in that order of precedence; nothing when the program is to run.
// Reads and writes no file.
std::optional<ImmediateAnswer> immediateAnswer(const Options& options);

// The short usage that --help prints.
std::string usageText();

// In the GNU form: "tallidex X.Y.Z", the copyright line, the licence line
// and the lines of free software and no warranty.
std::string versionText();

}  // namespace tallidex
