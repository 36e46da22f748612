// SPDX-License-Identifier: MIT
#include "run/options.h"

#include <string_view>
#include <vector>

#include "run/diagnostics.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

// Sorts the command line into an Options value, and answers the command lines that need no run.
// One pass over argv tries each argument that begins with a dash against the value options first
// and the flags second, while the other arguments are gathered for the command tail. A mistake
// does not stop the pass: the first unknown option and the first misused value option stay in the
// Options, and immediateAnswer ranks them before help and version. Both tables point to members of
// Options, so a new option needs a field, a row here and its own words in the usage text.
struct OptionName {
  std::string_view shortName;
  std::string_view longName;
  bool Options::*flag;
};

constexpr OptionName kOptionNames[] = {
    {"-h", "--help", &Options::help},
    {"-V", "--version", &Options::version},
    {"-n", "--dry-run", &Options::dryRun},
    {"-g", "--graphics", &Options::graphics},
};

// The options that take a value; a short name may be empty.
struct ValueOptionName {
  // When this is empty it must be tested before any prefix match, because every argument starts
  // with the empty string.
  std::string_view shortName;
  std::string_view longName;
  std::optional<std::string> Options::*value;
};

const ValueOptionName kValueOptionNames[] = {
    {"-C", "--directory", &Options::directory},
    {"", "--json", &Options::json},
    {"", "--names", &Options::names},
    {"", "--history", &Options::history},
    {"", "--html", &Options::html},
};

// Takes `argument` (argv[i]) when it names a value option, with its value
// from itself or from argv[i + 1] (then i moves on); false when it names none.
bool takeValueOption(Options& options, int argc, const char* const* argv, int& i) {
  const std::string_view argument = argv[i];
  for (const ValueOptionName& name : kValueOptionNames) {
    std::optional<std::string_view> value;
    bool next = false;  // the value is the next argument
    if (argument == name.longName || (!name.shortName.empty() && argument == name.shortName)) {
      next = true;
    } else if (argument.starts_with(name.longName) && argument.size() > name.longName.size() &&
               argument[name.longName.size()] == '=') {
      // Only the "=" right after the name is dropped, so "--json=a=b" gives "a=b" and "--json="
      // gives an empty value.
      value = argument.substr(name.longName.size() + 1);
    } else if (!name.shortName.empty() && argument.starts_with(name.shortName) &&
               argument.size() > name.shortName.size()) {
      // The rest is taken whole: "-C/srv/bbs" gives "/srv/bbs", and "-C=x" would give "=x".
      value = argument.substr(name.shortName.size());
    } else {
      continue;
    }
    // Moving the caller's i keeps the value from being read again as an argument of its own. At
    // the end of argv there is no value, which is told as missing below.
    if (next && i + 1 < argc) value = argv[++i];
    std::optional<std::string>& slot = options.*name.value;
    // A later misuse must not replace the first, which is the one reported.
    if (options.misusedValue.empty()) {
      if (!value || value->empty()) {
        options.misusedValue = missingValueLine(name.longName);
      } else if (slot) {
        options.misusedValue = repeatedOptionLine(name.longName);
      }
    }
    // The first value stays: after "--html=a --html b" the slot holds "a".
    if (value && !value->empty() && !slot) slot = std::string(*value);
    // A misused option still counts as taken; otherwise parseOptions would report it as unknown
    // too.
    return true;
  }
  return false;
}

constexpr std::string_view kEndOfOptions = "--";

constexpr std::string_view kVersionNotice =
    "Copyright (C) 2026 TALLIDEX developers.\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kUsage =
    "Usage: tallidex [OPTION]... [--] [CF]\n"
    "Counts the files in the file-area lists of a BBS, writes the report bulletin\n"
    "and keeps the counts in OLDCOUNT.DAT for the next run's \"new\" columns.\n"
    "Run it in the BBS folder that holds TALLIDX.CFG. Without TALLIDX.CFG, or with\n"
    "CF, the set-up asks the questions that write TALLIDX.CFG; CF also forgets the\n"
    "previous counts once the new set-up is complete.\n"
    "\n"
    "  -n, --dry-run         count and print the bulletin on standard output;\n"
    "                        change no file and draw no screen\n"
    "  -g, --graphics        also write the colour bulletin for ANSI callers\n"
    "  -C, --directory=DIR   work in the BBS folder DIR, as if started there\n"
    "      --json=FILE       also write the run's figures as JSON to FILE (- for\n"
    "                        standard output; with -n instead of the bulletin)\n"
    "      --names=FILE      the areas' descriptions for the JSON and the web\n"
    "                        page, a line each: LISTNAME description\n"
    "      --history=FILE    add the run to FILE, a CSV file of every run\n"
    "      --html=FILE       also write the run as a web page to FILE (- for\n"
    "                        standard output; with -n instead of the bulletin)\n"
    "  -h, --help            show this help and end\n"
    "  -V, --version         show the version and end\n"
    "      --                end the options; what follows is the command tail\n"
    "\n"
    "Files: TALLIDX.CFG and OLDCOUNT.DAT in the current folder; the list files\n"
    "and the bulletin in the folders TALLIDX.CFG names. A FILE is a path on this\n"
    "system, taken as it is; the new files go in place together, or none does.\n"
    "\n"
    "Exit status: 0 a run completed, or Escape on the first set-up screen;\n"
    "1 a run-time error, a missing list or configuration, a folder -C cannot\n"
    "enter, a names or history file that is not as it must be, keyboard input\n"
    "that ended; 2 an unknown option, an option given twice or without its\n"
    "value, or with -g a bulletin name of 8 characters;\n"
    "128+n ended by signal n (130 for Ctrl-C).\n"
    "A run that does not complete leaves one line on standard error.\n"
    "NO_COLOR set (and not empty): no colour codes on the screen or in a dry\n"
    "run's terminal output; the -g bulletin keeps its colours.\n";

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
  Options options;
  std::vector<const char*> tail;
  // commandTail gets an array in the shape of argv, with the program's name first.
  if (argc > 0) tail.push_back(argv[0]);
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" goes on as an option here and ends up unknown; it is a value only where
    // takeValueOption consumes it.
    if (optionsEnded || !argument.starts_with('-')) {
      tail.push_back(argv[i]);
      continue;
    }
    // "--" ends the options: every argument after it is part of the tail.
    if (argument == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    // This may advance i past the option's value.
    if (takeValueOption(options, argc, argv, i)) continue;
    bool known = false;
    for (const OptionName& name : kOptionNames) {
      // Only whole names match, so "-nV" is unknown and not "-n" with "-V".
      if (argument == name.shortName || argument == name.longName) {
        options.*name.flag = true;
        known = true;
      }
    }
    if (!known && options.unknown.empty()) options.unknown = argument;
  }
  options.commandTail = commandTail(static_cast<int>(tail.size()), tail.data());
  // Standard output takes one document.
  if (options.misusedValue.empty() && options.json == "-" && options.html == "-") {
    // This waits for the end of the loop, since the two options may come in either order, and
    // yields to a misuse already noted.
    options.misusedValue = sharedStandardOutputLine("--json", "--html");
  }
  return options;
}

std::optional<ImmediateAnswer> immediateAnswer(const Options& options) {
  // The order of these tests is the precedence, whatever the order on the command line.
  if (!options.unknown.empty()) {
    return ImmediateAnswer{kExitUsage, "", unknownOptionLine(options.unknown)};
  }
  if (!options.misusedValue.empty()) return ImmediateAnswer{kExitUsage, "", options.misusedValue};
  if (options.help) return ImmediateAnswer{0, usageText(), ""};
  if (options.version) return ImmediateAnswer{0, versionText(), ""};
  return std::nullopt;
}

std::string usageText() { return std::string(kUsage); }

std::string versionText() {
  // The leading std::string makes each "+" a string concatenation.
  return std::string("tallidex ") + TALLIDEX_VERSION + "\n" + std::string(kVersionNotice);
}

}  // namespace tallidex
