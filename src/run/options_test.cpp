// SPDX-License-Identifier: MIT
#include "run/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tallidex {
namespace {

// `arguments` (after the program's name) parsed as the program's command line.
Options parsedFrom(const std::vector<const char*>& arguments) {
  // The result may outlive this vector, because Options keeps its texts in strings of its own.
  std::vector<const char*> argv = {"tallidex"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// The arguments as a trace names a case: each followed by a blank.
std::string caseName(const std::vector<const char*>& arguments) {
  std::string name;
  for (const char* a : arguments) name += std::string(a) + " ";
  return name;
}

// One command line and the whole result expected of it. An empty `unknown` means that every option
// was known, and `tail` is the text after commandTail has put it in capitals.
struct ParseCase {
  std::vector<const char*> arguments;  // after the program's name
  bool help, version, dryRun, graphics;
  const char* unknown;
  const char* tail;
};

// The cases also fix what is not accepted: short options run together ("-nV"), a long name in
// capitals ("--HELP") and a flag with a value ("--dry-run=yes") are all unknown. A repeated flag
// does no harm. Of two unknown options the first is kept, so "-x -y" gives "-x". In the tail a
// leading blank is dropped but a trailing one stays: "  cf" gives "CF" and "cf " gives "CF ".
TEST(Options, ArgumentsBeginningWithADashAreOptionsTheRestMakeTheTail) {
  const ParseCase kCases[] = {
      {{}, false, false, false, false, "", ""},
      {{"cf"}, false, false, false, false, "", "CF"},
      {{"-n", "cf"}, false, false, true, false, "", "CF"},
      {{"cf", "--dry-run"}, false, false, true, false, "", "CF"},
      {{"-h"}, true, false, false, false, "", ""},
      {{"--help", "--version"}, true, true, false, false, "", ""},
      {{"-V"}, false, true, false, false, "", ""},
      {{"-g", "--graphics"}, false, false, false, true, "", ""},
      {{"C", "-n", "F"}, false, false, true, false, "", "C F"},
      {{"-x", "-y"}, false, false, false, false, "-x", ""},
      {{"-"}, false, false, false, false, "-", ""},
      // "--" ends the options: what follows is the tail, dashes and all.
      {{"--"}, false, false, false, false, "", ""},
      {{"--", "CF"}, false, false, false, false, "", "CF"},
      {{"-n", "--", "-g", "cf"}, false, false, true, false, "", "-G CF"},
      {{"--", "--"}, false, false, false, false, "", "--"},
      {{"cf", "--", "-x"}, false, false, false, false, "", "CF -X"},
      {{"-nV"}, false, false, false, false, "-nV", ""},
      {{"--HELP"}, false, false, false, false, "--HELP", ""},
      {{"--dry-run=yes"}, false, false, false, false, "--dry-run=yes", ""},
      {{"  cf"}, false, false, false, false, "", "CF"},
      {{"cf "}, false, false, false, false, "", "CF "},
  };
  for (const ParseCase& c : kCases) {
    // Names the command line in a failure message, since all cases share the same checks.
    SCOPED_TRACE(caseName(c.arguments));
    const Options options = parsedFrom(c.arguments);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.dryRun, c.dryRun);
    EXPECT_EQ(options.graphics, c.graphics);
    EXPECT_EQ(options.unknown, c.unknown);
    EXPECT_EQ(options.commandTail, c.tail);
  }
}

// Covers the three spellings of a value, the two kinds of misuse and what is stored after each. An
// option with no value leaves its field unset, and a repeated one keeps its first value. A value
// option also swallows an argument that looks like an option: with "--names --json" the names file
// is "--json", and no misuse is told because the JSON option was never seen.
TEST(Options, ValueOptionsTakeTheirValueAfterAnEqualsSignOrAsTheNextArgument) {
  // Rows are filled by position, so a new column must be added to every row. An option is named by
  // its long form in `misused`, even when the short one was typed: "-C" alone is told as
  // '--directory'.
  struct Case {
    std::vector<const char*> arguments;
    const char* directory;  // nullptr: not given
    const char* json;
    const char* names;
    const char* history;
    const char* misused;  // the start of the usage line; "" when none
    const char* tail;
  };
  const Case kCases[] = {
      {{"--json=out.json"}, nullptr, "out.json", nullptr, nullptr, "", ""},
      {{"--json", "out.json", "cf"}, nullptr, "out.json", nullptr, nullptr, "", "CF"},
      {{"--json", "-"}, nullptr, "-", nullptr, nullptr, "", ""},
      {{"--json=-", "-n"}, nullptr, "-", nullptr, nullptr, "", ""},
      // The next argument is the value whatever it begins with.
      {{"--json", "--names=x"}, nullptr, "--names=x", nullptr, nullptr, "", ""},
      {{"--json=a=b"}, nullptr, "a=b", nullptr, nullptr, "", ""},
      {{"-C", "/srv/bbs", "--directory=x"},
       "/srv/bbs",
       nullptr,
       nullptr,
       nullptr,
       "tallidex: option '--directory' given twice",
       ""},
      {{"-C/srv/bbs"}, "/srv/bbs", nullptr, nullptr, nullptr, "", ""},
      {{"--directory", "node 2"}, "node 2", nullptr, nullptr, nullptr, "", ""},
      {{"--names=n.txt", "--history", "h.csv"}, nullptr, nullptr, "n.txt", "h.csv", "", ""},
      {{"--json"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "tallidex: option '--json' needs a value",
       ""},
      {{"--json="},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "tallidex: option '--json' needs a value",
       ""},
      {{"-C"},
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "tallidex: option '--directory' needs a value",
       ""},
      {{"--history=a", "--history=a"},
       nullptr,
       nullptr,
       nullptr,
       "a",
       "tallidex: option '--history' given twice",
       ""},
      // The first misuse is the one told.
      {{"--names", "--json"}, nullptr, nullptr, "--json", nullptr, "", ""},
      {{"--json", "--names"}, nullptr, "--names", nullptr, nullptr, "", ""},
      {{"--names=", "--json=a", "--json=b"},
       nullptr,
       "a",
       nullptr,
       nullptr,
       "tallidex: option '--names' needs a value",
       ""},
      // Near misses are unknown options.
      {{"--jsonx=a"}, nullptr, nullptr, nullptr, nullptr, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c.arguments));
    const Options options = parsedFrom(c.arguments);
    // The dereference in the failure message is evaluated only when the check fails, which is just
    // when there is a value to show.
    auto expectValue = [](const std::optional<std::string>& value, const char* want) {
      if (want == nullptr) {
        EXPECT_FALSE(value.has_value()) << *value;
      } else {
        EXPECT_EQ(value.value_or("(none)"), want);
      }
    };
    expectValue(options.directory, c.directory);
    expectValue(options.json, c.json);
    expectValue(options.names, c.names);
    expectValue(options.history, c.history);
    // Every string starts with "", so this check alone would pass a misuse nobody expected; the
    // comparison of the two empty states below catches that.
    EXPECT_TRUE(options.misusedValue.starts_with(c.misused)) << options.misusedValue;
    EXPECT_EQ(options.misusedValue.empty(), std::string_view(c.misused).empty());
    EXPECT_EQ(options.commandTail, c.tail);
    // The same Options then go through immediateAnswer, to show that the line noted while parsing
    // reaches standard error unchanged.
    const std::optional<ImmediateAnswer> answer = immediateAnswer(options);
    if (!options.misusedValue.empty()) {
      // Must be an ASSERT, as the lines below dereference the answer.
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->status, kExitUsage);
      EXPECT_EQ(answer->standardError, options.misusedValue);
      EXPECT_TRUE(answer->standardError.ends_with("(see tallidex --help)\n"));
    }
  }
  // The table has no column for an unknown option, so its near miss is parsed once more here.
  // "--jsonx=a" starts with "--json", but the next character is "x" and not "=", so the value
  // option does not take it.
  const char* nearMiss[] = {"tallidex", "--jsonx=a"};
  EXPECT_EQ(parseOptions(2, nearMiss).unknown, "--jsonx=a");
}

// The rule that only one document may go to standard output is checked once the whole line is
// parsed. That is why "--json=- --html=- --names" reports the missing value of the last option and
// not the clash before it. One "-" beside a file name is no clash, and after a clash the html
// field still holds "-".
TEST(Options, TheWebPageGoesToAFileOrToStandardOutputWhenTheJsonDoesNot) {
  struct Case {
    std::vector<const char*> arguments;
    const char* html;     // nullptr: not given
    const char* misused;  // the start of the usage line; "" when none
  };
  // The first four rows are good command lines and the others are misuses.
  const Case kCases[] = {
      {{"--html=WEB/index.html"}, "WEB/index.html", ""},
      {{"--html", "-", "-n"}, "-", ""},
      {{"--html=-", "--json=WEB/report.json"}, "-", ""},
      {{"--html=WEB/index.html", "--json=-"}, "WEB/index.html", ""},
      {{"--html"}, nullptr, "tallidex: option '--html' needs a value"},
      {{"--html=a", "--html", "b"}, "a", "tallidex: option '--html' given twice"},
      {{"--json=-", "--html=-"},
       "-",
       "tallidex: options '--json' and '--html' cannot both write to standard output"},
      // A misuse told first stays the one told.
      {{"--json=-", "--html=-", "--names"}, "-", "tallidex: option '--names' needs a value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Options options = parsedFrom(c.arguments);
    // An absent page is compared as the text "(none)", on both sides.
    EXPECT_EQ(options.html.value_or("(none)"), c.html == nullptr ? "(none)" : c.html);
    EXPECT_TRUE(options.misusedValue.starts_with(c.misused)) << options.misusedValue;
    EXPECT_EQ(options.misusedValue.empty(), std::string_view(c.misused).empty());
    if (!options.misusedValue.empty()) {
      // The dereference relies on immediateAnswer giving an answer whenever misusedValue is not
      // empty.
      EXPECT_EQ(immediateAnswer(options)->status, kExitUsage);
      EXPECT_TRUE(options.misusedValue.ends_with("(see tallidex --help)\n"));
    }
  }
}

// One Options is built up from the lowest precedence to the highest. Nothing set earlier is
// cleared, so each step shows that the new field wins over those before it.
TEST(Options, AnUnknownOptionWinsOverHelpAndHelpOverVersion) {
  Options options;
  EXPECT_FALSE(immediateAnswer(options).has_value());
  // Flags that only shape a run must not produce an answer.
  options.dryRun = true;
  options.graphics = true;
  EXPECT_FALSE(immediateAnswer(options).has_value());

  options.version = true;
  ASSERT_TRUE(immediateAnswer(options).has_value());
  EXPECT_EQ(immediateAnswer(options)->standardOutput, versionText());
  options.help = true;
  EXPECT_EQ(immediateAnswer(options)->standardOutput, usageText());
  EXPECT_EQ(immediateAnswer(options)->status, 0);
  options.unknown = "--bogus";
  // Takes a copy, as each call returns a new answer.
  const ImmediateAnswer refused = *immediateAnswer(options);
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_EQ(refused.standardOutput, "");
  EXPECT_TRUE(refused.standardError.starts_with("tallidex: unknown option '--bogus' ("));
  EXPECT_TRUE(refused.standardError.ends_with("--help)\n"));
}

// Guards the hand-written usage text, which nothing ties to the option tables: a new option has to
// be added to this list as well.
TEST(Options, TheUsageNamesEveryOptionTheSwitchTheFilesAndTheStatuses) {
  const std::string usage = usageText();
  for (const char* word :
       {"-n, --dry-run", "-g, --graphics", "-C, --directory=DIR", "--json=FILE", "--names=FILE",
        "--history=FILE", "--html=FILE", "-h, --help", "-V, --version", "CF", "TALLIDX.CFG",
        "OLDCOUNT.DAT", "Exit status", "130"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  std::size_t start = 0;
  // Measures each line without its line feed, so 79 is the longest text allowed. Text after the
  // last line feed would not be measured, so the usage must end with one.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

// The pattern accepts any three-part version number and any four-digit year, so a new release does
// not break the test. The order of the lines and their line feeds are fixed.
TEST(Options, TheVersionIsInTheGnuForm) {
  const std::string version = versionText();
  // Name and version, then the copyright line and the licence line.
  EXPECT_TRUE(std::regex_search(version, std::regex("^tallidex [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                    "Copyright \\(C\\) [0-9]{4} [^\n]+\n"
                                                    "License MIT: <https://[^>]+>\\.\n")))
      << version;
  EXPECT_TRUE(version.ends_with("There is NO WARRANTY, to the extent permitted by law.\n"));
}

}  // namespace
}  // namespace tallidex
