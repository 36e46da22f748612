// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "textio/run_error.h"

namespace tallidex {
namespace {

// Pins the wording of the diagnostic lines: which error numbers have a text of their own, how a
// FailureDetails becomes one line, and the shape the other line builders share. The builders
// return strings and keep no state between the tests, so the tests need no fixture and no order.
// They compare returned text only; writeDiagnostic is not called, so nothing here reaches standard
// error by that path.
TEST(Diagnostics, EveryErrorTheProgramRaisesHasItsOwnMeaning) {
  // Number 1 stands for the numbers without a meaning. At n = 1 the loop compares this text with
  // itself, so the test can pass only while 1 is not among the raised numbers.
  const std::string_view general = meaningOfError(1);
  for (int n = 0; n <= 100; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    const bool raised = [&] {
      // There is no default, so a compiler that warns of unhandled enumerators points here when
      // RunError gains one. A number that matches no case leaves the switch and counts as not
      // raised.
      switch (static_cast<RunError>(number)) {
        case RunError::kBadArgument:
        case RunError::kOverflow:
        case RunError::kBadIndex:
        case RunError::kTypeMismatch:
        case RunError::kOutOfTextSpace:
        case RunError::kDeviceNotReady:
        case RunError::kDeviceWriteFault:
        case RunError::kOutOfPaper:
        case RunError::kBadNameOrChannel:
        case RunError::kFileNotFound:
        case RunError::kBadChannelMode:
        case RunError::kChannelInUse:
        case RunError::kDeviceIoError:
        case RunError::kDiskFull:
        case RunError::kInputPastEnd:
        case RunError::kBadFileName:
        case RunError::kTooManyFiles:
        case RunError::kNoSuchDevice:
        case RunError::kRefused:
        case RunError::kDiskNotReady:
        case RunError::kUnknownMedium:
        case RunError::kAccessDenied:
        case RunError::kPathNotFound:
          return true;
      }
      return false;
    }();
    SCOPED_TRACE(n);
    // The check works both ways: a listed number that falls back to the general text fails, and so
    // does an unlisted number that has gained a text.
    EXPECT_EQ(meaningOfError(number) != general, raised);
  }
}

TEST(Diagnostics, ARunTimeErrorLineNamesWhatIsKnown) {
  // `details` is filled by position: number, DOS name, host path, errno, area, detail. A field
  // added in the middle of FailureDetails shifts the values in the cases below.
  struct Case {
    FailureDetails details;
    const char* want;
  };
  // The cases fix the punctuation as well as the words: the host path stands in brackets after a
  // DOS name but bare without one, the host's reason follows ": ", and the detail follows "; ".
  // The reasons are the C library's own texts for the errno values.
  const Case kCases[] = {
      {{61, "", "", 0, 0, ""}, "tallidex: error 61 (the disk is full)\n"},
      {{61, "BULL\\FILEBULL", "/bbs/FILEBULL", ENOSPC, 0, ""},
       "tallidex: error 61 (the disk is full): BULL\\FILEBULL (/bbs/FILEBULL): No space left on "
       "device\n"},
      {{76, "LISTS\\GAMES", "", 0, 0, ""},
       "tallidex: error 76 (a folder named in the path does not exist): LISTS\\GAMES\n"},
      {{76, "LISTS\\GAMES", "/bbs/lists/GAMES", ENOENT, 0, "the folder LISTS is missing in /bbs"},
       "tallidex: error 76 (a folder named in the path does not exist): LISTS\\GAMES "
       "(/bbs/lists/GAMES): No such file or directory; the folder LISTS is missing in /bbs\n"},
      {{75, "", "/bbs/FILEBULL", EACCES, 0, ""},
       "tallidex: error 75 (access refused: a read-only file or folder, or a folder where a file "
       "is wanted): /bbs/FILEBULL: Permission denied\n"},
      {{6, "LISTS\\GAMES", "/bbs/lists/GAMES", 0, 3, ""},
       "tallidex: error 6 (a number does not fit the integer it becomes): the list of area 3, "
       "LISTS\\GAMES (/bbs/lists/GAMES)\n"},
      {{13, "", "", 0, 12, ""},
       "tallidex: error 13 (a number with a type mark it cannot take): the list of area 12,\n"},
      {{55, "BLT", "/bbs/BLT", 0, 0, "it would replace LISTS\\GAMES (/bbs/LISTS/GAMES)"},
       "tallidex: error 55 (the file is already in use by this run): BLT (/bbs/BLT); it would "
       "replace LISTS\\GAMES (/bbs/LISTS/GAMES)\n"},
      // A file the command line names by its host path is named once.
      {{76, "/srv/out/report.json", "/srv/out/report.json", ENOENT, 0,
        "the folder out is missing in /srv"},
       "tallidex: error 76 (a folder named in the path does not exist): /srv/out/report.json: No "
       "such file or directory; the folder out is missing in /srv\n"},
      {{99, "", "", 0, 0, ""}, "tallidex: error 99 (an error the program does not name)\n"},
      // Control characters in a name show as "?": one line whatever the name.
      {{53, "A\nB\x1B[2J\x7F", "/bbs/A\nB\x1B[2J\x7F", 0, 0, ""},
       "tallidex: error 53 (a file to be read does not exist or cannot be opened): A?B?[2J? "
       "(/bbs/A?B?[2J?)\n"},
      {{70, "", "/bbs/OLDCOUNT.DAT", EROFS, 0, "new /bbs/FILEBULL; old /bbs/OLDCOUNT.DAT"},
       "tallidex: error 70 (refused by another program's lock or a read-only medium): "
       "/bbs/OLDCOUNT.DAT: Read-only file system; new /bbs/FILEBULL; old /bbs/OLDCOUNT.DAT\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(runTimeErrorLine(c.details), c.want);
  }
}

TEST(Diagnostics, EveryLineIsOneLineFromTheProgramsName) {
  // Both values of each bool argument are listed, since each may choose another text, and
  // missingListLine comes once without a host path.
  for (const std::string& line :
       {internalErrorLine(), missingListLine(40, "LISTS\\DIR40", ""),
        missingListLine(3, "DOCS", "/bbs/DOCS"), setupNeedsTerminalLine("/bbs", true),
        setupNeedsTerminalLine("/bbs", false), keyboardEndedLine(), noCursorAddressingLine(),
        interruptedLine(), interruptedAfterSetupLine(true), interruptedAfterSetupLine(false),
        unknownOptionLine("-x"), graphicsNameLine("FILEBULL")}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(line.starts_with("tallidex: "));
    EXPECT_TRUE(line.ends_with("\n"));
    // The first line end must also be the last byte, which rules out a second one anywhere in the
    // line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
  // The CR stands in both names, so this shows that the DOS name and the host path are both
  // cleaned, byte for byte: "D\rOCS" becomes "D?OCS".
  EXPECT_EQ(missingListLine(3, "LISTS\\D\rOCS", "/bbs/lists/D\rOCS"),
            "tallidex: the list file of area 3, LISTS\\D?OCS, is missing or empty (looked for "
            "/bbs/lists/D?OCS); run tallidex CF to change the areas\n");
  // The tab, the CR and the first LF become "?", three in all; only the LF that ends the string
  // stays.
  EXPECT_EQ(printableLine("a\tb\r\n\n"), "a?b??\n");
  // The escape byte must already be gone when graphicsNameLine returns, so that a second pass
  // through printableLine finds nothing to change.
  EXPECT_EQ(graphicsNameLine("BLT\x1B"), printableLine(graphicsNameLine("BLT\x1B")));
  EXPECT_EQ(missingListLine(3, "LISTS\\DOCS", "/bbs/lists/DOCS"),
            "tallidex: the list file of area 3, LISTS\\DOCS, is missing or empty (looked for "
            "/bbs/lists/DOCS); run tallidex CF to change the areas\n");
}

}  // namespace
}  // namespace tallidex
