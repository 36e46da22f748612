// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tallidex {
namespace {

// Turns the ways a run can end early into one-line messages for standard error. The message
// builders join fixed fragments with the caller's values, such as names, sizes and error numbers,
// and hand the result to `line`, which adds the program's prefix and the newline and masks control
// characters. They only return text; `writeDiagnostic` is the one place that writes, so a caller
// can build a message first and print it later. Nothing is kept between calls: the fragments and
// the table of error meanings are constants.
constexpr std::string_view kPrefix = "tallidex: ";

// The meanings are views of string literals, so one handed out by `meaningOfError` stays valid for
// the whole run.
struct ErrorMeaning {
  std::uint16_t number;
  std::string_view meaning;
};

// Every run-time error the program raises, in the words of its cause.
constexpr ErrorMeaning kErrorMeanings[] = {
    {5, "a value outside its limits, such as a name too long for its place"},
    {6, "a number does not fit the integer it becomes"},
    {9, "an area number outside 1 to 40"},
    {13, "a number with a type mark it cannot take"},
    {14, "no storage left for texts"},
    {24, "a device is not ready"},
    {25, "a device reported a write fault"},
    {27, "a printer is out of paper"},
    {52, "an empty file name or a bad channel"},
    {53, "a file to be read does not exist or cannot be opened"},
    {54, "a print to a file open for reading"},
    {55, "the file is already in use by this run"},
    {57, "the device reported an input/output error"},
    {61, "the disk is full"},
    {62, "a file ends where more data must follow"},
    {64, "a file name that breaks the DOS name rules"},
    {67, "no room for a new file, or no file handle left"},
    {68, "a drive that does not exist (only C: is known)"},
    {70, "refused by another program's lock or a read-only medium"},
    {71, "a disk drive is not ready"},
    {72, "a medium the drive does not recognise"},
    {75, "access refused: a read-only file or folder, or a folder where a file is wanted"},
    {76, "a folder named in the path does not exist"},
};
// Keeps the message whole for a number outside the table: 7, for example, reads "error 7 (an error
// the program does not name)".
constexpr std::string_view kUnknownMeaning = "an error the program does not name";

constexpr std::string_view kInternalError =
    "internal error (a failure of the program's own machinery, which has no number)";
constexpr std::string_view kMissingList = "the list file of area ";
constexpr std::string_view kMissingListEnd = " is missing or empty";
constexpr std::string_view kLookedFor = " (looked for ";
constexpr std::string_view kMissingListRemedy = "; run tallidex CF to change the areas";
constexpr std::string_view kConfigurationMissing = "TALLIDX.CFG is missing in ";
constexpr std::string_view kSetupNeedsTerminal = ", and the set-up that writes it needs a terminal";
constexpr std::string_view kAskedSetupNeedsTerminal =
    "the set-up asked for with CF needs a terminal; TALLIDX.CFG and OLDCOUNT.DAT in ";
constexpr std::string_view kAskedSetupUnchanged = " are unchanged";
constexpr std::string_view kGraphicsName = "--graphics: the bulletin name ";
// Seven characters and the G fill the eight that a DOS base name can have.
constexpr std::string_view kGraphicsNameEnd =
    " leaves no room for the G of the graphics bulletin, which the BBS would never find; "
    "choose a bulletin name of at most 7 characters before any extension with tallidex CF";
constexpr std::string_view kKeyboardEnded = "keyboard input ended before the run was complete";
constexpr std::string_view kNoCursorAddressing =
    "the set-up needs a terminal with cursor addressing";
constexpr std::string_view kTerminalTooSmall =
    "the set-up needs a terminal of at least 80 columns and 25 rows, and this one has ";
constexpr std::string_view kTerminalTooSmallEnd = "; nothing was changed";
constexpr std::string_view kInterrupted =
    "the run was interrupted by a signal; nothing was written";
constexpr std::string_view kInterruptedAfterSetup =
    "the run was interrupted by a signal after the set-up: the new TALLIDX.CFG is in place";
constexpr std::string_view kHistoryForgotten = " and OLDCOUNT.DAT is gone";
constexpr std::string_view kNoBulletinWritten = "; no bulletin was written";
constexpr std::string_view kUnknownOption = "unknown option '";
// Opens a quote that kMissingValue and kRepeatedOption close, so the option's name must come
// directly between the two.
constexpr std::string_view kOptionQuote = "option '";
constexpr std::string_view kMissingValue = "' needs a value (see tallidex --help)";
constexpr std::string_view kRepeatedOption = "' given twice (see tallidex --help)";
constexpr std::string_view kDirectory = "cannot work in the folder ";
constexpr std::string_view kUsageHint =
    "' (usage: tallidex [OPTION]... [--] [CF]; see tallidex --help)";

constexpr char kShownForControl = '?';
// Bytes from 128 up count as printable, which keeps the UTF-8 letters of a host path intact.
constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kDelete = 127;

// The newline goes on before the masking because `printableLine` spares only a newline at the very
// end. One inside a file name becomes '?', so a message never spreads over two lines.
std::string line(std::string_view text) {
  std::string out(kPrefix);
  out += text;
  out += '\n';
  return printableLine(out);
}

}  // namespace

std::string_view meaningOfError(std::uint16_t number) {
  for (const ErrorMeaning& entry : kErrorMeanings) {
    if (entry.number == number) return entry.meaning;
  }
  return kUnknownMeaning;
}

// Adds each part only when it is known: area 0, an empty name and host error 0 mean there is none.
// With number 53, area 3, a DOS name, a different host path and ENOENT, the text runs "error 53
// (meaning): the list of area 3, NAME (PATH): No such file or directory", and any detail follows
// after "; ".
std::string runTimeErrorLine(const FailureDetails& details) {
  std::string text = "error " + std::to_string(details.number) + " (";
  text += meaningOfError(details.number);
  text += ')';
  if (details.area != 0) {
    text += ": the list of area " + std::to_string(details.area);
    if (details.dosName.empty()) text += ',';
  }
  if (!details.dosName.empty()) {
    text += details.area != 0 ? ", " : ": ";
    text += details.dosName;
  }
  // A file named by its host path has no other name to add.
  if (!details.hostPath.empty() && details.hostPath != details.dosName) {
    text += details.dosName.empty() ? ": " : " (";
    text += details.hostPath;
    if (!details.dosName.empty()) text += ')';
  }
  if (details.hostError != 0) {
    text += ": ";
    text += std::strerror(details.hostError);
  }
  if (!details.detail.empty()) {
    text += "; ";
    text += details.detail;
  }
  return line(text);
}

std::string internalErrorLine() { return line(kInternalError); }

// An empty `hostPath` leaves out the "looked for" part; `LISTCHECK` passes one when the channel
// table gives no host entry for the list.
std::string missingListLine(int area, std::string_view listName, std::string_view hostPath) {
  std::string text(kMissingList);
  text += std::to_string(area) + ", " + std::string(listName) + ",";
  text += kMissingListEnd;
  if (!hostPath.empty()) {
    text += kLookedFor;
    text += hostPath;
    text += ')';
  }
  text += kMissingListRemedy;
  return line(text);
}

// `asked` chooses both the words before the folder and those after it, and the two choices must
// agree: a set-up asked for with CF reports unchanged files, the other case a missing TALLIDX.CFG.
std::string setupNeedsTerminalLine(std::string_view folder, bool asked) {
  std::string text(asked ? kAskedSetupNeedsTerminal : kConfigurationMissing);
  text += folder;
  text += asked ? kAskedSetupUnchanged : kSetupNeedsTerminal;
  return line(text);
}

std::string graphicsNameLine(std::string_view bulletinName) {
  std::string text(kGraphicsName);
  text += bulletinName;
  text += kGraphicsNameEnd;
  return line(text);
}

std::string keyboardEndedLine() { return line(kKeyboardEnded); }

std::string noCursorAddressingLine() { return line(kNoCursorAddressing); }

// Takes rows first but prints columns first, in the order the requirement is worded: (24, 70)
// gives "70 columns and 24 rows".
std::string terminalTooSmallLine(int rows, int columns) {
  std::string text(kTerminalTooSmall);
  text += std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
  text += kTerminalTooSmallEnd;
  return line(text);
}

std::string interruptedLine() { return line(kInterrupted); }

// The clause about OLDCOUNT.DAT carries on the sentence about TALLIDX.CFG, so it has to go in
// before the one about the bulletin, which starts with a semicolon.
std::string interruptedAfterSetupLine(bool historyForgotten) {
  std::string text(kInterruptedAfterSetup);
  if (historyForgotten) text += kHistoryForgotten;
  text += kNoBulletinWritten;
  return line(text);
}

std::string unknownOptionLine(std::string_view option) {
  std::string text(kUnknownOption);
  text += option;
  text += kUsageHint;
  return line(text);
}

std::string missingValueLine(std::string_view option) {
  std::string text(kOptionQuote);
  text += option;
  text += kMissingValue;
  return line(text);
}

std::string repeatedOptionLine(std::string_view option) {
  std::string text(kOptionQuote);
  text += option;
  text += kRepeatedOption;
  return line(text);
}

std::string sharedStandardOutputLine(std::string_view first, std::string_view second) {
  std::string text("options '");
  text += first;
  text += "' and '";
  text += second;
  text += "' cannot both write to standard output (see tallidex --help)";
  return line(text);
}

// The error number comes as an argument instead of being read from errno here, since building the
// text could change errno first.
std::string directoryLine(std::string_view folder, int hostError) {
  std::string text(kDirectory);
  text += folder;
  text += ": ";
  text += std::strerror(hostError);
  return line(text);
}

// Replaces byte for byte, so the length stays the same: "a\nb\n" becomes "a?b\n". A second pass
// changes nothing, as '?' is itself printable, which lets `writeDiagnostic` mask a line that
// `line` has already masked.
std::string printableLine(std::string_view text) {
  std::string out(text);
  const std::size_t end = out.ends_with('\n') ? out.size() - 1 : out.size();
  for (std::size_t i = 0; i < end; ++i) {
    // Where char is signed, a byte above 127 would be negative without the cast and would be
    // masked as a control character.
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < kFirstPrintable || c == kDelete) out[i] = kShownForControl;
  }
  return out;
}

// Adds no prefix or newline of its own. It masks again, so text that did not come from a builder
// here is covered too.
void writeDiagnostic(std::string_view line) {
  const std::string shown = printableLine(line);
  // Must outlive the loop, because `text` is only a view into it.
  std::string_view text = shown;
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    // A signal that arrives before any byte is written is no failure, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    // Standard error is the last place to tell of a failure: none is left.
    if (written <= 0) return;
    // A write may take only part of the text: if 30 of 80 bytes went out, the next round starts at
    // the 31st.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tallidex
