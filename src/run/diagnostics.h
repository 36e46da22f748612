// SPDX-License-Identifier: MIT
// The one line on standard error that every unfinished end of the program
// leaves, and the table of its texts.
//
// Each line begins "tallidex: ", names what stopped the run in words a SysOp
// can act on, and ends with a line end. A run that completes writes none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallidex {

// What is known of a run-time error: its number and, where the failing call
// named them, the DOS name, the host path and the host's errno (0: none);
// the area whose list was read (0: none) and what else the SysOp needs to
// mend the cause, in words (the file a bulletin would replace, the missing
// folder of a path, the run that holds the folder).
struct FailureDetails {
  std::uint16_t number = 0;
  std::string dosName;
  std::string hostPath;
  int hostError = 0;
  int area = 0;
  std::string detail;
};

// The meaning of a run-time error number in a few words; a general text for
// a number the program does not raise.
std::string_view meaningOfError(std::uint16_t number);

// "tallidex: error 76 (a folder named in the path does not exist): LISTS\X
// (/bbs/lists/X): No such file or directory; the folder LISTS is missing in
// /bbs" - the names and the reason only where known; for a list, "the list of
// area 3, LISTS\GAMES (...)".
std::string runTimeErrorLine(const FailureDetails& details);
// A failure of the program's own machinery, which has no number.
std::string internalErrorLine();
// A configured list file missing or empty: the area, its DOS name and the
// host path looked for (empty when the name could not be placed on the host).
std::string missingListLine(int area, std::string_view listName, std::string_view hostPath);
// The set-up was needed but had no keyboard (no terminal, or keyboard input
// ended during it): asked for with CF (`asked`), or for a TALLIDX.CFG that
// is missing or empty. `folder`: the host folder of TALLIDX.CFG.
std::string setupNeedsTerminalLine(std::string_view folder, bool asked);
// The graphics bulletin was asked for, but the bulletin's name `bulletinName`
// has no room for its "G" under the 8.3 rule.
std::string graphicsNameLine(std::string_view bulletinName);
// Keyboard input ended outside the set-up, before the run was complete.
std::string keyboardEndedLine();
// The set-up was needed on a terminal that cannot be drawn on.
std::string noCursorAddressingLine();
// The set-up was needed on a terminal of `rows` x `columns`, smaller than
// the 80 x 25 screen it draws.
std::string terminalTooSmallLine(int rows, int columns);
// An ending signal; written from the signal handler, so built beforehand.
std::string interruptedLine();
// An ending signal after the set-up's new TALLIDX.CFG went in place (and,
// when `historyForgotten`, OLDCOUNT.DAT went with the old one), before the
// bulletin was written.
std::string interruptedAfterSetupLine(bool historyForgotten);
// A command-line argument beginning with "-" that is no option, with a hint.
std::string unknownOptionLine(std::string_view option);

// A value option (its long name) given without its value, or twice.
std::string missingValueLine(std::string_view option);
std::string repeatedOptionLine(std::string_view option);
// Two options that both ask for standard output ("-").
std::string sharedStandardOutputLine(std::string_view first, std::string_view second);
// The folder of -C that cannot be entered: as given, and the host's errno.
std::string directoryLine(std::string_view folder, int hostError);

// The one rule every line passes: each control character (codes 0 to 31
// and 127) shows as "?", so that a log keeps one line per run; the line end
// that closes the line stays.
std::string printableLine(std::string_view line);

// Writes `line` (through printableLine) to standard error in one write;
// nothing for an empty line.
void writeDiagnostic(std::string_view line);

}  // namespace tallidex
