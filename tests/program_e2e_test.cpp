// SPDX-License-Identifier: MIT
// The real program on a pseudo-terminal, typed at key by key as a SysOp would:
// the set-up dialogue, the field input, the counting run and its table, the
// missing-list message, an ending signal, and unattended runs with no
// terminal at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "pty_session.h"
#include "run/test_bbs.h"
#include "textio/scratch_folder.h"

// Starts the built program as a child process and checks what it leaves behind: the exit status,
// the files in its folder, the text on standard error and, on a pseudo-terminal, single screen
// cells. A run begins either as a PtySession with the options from program(), or through
// runUnattended(), which forks without a terminal. SetupTyping drives the set-up by waiting for a
// question before its keys go out, so typing cannot overtake the screen. Standard error goes to a
// file beside the scratch folder, which keeps listings of the folder to the program's own files;
// read it with standardErrorOf after the program has ended, since reading also removes it.
extern char** environ;

namespace tallidex {
namespace {

using std::chrono::milliseconds;

// The keys are the bytes a terminal sends: Enter is a carriage return and Backspace is DEL. The up
// arrow, F1 and Ctrl-F5 are sequences that start with the same ESC byte that the Escape key sends
// alone, so the program has to tell them apart.
constexpr char kEnter[] = "\r";
constexpr char kBackspace[] = "\x7F";
constexpr char kEscape[] = "\x1B";
constexpr char kUpArrow[] = "\x1B[A";
constexpr char kF1[] = "\x1BOP";
constexpr char kCtrlF5[] = "\x1B[15;5~";
constexpr char kCtrlO[] = "\x0F";

// One glyph in two forms: code 254 of code page 437 for comparing cells with showsText, and U+25A0
// in UTF-8 for comparing whole rows with rowText. The two must stay in step.
constexpr std::uint8_t kSquare = 254;
constexpr std::string_view kSquareUtf8 = "\u25A0";

// Screen colours.
constexpr int kBlack = 0;
// Numbered in the order of PC text mode, where blue is 1, and not in the order of the SGR codes,
// where 1 is red. Adding 8 gives the bright form, so kYellow - 8 is 6, brown.
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kLightCyan = 11;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kBrightWhite = 15;

// The five roles of a colour scheme, as the terminal shows them.
struct Scheme {
  // A value of -1 means the terminal's own default colour. The tests also take a background below
  // 0 as the sign that the run must not send colour codes.
  int background, normal, highlight, alert, bright;
};
constexpr Scheme kColourScheme{kBlue, kYellow, kLightCyan, kLightMagenta, kBrightWhite};
// Three roles share bright white here, so in this scheme a check cannot tell highlight from alert;
// it can tell them from normal text alone.
constexpr Scheme kMonochromeScheme{kBlack, kLightGrey, kBrightWhite, kBrightWhite, kBrightWhite};
// The terminal's own colours everywhere.
constexpr Scheme kNoColours{-1, -1, -1, -1, -1};

struct Colours {
  int foreground, background;
};
constexpr Colours kFieldColours{kLightCyan, kBlue};

using test_bbs::historyLine;
using test_bbs::kFiller;
using test_bbs::kNotice;
using test_bbs::quotedLine;

// The blank at the end belongs to the question: the field starts right after it, at column 3 plus
// the prompt's length. awaitQuestion compares the whole row, so a change of one character here
// makes the wait time out.
constexpr std::string_view kBbsPrompt = "Enter the name of your BBS ";
constexpr std::string_view kSysopPrompt = "Enter the Sysop's Name ";
constexpr std::string_view kListPathPrompt = "Enter the complete PATH to your file lists ";
constexpr std::string_view kBulletinPathPrompt = "Enter the complete PATH to your Bulletin Area ";
constexpr std::string_view kBulletinNamePrompt =
    "Enter the name of the file you want for this Bulletin ";
// This refusal ends in a blank, which a row's text does not keep; awaitQuestion strips it before
// comparing.
constexpr std::string_view kReverseSlashRefusal = "End your PATH with a reverse slash '\\' ";
constexpr std::string_view kNoFolderRefusal = "The requested sub-directory doesn't exist";
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

const std::string& kGames = test_bbs::kGamesList;
const std::string& kUtils = test_bbs::kUtilsList;

// TALLIDX.CFG as the set-up writes it.
std::string configuration(std::string_view bbs, std::string_view sysop, std::string_view listPath,
                          std::string_view bulletinPath, std::string_view bulletinName,
                          const std::vector<std::string>& areas) {
  // The same builder gives tests their input file and the text expected from the set-up, so
  // reading and writing are held to one format. Two set-up tests spell the lines out with
  // quotedLine instead, as a check that does not rest on this builder.
  test_bbs::Setup setup;
  setup.bbsName = bbs;
  setup.sysopName = sysop;
  setup.listPath = listPath;
  setup.bulletinPath = bulletinPath;
  setup.bulletinName = bulletinName;
  setup.areas = areas;
  return test_bbs::configurationFile(setup);
}

// Forty lines, one for each area slot: slots 1 to 3 hold `files` and the rest 0, with 0 bytes
// throughout. With history(1), GAMES at 2 files shows a difference of 1 and UTILS at 1 file shows
// 0, while their full byte counts appear as new.
std::string history(int files) {
  std::string text;
  for (int slot = 1; slot <= 40; ++slot) text += historyLine(slot <= 3 ? files : 0, 0);
  return text;
}

std::string utf8OfCodes(std::string_view codes) {
  std::string text;
  // The cast matters where char is signed: 0xCD would otherwise be negative and not the code 205
  // that names the double line.
  for (const char c : codes) appendUtf8(text, glyphOf(static_cast<std::uint8_t>(c)));
  return text;
}

// Repeats pieces longer than one byte, such as a UTF-8 glyph, which the std::string(count, char)
// constructor cannot do. A count of 0 gives an empty text.
std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The lines of a file whose lines end in CR LF; the text after the last line end is dropped.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each step goes 2 past the CR, over the LF as well. "a\r\n\r\nb" gives "a" and "", since an
  // empty line counts and the b has no line end after it.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string withoutTrailingBlanks(std::string text) {
  // For a text of blanks alone, or an empty one, find_last_not_of gives npos; npos + 1 wraps to 0
  // and the whole text is erased, which is the wanted result.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text `codes` (code page 437) stands at row, column, each cell in `colours`.
::testing::AssertionResult showsText(const VtermScreen& screen, int row, int column,
                                     std::string_view codes,
                                     std::optional<Colours> colours = std::nullopt) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int at = column + static_cast<int>(i);
    const TerminalCell cell = screen.cell(row, at);
    // Through an unsigned type, so that '\xBA' is compared as 186 and not as a negative number.
    const int want = static_cast<std::uint8_t>(codes[i]);
    // The cell's code is optional. An empty one, for a glyph without a code, is unequal to any
    // number and so fails here, where the message shows it as -1.
    if (cell.code != want) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << at << " shows " << cell.code.value_or(-1) << ", not "
             << want << "; the row: \"" << screen.rowText(row) << "\"";
    }
    // Colours are compared when the caller gives them; without them the text alone decides. The
    // check covers blanks too, which is how tests see the colour of an emptied field.
    if (colours &&
        (cell.foreground != colours->foreground || cell.background != colours->background)) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << at << " is in " << cell.foreground << " on "
             << cell.background << ", not " << colours->foreground << " on " << colours->background;
    }
  }
  return ::testing::AssertionSuccess();
}

// True when no SGR sequence in `output` sets a colour: only 0, bold (1) and
// reverse video (7) are used.
::testing::AssertionResult sendsNoColourCode(const std::string& output) {
  static const std::regex kSgr("\x1B\\[([0-9;]*)m");
  // Matches the parameters "", "0", "0;1", "0;7" and "0;1;7" as a whole. "0;33" fails as a colour,
  // and so does a bare "1", because an attribute must follow a semicolon.
  static const std::regex kAttributes("0?(;1)?(;7)?");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kSgr);
       it != std::sregex_iterator(); ++it) {
    if (!std::regex_match((*it)[1].str(), kAttributes)) {
      return ::testing::AssertionFailure() << "a colour code: ESC[" << (*it)[1] << "m";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cursorAt(const VtermScreen& screen, int row, int column) {
  if (screen.cursorRow() == row && screen.cursorColumn() == column) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the cursor is at " << screen.cursorRow() << ","
                                       << screen.cursorColumn() << ", not " << row << "," << column;
}

// The screen table is the bulletin less its first empty line, its last empty
// line and the blanks that end lines; the last 24 lines when it scrolled.
void expectTableShowsBulletin(const VtermScreen& screen, const std::string& bulletin) {
  std::vector<std::string> lines = linesOf(bulletin);
  // Guards the iterator arithmetic and the back() calls below: of three lines, one is left after
  // the first and last are dropped. A failed ASSERT leaves this helper only; the calling test goes
  // on.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "");
  EXPECT_EQ(lines.back(), "");
  lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
  // The cursor ends on the row below the totals, which takes one of the 25 rows, so at most 24
  // lines of the table can still be seen.
  if (lines.size() > 24) lines.erase(lines.begin(), lines.end() - 24);
  for (int row = 1; row <= 24; ++row) {
    const std::size_t index = static_cast<std::size_t>(row - 1);
    // Rows below a short table are expected to be empty, so leftovers of an earlier screen are
    // caught as well. The bulletin is in code page 437 and the row in UTF-8, hence the conversion.
    const std::string want =
        index < lines.size() ? utf8OfCodes(withoutTrailingBlanks(lines[index])) : "";
    EXPECT_EQ(screen.rowText(row), want) << "row " << row;
  }
  // The shell's prompt comes on the line below the totals.
  const int lastRow = static_cast<int>(lines.size());
  // For two areas the bulletin has 15 lines, 13 remain here, and the cursor must be at row 14,
  // column 1.
  EXPECT_TRUE(cursorAt(screen, lastRow + 1, 1));
  EXPECT_TRUE(lines.back().ends_with(" Megs"));
}

void expectTerminalGivenBack(const PtySession& session) {
  // The program has to put back the terminal modes it found, whichever way it left the terminal.
  // Tests call this after a normal exit, after an ending signal and while the program is stopped
  // by Ctrl-Z.
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  EXPECT_TRUE(session.screen().cursorVisible());
}

void expectExit(PtySession& session, int code, milliseconds deadline = milliseconds(5000)) {
  const std::optional<ExitStatus> exit = session.waitForExit(deadline);
  // The check must come before the optional is read. It returns from this helper alone, so after a
  // timeout the test continues and its later checks may fail too; the first message is the one to
  // read.
  ASSERT_TRUE(exit.has_value()) << "still running";
  EXPECT_FALSE(exit->signalled) << "signal " << exit->signal;
  EXPECT_EQ(exit->code, code);
}

// Where a run in `where` sends its standard error: a file beside the folder.
std::string errorsPath(const ScratchFolder& where) {
  // Inside the folder the file would turn up in names() and snapshot() and break the tests that
  // compare them.
  return (where.path().parent_path() / (where.path().filename().string() + ".err")).string();
}

// What a run in `where` wrote on standard error; the file is removed.
std::string standardErrorOf(const ScratchFolder& where) {
  // A file that does not exist reads as an empty text, so a second call for the same run gives ""
  // whatever the program wrote. Call it once, after the exit, and keep the result if it is needed
  // twice.
  std::ifstream in(errorsPath(where), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(errorsPath(where));
  return text;
}

// The program started in `where` with the command tail `arguments`;
// standard error goes to errorsPath(where).
PtyOptions program(const ScratchFolder& where, std::vector<std::string> arguments = {},
                   std::vector<std::string> environment = {}) {
  PtyOptions options;
  options.stderrPath = errorsPath(where);
  // The program's path goes first, as argv[0], and the command tail follows it.
  options.arguments = {TALLIDEX_PATH};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.workingDirectory = where.path().string();
  // The colour scheme unless the test asks for another.
  options.environment = {"NO_COLOR"};
  // The test's own entries follow the bare NO_COLOR, so a test that passes NO_COLOR=1 still gets a
  // run without colours. The bare name keeps a setting in the developer's shell from changing the
  // colour tests.
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

// A configuration of the areas GAMES and UTILS in "lists", their lists, and
// an old history and bulletin.
void writeTwoAreas(const ScratchFolder& where) {
  where.write("TALLIDX.CFG",
              configuration("Night Owl BBS", "Ada", "LISTS\\", "", "FILEBULL", {"games", "Utils"}));
  where.write("lists/games", kGames);
  where.write("lists/UTILS", kUtils);
  where.write("OLDCOUNT.DAT", history(1));
  where.write("FILEBULL", "old bulletin\r\n");
}

class ProgramEndToEndTest : public ::testing::Test {
 protected:
  // The error file lies outside the scratch folder and needs its own removal. When standardErrorOf
  // has already taken it away, remove() just returns false.
  void TearDown() override { std::filesystem::remove(errorsPath(folder)); }
  ScratchFolder folder;
};

// Typing the set-up's answers: every question is awaited on the bottom row,
// with its empty field, before its keys are typed.
class SetupTyping {
 public:
  // Keeps a reference, so the session must outlive this object; the tests declare the session
  // first.
  explicit SetupTyping(PtySession& session) : session_(session) {}

  // The first screen is up; `key` leaves it.
  ::testing::AssertionResult leaveFirstScreen(std::string_view key) {
    if (!session_.waitForText("Any Other Key To Continue")) {
      return ::testing::AssertionFailure() << "no first screen";
    }
    // Sent without Enter, because this screen goes on at a single key. F1 is three bytes but still
    // one key.
    session_.send(key);
    return ::testing::AssertionSuccess();
  }

  // Waits until the question `prompt` with its empty field of `length` is on
  // row 24 and, when `refusal` is given, the refusal just above it.
  ::testing::AssertionResult awaitQuestion(std::string_view prompt, int length,
                                           std::string_view refusal = {}) {
    // The squares make this the row of an empty field: a row that already shows typed letters does
    // not match. For slot 1 it is two blanks, the prompt and eight squares.
    const std::string row = "  " + std::string(prompt) + repeated(kSquareUtf8, length);
    const bool shown = session_.waitUntil([&] {
      const VtermScreen& screen = session_.screen();
      // After a refused answer the same question comes back with the same empty row, so row 24
      // alone could match the old screen before the keys had arrived. The refusal on row 23 tells
      // the new question from the old one.
      return screen.rowText(24) == row &&
             (refusal.empty() ||
              screen.rowText(23) == withoutTrailingBlanks("  " + std::string(refusal)));
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not asked \"" << prompt << "\"; row 23: \"" << session_.screen().rowText(23)
           << "\", row 24: \"" << session_.screen().rowText(24) << "\"";
  }

  // Types `answer` one key at a time, then Enter.
  void type(std::string_view answer) {
    // Separate sends make the program handle single keys as from a keyboard. An empty answer sends
    // Enter alone: the set-up then stores an empty text or its default, such as FILEBULL for the
    // bulletin name, and at an area question it ends the list.
    for (const char c : answer) session_.send(std::string(1, c));
    session_.send(kEnter);
  }

  ::testing::AssertionResult answer(std::string_view prompt, int length, std::string_view typed,
                                    std::string_view refusal = {}) {
    ::testing::AssertionResult asked = awaitQuestion(prompt, length, refusal);
    // Keys go out only when the question is there; otherwise they would answer some other question
    // and hide the real failure. The caller gets the result of the wait, not of the typing.
    if (asked) type(typed);
    return asked;
  }

  static std::string areaPrompt(int slot) {
    return "Enter the filename for Directory No. " + std::to_string(slot) + " ";
  }

 private:
  PtySession& session_;
};

TEST_F(ProgramEndToEndTest, AMissingListShowsItsMessageAndKeepsTheOldFiles) {
  writeTwoAreas(folder);
  // Replaces the configuration from writeTwoAreas with one that names a third area without a list
  // file. The first two areas can be counted, so the run fails when part of the table is already
  // on the screen.
  folder.write("TALLIDX.CFG", configuration("Night Owl BBS", "Ada", "LISTS\\", "", "FILEBULL",
                                            {"games", "Utils", "docs"}));
  PtySession session(program(folder));
  expectExit(session, 1);
  const VtermScreen& screen = session.screen();
  const Colours alert{kLightMagenta, kBlue};
  EXPECT_TRUE(showsText(screen, 10, 15, "The \"DOCS\" file you requested, does not exist.", alert));
  EXPECT_TRUE(showsText(screen, 11, 17, "To FIX - Run TALLIDEX with the CF option.", alert));
  // The table rows written before are gone with the rest of the screen.
  for (int row = 1; row <= 25; ++row) {
    if (row != 10 && row != 11) {
      EXPECT_EQ(screen.rowText(row), "") << "row " << row;
    }
  }
  EXPECT_TRUE(cursorAt(screen, 12, 1));
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  EXPECT_EQ(folder.read("FILEBULL"), "old bulletin\r\n");
  // The listing also shows that no half-written file stayed behind beside the old ones.
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"FILEBULL", "OLDCOUNT.DAT", "TALLIDX.CFG", "lists"}));
  EXPECT_FALSE(screen.contains(std::string(kKeyPrompt)));
  expectTerminalGivenBack(session);
  // The message gives both forms of the path: the configured one, with its backslash and the area
  // name in capitals, and the real one, where LISTS has been matched to the folder "lists".
  EXPECT_EQ(standardErrorOf(folder),
            "tallidex: the list file of area 3, LISTS\\DOCS, is missing or "
            "empty (looked for " +
                (folder.path() / "lists" / "DOCS").string() +
                "); run tallidex CF to change the areas\n");
}

TEST_F(ProgramEndToEndTest, ACountingRunShowsTheBulletinsTableInTheSchemesNormalColour) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    Colours normal;
  };
  const Case kCases[] = {
      {"colour terminal", {"TERM=xterm-256color"}, {kYellow, kBlue}},
      // NO_COLOR: the terminal's own colours, not one colour code.
      {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1"}, {-1, -1}},
      {"terminal without colours", {"TERM=vt100"}, {kLightGrey, kBlack}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A folder for each case: a run rewrites OLDCOUNT.DAT and FILEBULL, so a second run in the
    // same folder would show no differences.
    ScratchFolder scratch;
    writeTwoAreas(scratch);
    PtySession session(program(scratch, {}, c.environment));
    expectExit(session, 0);
    const std::string bulletin = scratch.read("FILEBULL");
    // The history holds 1 file and 0 bytes for both areas. GAMES now has 2 files, a difference of
    // 1, and UTILS has 1, a difference of 0; the byte differences equal the totals.
    EXPECT_NE(bulletin.find(" 1   GAMES       1               0    1       2,391,356    2       "
                            "2,391,356\r\n"
                            " 2   UTILS       1               0    0         202,574    1         "
                            "202,574\r\n"),
              std::string::npos)
        << bulletin;
    expectTableShowsBulletin(session.screen(), bulletin);
    // A direct run clears all 25 rows in the scheme's normal colour.
    for (const auto& [row, column] : {std::pair{1, 1}, {10, 2}, {13, 80}, {25, 1}, {25, 80}}) {
      const TerminalCell cell = session.screen().cell(row, column);
      EXPECT_EQ(cell.foreground, c.normal.foreground) << row << "," << column;
      EXPECT_EQ(cell.background, c.normal.background) << row << "," << column;
    }
    EXPECT_TRUE(session.screen().contains("Night Owl BBS"));
    if (c.normal.foreground < 0) {
      EXPECT_TRUE(sendsNoColourCode(session.output()));
    }
    // ESC[?1049 switches to the alternate screen. The table would vanish with that screen at the
    // end of the run, and it has to stay above the shell's prompt.
    EXPECT_EQ(session.output().find("\x1B[?1049"), std::string::npos);
    expectTerminalGivenBack(session);
    EXPECT_EQ(standardErrorOf(scratch), "");
  }
}

// A terminal that cannot put the cursor anywhere gets no screen and not one
// escape byte; the counting run runs as it does without a terminal.
TEST_F(ProgramEndToEndTest, ACountingRunOnATerminalWithoutCursorAddressingSendsItNothing) {
  // Three ways to have no cursor addressing: a terminal type that lacks it, no TERM variable at
  // all, and a type that is not in the terminal database.
  const std::vector<std::string> kTerms[] = {{"TERM=dumb"}, {"TERM"}, {"TERM=no-such-terminal"}};
  for (const std::vector<std::string>& term : kTerms) {
    SCOPED_TRACE(term.front());
    ScratchFolder scratch;
    writeTwoAreas(scratch);
    PtySession session(program(scratch, {}, term));
    expectExit(session, 0);
    // The bulletin is still written in full, so the silence on the terminal is not that of a run
    // that gave up.
    EXPECT_NE(scratch.read("FILEBULL").find("SYSTEM TOTALS:  3  Files"), std::string::npos);
    EXPECT_EQ(session.output().find('\x1B'), std::string::npos) << session.output();
    EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  }
}

TEST_F(ProgramEndToEndTest, TheFirstSetUpScreenInEitherSchemeAndEscapeLeavesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    Scheme scheme;
  };
  const Case kCases[] = {
      {"colour terminal", {"TERM=xterm-256color"}, kColourScheme},
      {"terminal without colours", {"TERM=vt100"}, kMonochromeScheme},
      // NO_COLOR: the terminal's own colours, not one colour code.
      {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1"}, kNoColours},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    PtySession session(program(scratch, {}, c.environment));
    ASSERT_TRUE(session.waitForText("Any Other Key To Continue"));
    const VtermScreen& screen = session.screen();
    const Scheme& s = c.scheme;
    const Colours frame{s.alert, s.background};
    const Colours highlight{s.highlight, s.background};
    // The scheme's background becomes the foreground on light grey. Under NO_COLOR the inversion
    // is the reverse video attribute, which sets no colour, so both values stay -1.
    const Colours inverse{s.background, s.background < 0 ? -1 : kLightGrey};
    if (s.background < 0) {
      EXPECT_TRUE(sendsNoColourCode(session.output()));
    }

    // The corners stand at columns 5 and 78 with 72 double lines between them, at columns 6 to 77.
    // In code page 437, 0xC9, 0xBB, 0xC8 and 0xBC are the corners, 0xCD the horizontal and 0xBA
    // the vertical line.
    EXPECT_TRUE(showsText(screen, 2, 5, "\xC9" + std::string(72, '\xCD') + "\xBB", frame));
    for (int row = 3; row <= 9; ++row) {
      EXPECT_TRUE(showsText(screen, row, 5, "\xBA", frame));
      EXPECT_TRUE(showsText(screen, row, 78, "\xBA", frame));
    }
    EXPECT_TRUE(showsText(screen, 10, 5, "\xC8" + std::string(72, '\xCD') + "\xBC", frame));
    EXPECT_TRUE(showsText(screen, 3, 34, " TALLIDEX ", Colours{s.normal, s.background}));
    // The distribution notice: 35 characters from column 22.
    EXPECT_NE(screen.cell(4, 22).code, 32);
    EXPECT_NE(screen.cell(4, 56).code, 32);
    EXPECT_EQ(screen.cell(4, 57).code, 32);
    EXPECT_EQ(screen.cell(4, 22).foreground, s.highlight);
    EXPECT_EQ(screen.cell(4, 56).foreground, s.highlight);
    EXPECT_TRUE(showsText(screen, 6, 7,
                          " A utility for PCBoard SysOps to keep track of how many files are on",
                          highlight));
    EXPECT_TRUE(showsText(screen, 7, 7,
                          " the system, and total bytes.  Reports any differences from last time",
                          highlight));
    EXPECT_TRUE(
        showsText(screen, 8, 7, " program was run.  Creates a report bulletin.", highlight));
    EXPECT_TRUE(showsText(
        screen, 12, 9, "This program will write two small data files to the currently", highlight));
    EXPECT_TRUE(showsText(screen, 13, 8,
                          "logged drive.  If you don't want to do this, you can exit now by ",
                          highlight));
    EXPECT_TRUE(showsText(screen, 15, 27, " HITTING THE ESCAPE KEY. ", inverse));
    EXPECT_TRUE(showsText(screen, 17, 27, "Any Other Key To Continue", frame));
    // The screen was cleared in the highlight colour.
    EXPECT_EQ(screen.cell(25, 80).foreground, s.highlight);
    EXPECT_EQ(screen.cell(25, 80).background, s.background);

    session.send(kEscape);
    // Leaving by Escape is a choice and not a failure: the status is 0, and the folder must be as
    // empty as before.
    expectExit(session, 0);
    EXPECT_TRUE(scratch.names().empty());
    expectTerminalGivenBack(session);
  }
}

TEST_F(ProgramEndToEndTest, WithCfTheHistoryAndTheOldConfigurationStayUntilTheSetUpIsComplete) {
  writeTwoAreas(folder);
  const std::string oldConfiguration = folder.read("TALLIDX.CFG");
  PtySession session(program(folder, {"CF"}));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen("x"));
  // Passing the first screen commits to nothing: both files must still be the old ones here and at
  // the checks further down, until the empty area name completes the set-up.
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);

  ASSERT_TRUE(setup.answer(kBbsPrompt, 45, "Harbour Lights"));
  ASSERT_TRUE(setup.answer(kSysopPrompt, 35, ""));
  ASSERT_TRUE(setup.answer(kListPathPrompt, 20, "lists\\"));
  ASSERT_TRUE(setup.answer(kBulletinPathPrompt, 20, ""));
  ASSERT_TRUE(setup.answer(kBulletinNamePrompt, 8, "news"));
  ASSERT_TRUE(setup.awaitQuestion(SetupTyping::areaPrompt(1), 8));
  // Checked while the next question is on the screen. That proves the five answers were processed
  // and still had no effect on the named file.
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
  setup.type("GAMES");
  ASSERT_TRUE(setup.awaitQuestion(SetupTyping::areaPrompt(2), 8));
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  // An empty name at the second area question ends the list with one area, and the counting run
  // follows in the same process.
  setup.type("");
  expectExit(session, 0);

  EXPECT_EQ(folder.read("TALLIDX.CFG"),
            configuration("Harbour Lights", "", "lists\\", "", "news", {"GAMES"}));
  // The new history has nothing to compare with: everything is new.
  EXPECT_TRUE(folder.exists("OLDCOUNT.DAT"));
  // The 0 in the column of earlier files shows that the history was started afresh; kept, it would
  // give 1. The name was typed as "news" and stays so in the configuration, while the bulletin's
  // file is NEWS.
  EXPECT_NE(folder.read("NEWS").find(" 1   GAMES       0               0    2       2,391,356"),
            std::string::npos);
  // The new bulletin has another name, so the file of the old one is left alone.
  EXPECT_EQ(folder.read("FILEBULL"), "old bulletin\r\n");
  expectTerminalGivenBack(session);
  EXPECT_EQ(standardErrorOf(folder), "");
}

TEST_F(ProgramEndToEndTest, WithCfEscapeKeepsTheHistoryAndTheConfiguration) {
  writeTwoAreas(folder);
  const std::string oldConfiguration = folder.read("TALLIDX.CFG");
  PtySession session(program(folder, {"CF"}));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen(kEscape));
  // CF alone discards nothing. Escape on the first screen ends with status 0 and no counting run,
  // so the bulletin stays old too.
  expectExit(session, 0);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
  EXPECT_EQ(folder.read("FILEBULL"), "old bulletin\r\n");
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"FILEBULL", "OLDCOUNT.DAT", "TALLIDX.CFG", "lists"}));
  expectTerminalGivenBack(session);
  EXPECT_EQ(standardErrorOf(folder), "");
}

TEST_F(ProgramEndToEndTest, ACompleteSetUpTypedKeyByKeyWritesTheConfigurationAndCounts) {
  // The files' names differ in case from the names typed later ("games", "Utils", "DOCS" and the
  // path LISTS\), so the run succeeds only if it finds files without regard to case.
  folder.write("lists/games", kGames);
  folder.write("lists/UTILS", kUtils);
  folder.write("lists/Docs", "README.TXT       1234  03-03-93  Read me first\r\n");
  PtySession session(program(folder));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen(kF1));  // an extended key goes on too

  ASSERT_TRUE(setup.awaitQuestion(kBbsPrompt, 45));
  const VtermScreen& screen = session.screen();
  const Colours highlight{kLightCyan, kBlue};
  EXPECT_TRUE(showsText(screen, 12, 8,
                        "      This screen allows you to set up a Configuration file ", highlight));
  EXPECT_TRUE(showsText(screen, 13, 8,
                        " You can change these at any time by starting with the CF option.",
                        highlight));
  EXPECT_TRUE(showsText(screen, 14, 8,
                        " To Change at the DOS Prompt, type:   TALLIDEX CF   and hit ENTER",
                        highlight));
  EXPECT_TRUE(showsText(screen, 16, 15, " Answer the Questions Or Hit ENTER to set DEFAULTS ",
                        Colours{kYellow, kBlue}));
  EXPECT_TRUE(showsText(screen, 24, 3, std::string(kBbsPrompt), Colours{kYellow, kBlue}));
  // The box of the first screen stays above the cleared region.
  EXPECT_TRUE(showsText(screen, 3, 34, " TALLIDEX "));
  EXPECT_EQ(screen.rowText(17), "");
  EXPECT_EQ(screen.rowText(15), "");
  EXPECT_FALSE(folder.exists("TALLIDX.CFG"));

  setup.type("Night Owl BBS, Oslo");
  ASSERT_TRUE(setup.answer(kSysopPrompt, 35, "Robin Keeper"));
  ASSERT_TRUE(setup.answer(kListPathPrompt, 20, "lists"));
  ASSERT_TRUE(setup.answer(kListPathPrompt, 20, "NOPE\\", kReverseSlashRefusal));
  EXPECT_TRUE(showsText(screen, 23, 3, kReverseSlashRefusal, Colours{kLightMagenta, kBlue}));
  // The refused answer moved up with the region; the rows between are field-coloured.
  EXPECT_EQ(screen.rowText(21), "  " + std::string(kListPathPrompt) + "lists");
  EXPECT_EQ(screen.rowText(22), "");
  EXPECT_EQ(screen.cell(22, 1).background, kBlue);
  ASSERT_TRUE(setup.answer(kListPathPrompt, 20, "LISTS\\", kNoFolderRefusal));
  EXPECT_TRUE(showsText(screen, 23, 3, kNoFolderRefusal, Colours{kLightMagenta, kBlue}));
  ASSERT_TRUE(setup.answer(kBulletinPathPrompt, 20, ""));
  ASSERT_TRUE(setup.answer(kBulletinNamePrompt, 8, ""));

  ASSERT_TRUE(setup.awaitQuestion(SetupTyping::areaPrompt(1), 8));
  const Colours bright{kBrightWhite, kBlue};
  EXPECT_TRUE(showsText(screen, 14, 16, "Enter the Filename you use for each Directory", bright));
  EXPECT_TRUE(
      showsText(screen, 15, 20, "Hit *** ENTER *** instead of a filename to END Input", bright));
  // The area questions bring their own heading, and the text of the earlier heading must be gone
  // from row 12.
  EXPECT_EQ(screen.rowText(12), "");
  setup.type("games");
  ASSERT_TRUE(setup.answer(SetupTyping::areaPrompt(2), 8, "Utils"));
  ASSERT_TRUE(setup.answer(SetupTyping::areaPrompt(3), 8, "DOCS"));
  ASSERT_TRUE(setup.answer(SetupTyping::areaPrompt(4), 8, ""));
  expectExit(session, 0);

  // After the notice come five settings and then 40 area slots: three names and 37 fillers. The
  // last line is the number of areas plus one, here 4.
  EXPECT_EQ(folder.read("TALLIDX.CFG"),
            std::string(kNotice) + quotedLine("Night Owl BBS, Oslo") + quotedLine("Robin Keeper") +
                quotedLine("LISTS\\") + quotedLine("") + quotedLine("FILEBULL") +
                quotedLine("games") + quotedLine("Utils") + quotedLine("DOCS") +
                repeated(quotedLine(kFiller), 37) + " 4 \r\n");

  // The counting run follows at once and reads the configuration back.
  const std::string bulletin = folder.read("FILEBULL");
  EXPECT_NE(bulletin.find("File area Totals for Night Owl BBS, Oslo"), std::string::npos);
  EXPECT_NE(bulletin.find("Sysop Robin Keeper"), std::string::npos);
  // DOCS was first counted in this run, so its earlier columns are 0 and its 1,234 bytes appear
  // both as the difference and as the total.
  EXPECT_NE(bulletin.find(" 3   DOCS        0               0    1           1,234    1           "
                          "1,234\r\n"),
            std::string::npos)
      << bulletin;
  expectTableShowsBulletin(screen, bulletin);
  // After the set-up the table is in the normal colour; the screen above the
  // question region was cleared in the field's colours, the region in the normal.
  EXPECT_EQ(screen.cell(10, 2).foreground, kYellow);
  EXPECT_EQ(screen.cell(10, 2).background, kBlue);
  EXPECT_EQ(screen.cell(16, 80).foreground, kLightCyan);
  EXPECT_EQ(screen.cell(16, 80).background, kBlue);
  EXPECT_EQ(screen.cell(17, 1).foreground, kYellow);
  EXPECT_EQ(screen.cell(25, 80).foreground, kYellow);
  EXPECT_EQ(screen.cell(25, 80).background, kBlue);
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"FILEBULL", "OLDCOUNT.DAT", "TALLIDX.CFG", "lists"}));
  expectTerminalGivenBack(session);
}

TEST_F(ProgramEndToEndTest, TheFieldInputOnTheTerminal) {
  PtySession session(program(folder));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen("x"));
  ASSERT_TRUE(setup.awaitQuestion(kBbsPrompt, 45));
  const VtermScreen& screen = session.screen();
  // The prompt has 27 characters, so the field starts at column 30 and its 45 squares reach column
  // 74.
  constexpr int kStart = 3 + static_cast<int>(kBbsPrompt.size());
  EXPECT_TRUE(
      showsText(screen, 24, kStart, std::string(45, static_cast<char>(kSquare)), kFieldColours));

  // The terminal's cursor is hidden while the program runs: where the next
  // typed key lands shows where the field's cursor stands.
  int bells = 0;
  // Each refused key must ring the bell once. Waiting for the exact count also makes sure the key
  // was handled before the field is examined; an extra bell that comes late is caught by the count
  // at the end of the test.
  auto refused = [&](std::string_view key, const char* name) {
    SCOPED_TRACE(name);
    session.send(key);
    ++bells;
    EXPECT_TRUE(session.waitUntil([&] { return screen.bells() == bells; }))
        << screen.bells() << " bells";
  };
  // Waits for the character in its own cell. That proves both that the key was taken and that the
  // field's cursor stood at that column.
  auto typed = [&](char key, int column) {
    session.send(std::string(1, key));
    EXPECT_TRUE(session.waitUntil([&] { return screen.cell(24, column).code == key; }))
        << "no " << key << " at column " << column;
  };

  refused(kBackspace, "Backspace on an empty field");
  typed('a', kStart);
  typed('b', kStart + 1);
  typed('c', kStart + 2);
  session.send(kBackspace);
  // Backspace puts a square back rather than a blank, so the field again shows its free length.
  EXPECT_TRUE(session.waitUntil([&] { return screen.cell(24, kStart + 2).code == kSquare; }));

  // Several of these keys are more than one byte, but they must count as one key with one bell. If
  // a sequence were taken apart, the A of the up arrow would land in the field. The double quote
  // has to be refused because the configuration stores the answers between quotes.
  constexpr struct {
    const char* key;
    const char* name;
  } kRefusedKeys[] = {
      {kUpArrow, "up arrow"}, {kF1, "F1"},        {kCtrlF5, "Ctrl-F5"}, {"\"", "double quote"},
      {"\t", "Tab"},          {kCtrlO, "Ctrl-O"}, {kEscape, "Escape"},  {"\xC3\xA9", "é"},
  };
  for (const auto& key : kRefusedKeys) {
    refused(key.key, key.name);
    EXPECT_TRUE(showsText(screen, 24, kStart, "ab" + std::string(43, static_cast<char>(kSquare)),
                          kFieldColours));
  }
  // The x lands right after "ab", so none of the refused keys moved the field's cursor.
  typed('x', kStart + 2);
  session.send(kEnter);

  // Enter: the squares not filled become blanks in the field's colours.
  ASSERT_TRUE(setup.awaitQuestion(kSysopPrompt, 35));
  EXPECT_EQ(screen.rowText(23), "  " + std::string(kBbsPrompt) + "abx");
  // The field of 45 holds 3 letters, so 42 blanks remain, still in the field's colours although
  // the row has scrolled up by one.
  EXPECT_TRUE(showsText(screen, 23, kStart + 3, std::string(42, ' '), kFieldColours));
  setup.type("");
  ASSERT_TRUE(setup.awaitQuestion(kListPathPrompt, 20));
  EXPECT_EQ(screen.rowText(23), withoutTrailingBlanks("  " + std::string(kSysopPrompt)));
  EXPECT_TRUE(showsText(screen, 23, 3 + static_cast<int>(kSysopPrompt.size()), std::string(35, ' '),
                        kFieldColours));
  setup.type("");
  ASSERT_TRUE(setup.answer(kBulletinPathPrompt, 20, ""));

  // A full field refuses a ninth character; Backspace still works on it.
  ASSERT_TRUE(setup.awaitQuestion(kBulletinNamePrompt, 8));
  // This prompt has 54 characters: the field covers columns 57 to 64, and the Z typed later
  // replaces the H at column 64.
  constexpr int kNameStart = 3 + static_cast<int>(kBulletinNamePrompt.size());
  for (int i = 0; i < 8; ++i) typed(static_cast<char>('A' + i), kNameStart + i);
  refused("I", "a ninth character");
  EXPECT_TRUE(showsText(screen, 24, kNameStart, "ABCDEFGH", kFieldColours));
  session.send(kBackspace);
  EXPECT_TRUE(session.waitUntil([&] { return screen.cell(24, kNameStart + 7).code == kSquare; }));
  typed('Z', kNameStart + 7);
  session.send(kEnter);
  // No areas at all is a valid set-up: the configuration has 40 fillers, and the run still writes
  // a bulletin.
  ASSERT_TRUE(setup.answer(SetupTyping::areaPrompt(1), 8, ""));
  expectExit(session, 0);

  // Ten in all: Backspace on the empty field, the eight keys of the table and the ninth character.
  EXPECT_EQ(screen.bells(), bells);
  EXPECT_EQ(folder.read("TALLIDX.CFG"), configuration("abx", "", "", "", "ABCDEFGZ", {}));
  EXPECT_TRUE(folder.exists("ABCDEFGZ"));
  expectTerminalGivenBack(session);
}

TEST_F(ProgramEndToEndTest, FortyAreasTypedGiveAreaEndFortyOneAndNoFiller) {
  std::vector<std::string> areas;
  // Forty is the number of slots in the configuration. After the fortieth name the set-up ends by
  // itself, so no empty answer is sent after this test's typing loop.
  for (int slot = 1; slot <= 40; ++slot) {
    areas.push_back("AREA" + std::to_string(slot));
    folder.write("lists/" + areas.back(), kUtils);
  }
  PtySession session(program(folder));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen(kEnter));
  ASSERT_TRUE(setup.answer(kBbsPrompt, 45, "Forty"));
  ASSERT_TRUE(setup.answer(kSysopPrompt, 35, "Sam"));
  ASSERT_TRUE(setup.answer(kListPathPrompt, 20, "LISTS\\"));
  ASSERT_TRUE(setup.answer(kBulletinPathPrompt, 20, ""));
  ASSERT_TRUE(setup.answer(kBulletinNamePrompt, 8, ""));
  for (int slot = 1; slot <= 40; ++slot) {
    ASSERT_TRUE(setup.answer(SetupTyping::areaPrompt(slot), 8, areas[slot - 1]));
  }
  expectExit(session, 0);

  std::string expected(kNotice);
  expected += quotedLine("Forty") + quotedLine("Sam") + quotedLine("LISTS\\") + quotedLine("") +
              quotedLine("FILEBULL");
  for (const std::string& area : areas) expected += quotedLine(area);
  // The last number is again the areas plus one. With all slots in use there are no filler lines
  // before it.
  expected += " 41 \r\n";
  EXPECT_EQ(folder.read("TALLIDX.CFG"), expected);

  const std::string bulletin = folder.read("FILEBULL");
  EXPECT_NE(bulletin.find(" 40  AREA40      0               0    1         202,574    1         "
                          "202,574\r\n"),
            std::string::npos);
  // 40 lists of 202,574 bytes make 8,102,960 bytes; divided by 1,048,576 that is 7.7276.
  EXPECT_NE(bulletin.find("SYSTEM TOTALS:  40  Files -    7.7276 Megs"), std::string::npos);
  // This table is longer than the screen, so here the helper compares the last 24 lines.
  expectTableShowsBulletin(session.screen(), bulletin);
  expectTerminalGivenBack(session);
}

TEST_F(ProgramEndToEndTest, SigtermDuringTheSetUpKeepsTheOldConfigurationAndTheTerminal) {
  const std::string oldConfiguration =
      configuration("Old BBS", "Old Sysop", "", "", "FILEBULL", {"GAMES"});
  folder.write("TALLIDX.CFG", oldConfiguration);
  folder.write("GAMES", kGames);
  folder.write("OLDCOUNT.DAT", history(4));
  PtySession session(program(folder, {"cf"}));
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen("y"));
  ASSERT_TRUE(setup.answer(kBbsPrompt, 45, "New BBS"));
  ASSERT_TRUE(setup.awaitQuestion(kSysopPrompt, 35));
  // The new configuration is being written, unnamed, beside the old one.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"GAMES", "OLDCOUNT.DAT", "TALLIDX.CFG"}));
  session.sendSignal(SIGTERM);
  const std::optional<ExitStatus> exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  // The process has to die of the signal itself, and not exit with a status, so that the parent
  // sees an interrupted run. The terminal is restored and the line on standard error written
  // before that.
  EXPECT_TRUE(exit->signalled);
  EXPECT_EQ(exit->signal, SIGTERM);
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(4));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"GAMES", "OLDCOUNT.DAT", "TALLIDX.CFG"}));
  expectTerminalGivenBack(session);
  EXPECT_EQ(standardErrorOf(folder),
            "tallidex: the run was interrupted by a signal; nothing was written\n");
  // The cursor shows on the fresh line below the question.
  EXPECT_TRUE(cursorAt(session.screen(), 25, 1));
}

// Ctrl-Z in the set-up gives the terminal back; the continue repaints the
// question and the set-up goes on; Ctrl-C then ends the run as SIGINT does,
// with nothing written.
TEST_F(ProgramEndToEndTest, CtrlZAndCtrlCDuringTheSetUpKeepTheirTerminalMeaning) {
  const std::string oldConfiguration =
      configuration("Old BBS", "Old Sysop", "", "", "FILEBULL", {"GAMES"});
  folder.write("TALLIDX.CFG", oldConfiguration);
  folder.write("GAMES", kGames);
  PtyOptions options = program(folder, {"cf"});
  // The program must run as a shell's job for this test: the terminal's stop signal does not stop
  // a process group that is orphaned, and waitForStop would then wait in vain.
  options.asJob = true;
  PtySession session(options);
  SetupTyping setup(session);
  ASSERT_TRUE(setup.leaveFirstScreen("y"));
  ASSERT_TRUE(setup.answer(kBbsPrompt, 45, "New BBS"));
  ASSERT_TRUE(setup.awaitQuestion(kSysopPrompt, 35));

  // The byte of Ctrl-Z goes in as a typed key, not as a signal, so this also shows that the set-up
  // has not taken the key's meaning away.
  session.send("\x1A");
  ASSERT_TRUE(session.waitForStop());
  // Takes in what the program wrote before it stopped, so that the cursor and the modes are
  // checked in their final state.
  session.pump(milliseconds(50));
  expectTerminalGivenBack(session);
  EXPECT_TRUE(cursorAt(session.screen(), 25, 1));
  // Plays the part of the shell, which writes on the screen while the job is stopped. After
  // SIGCONT the text has to disappear, which shows a full repaint and not just a redrawn question.
  session.print("[1]+  Stopped\r\n");
  ASSERT_TRUE(session.waitForText("Stopped"));
  session.sendSignal(SIGCONT);
  ASSERT_TRUE(setup.awaitQuestion(kSysopPrompt, 35));
  EXPECT_TRUE(session.waitUntil([&] { return !session.screen().contains("Stopped"); }));
  // The answer goes in as usual, so the input modes were set again after the continue, and the
  // first answer was not lost.
  ASSERT_TRUE(setup.answer(kSysopPrompt, 35, "Ada"));
  ASSERT_TRUE(setup.awaitQuestion(kListPathPrompt, 20));

  session.send("\x03");
  const std::optional<ExitStatus> exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->signalled);
  EXPECT_EQ(exit->signal, SIGINT);  // a shell shows 130
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"GAMES", "TALLIDX.CFG"}));
  expectTerminalGivenBack(session);
}

// A run from cron: no controlling terminal, standard input /dev/null,
// standard output and standard error to files beside the run's folder.
struct UnattendedRun {
  // Empty when the fork failed or the run had to be killed at its deadline; tests must check it
  // before they read the code.
  std::optional<ExitStatus> exit;
  std::string output;
  std::string errors;
};

UnattendedRun runUnattended(const ScratchFolder& folder,
                            const std::vector<std::string>& tail = {}) {
  const std::string outputPath =
      (folder.path().parent_path() / (folder.path().filename().string() + ".out")).string();
  // Built from the output path, so it differs from the file that the function of the same name
  // gives for runs on a pseudo-terminal.
  const std::string errorsPath = outputPath + ".err";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Without TERM the run is like one from cron even when the tests are started in a terminal.
    // Other variables, such as TERMINFO, do not match the prefix with its "=" and are passed on.
    if (std::string_view(*entry).starts_with("TERM=")) continue;
    environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  // The pointers lead into the strings of `environment`, so that vector must not change from here
  // until the exec; growing it could move the strings. The same holds for `arguments` below.
  // execve needs a null pointer at the end of both lists.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = {TALLIDEX_PATH};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string directory = folder.path().string();

  // The strings and pointer lists are ready before the fork, so the child makes plain system calls
  // and allocates nothing. setsid gives it a session without a controlling terminal, so it cannot
  // reach the tests' terminal by that way either.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit ends the child without flushing the stream buffers copied from the test process, which
    // would print its output twice. Status 126 means the files or the folder could not be opened,
    // and 127 that the program could not be started.
    if (in < 0 || out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  UnattendedRun run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // WNOHANG returns 0 while the child runs, so the loop can watch the deadline of 5 seconds. A
  // child that overruns is killed and then waited for, so that no zombie stays.
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  // The fields are in the order signalled, code, signal; the one that does not apply is 0.
  run.exit = WIFSIGNALED(status) ? ExitStatus{true, 0, WTERMSIG(status)}
                                 : ExitStatus{false, WEXITSTATUS(status), 0};
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  run.output = slurp(outputPath);
  run.errors = slurp(errorsPath);
  std::filesystem::remove(outputPath);
  std::filesystem::remove(errorsPath);
  return run;
}

TEST_F(ProgramEndToEndTest, AnUnattendedRunWritesTheBulletinAndNothingOnStandardOutput) {
  writeTwoAreas(folder);
  const UnattendedRun run = runUnattended(folder);
  ASSERT_TRUE(run.exit.has_value()) << "still running";
  EXPECT_FALSE(run.exit->signalled);
  EXPECT_EQ(run.exit->code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  const std::vector<std::string> lines = linesOf(folder.read("FILEBULL"));
  // The two area rows are at index 10 and 11 and the totals at 13; the last line, at 14, is empty.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[10],
            " 1   GAMES       1               0    1       2,391,356    2       2,391,356");
  EXPECT_EQ(lines[11],
            " 2   UTILS       1               0    0         202,574    1         202,574");
  // 2,391,356 and 202,574 bytes make 2,593,930; divided by 1,048,576 that is 2.4738.
  EXPECT_EQ(lines[13], "                SYSTEM TOTALS:  3  Files -    2.4738 Megs");
  // The counts of this run become the history the next one compares with; the slots without an
  // area are written as zeros to keep 40 lines.
  std::string newHistory = historyLine(2, 2391356) + historyLine(1, 202574);
  for (int slot = 3; slot <= 40; ++slot) newHistory += historyLine(0, 0);
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), newHistory);
}

TEST_F(ProgramEndToEndTest, AnUnattendedRunTimeErrorGivesTheReportLineAloneAndExitStatusOne) {
  writeTwoAreas(folder);
  const std::string full = folder.read("TALLIDX.CFG");
  // Half a configuration ends in the middle of its lines, so reading it fails with error 62 before
  // anything is counted or written.
  folder.write("TALLIDX.CFG", full.substr(0, full.size() / 2));
  const UnattendedRun run = runUnattended(folder);
  ASSERT_TRUE(run.exit.has_value()) << "still running";
  EXPECT_FALSE(run.exit->signalled);
  EXPECT_EQ(run.exit->code, 1);
  // The match covers the whole output, so a key prompt or a piece of the table would fail it. The
  // address is left open to any hexadecimal digits.
  EXPECT_TRUE(std::regex_match(
      run.output,
      std::regex(
          "\r\nError 62 occurred in module TALLIDEX at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << run.output;
  EXPECT_EQ(run.errors,
            "tallidex: error 62 (a file ends where more data must follow): TALLIDX.CFG (" +
                (folder.path() / "TALLIDX.CFG").string() + ")\n");
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  EXPECT_EQ(folder.read("FILEBULL"), "old bulletin\r\n");
}

TEST_F(ProgramEndToEndTest, AnUnattendedRunWithoutConfigurationEndsAtTheFirstKeyWait) {
  const UnattendedRun run = runUnattended(folder);
  ASSERT_TRUE(run.exit.has_value()) << "still running";
  EXPECT_EQ(run.exit->code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "tallidex: TALLIDX.CFG is missing in " + folder.path().string() +
                            ", and the set-up that writes it needs a terminal\n");
  // The set-up stops before it creates a file, so a later run finds the folder as it was.
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(ProgramEndToEndTest, AnUnattendedCfKeepsTheHistoryAndSaysTheSetUpNeedsATerminal) {
  writeTwoAreas(folder);
  const std::string oldConfiguration = folder.read("TALLIDX.CFG");
  const UnattendedRun run = runUnattended(folder, {"CF"});
  ASSERT_TRUE(run.exit.has_value()) << "still running";
  EXPECT_EQ(run.exit->code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "tallidex: the set-up asked for with CF needs a terminal; TALLIDX.CFG "
            "and OLDCOUNT.DAT in " +
                folder.path().string() + " are unchanged\n");
  EXPECT_EQ(folder.read("OLDCOUNT.DAT"), history(1));
  EXPECT_EQ(folder.read("TALLIDX.CFG"), oldConfiguration);
}

// Every file under `where` with its bytes.
std::vector<std::pair<std::string, std::string>> snapshot(const ScratchFolder& where) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(where.path())) {
    // Folders themselves are not recorded, just the regular files in them, under names relative to
    // `where`.
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), where.path()).string();
    files.emplace_back(name, where.read(name));
  }
  // A directory is read in no fixed order; sorting lets two snapshots be compared with ==.
  std::sort(files.begin(), files.end());
  return files;
}

// The bulletin with its time of day blanked, so that two runs compare.
std::string withoutTime(const std::string& bulletin) {
  // Takes the eight characters of a time such as 12:34:56. Two runs within one test can fall in
  // different seconds, and the rest of the text must still be equal.
  return std::regex_replace(bulletin, std::regex("Time: [0-9:]{8}"), "Time: hh:mm:ss");
}

}  // namespace

TEST_F(ProgramEndToEndTest, OptionsThatAnswerAtOnceReadAndWriteNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    // Matched against the complete output, so an empty pattern demands no output at all. [^]* also
    // runs across line ends, where a dot would stop.
    const char* output;  // a regular expression
    const char* errors;
  };
  // Help wins over CF, so "-h CF" starts no set-up. An unknown option wins over a later --help:
  // "CF -x --help" gives status 2 and the complaint.
  const Case kCases[] = {
      {{"--help"}, 0, "Usage: tallidex \\[OPTION\\]\\.\\.\\. \\[--\\] \\[CF\\]\n[^]*", ""},
      {{"-h", "CF"}, 0, "Usage: tallidex [^]*--dry-run[^]*Exit status[^]*", ""},
      {{"--version"}, 0, "tallidex [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright [^]*\nLicense MIT[^]*", ""},
      {{"-V"}, 0, "tallidex [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright [^]*", ""},
      {{"--bogus"},
       2,
       "",
       "tallidex: unknown option '--bogus' (usage: tallidex [OPTION]... [--] [CF]; see "
       "tallidex --help)\n"},
      {{"CF", "-x", "--help"},
       2,
       "",
       "tallidex: unknown option '-x' (usage: tallidex [OPTION]... [--] [CF]; see tallidex "
       "--help)\n"},
  };
  // The empty folder matters too: there a plain run would ask for the set-up, and these options
  // must answer before that question comes up.
  for (const bool configured : {true, false}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.arguments.front() + (configured ? " in a BBS folder" : " in an empty folder"));
      ScratchFolder scratch;
      if (configured) writeTwoAreas(scratch);
      const auto before = snapshot(scratch);
      const UnattendedRun run = runUnattended(scratch, c.arguments);
      ASSERT_TRUE(run.exit.has_value()) << "still running";
      EXPECT_FALSE(run.exit->signalled);
      EXPECT_EQ(run.exit->code, c.status);
      EXPECT_TRUE(std::regex_match(run.output, std::regex(c.output))) << run.output;
      EXPECT_EQ(run.errors, c.errors);
      EXPECT_EQ(snapshot(scratch), before);
    }
  }
}

TEST_F(ProgramEndToEndTest, HelpOnATerminalLeavesTheTerminalAlone) {
  writeTwoAreas(folder);
  const auto before = snapshot(folder);
  PtySession session(program(folder, {"--help"}));
  expectExit(session, 0);
  EXPECT_EQ(session.output().find('\x1B'), std::string::npos);
  // The help is longer than the screen: its first line has scrolled away.
  EXPECT_NE(session.output().find("Usage: tallidex"), std::string::npos);
  EXPECT_TRUE(session.screen().contains("A run that does not complete leaves one line"));
  expectTerminalGivenBack(session);
  EXPECT_EQ(snapshot(folder), before);
}

TEST_F(ProgramEndToEndTest, TheJsonReportOnATerminalComesAfterTheTerminalIsGivenBack) {
  writeTwoAreas(folder);
  PtySession session(program(folder, {"--json", "-"}));
  expectExit(session, 0);
  const std::string& output = session.output();
  const std::size_t json = output.find("{\r\n  \"format\": \"tallidex-report\",");
  ASSERT_NE(json, std::string::npos) << output;
  // The screen was drawn first, and nothing of it follows the document.
  EXPECT_NE(output.find("Megs"), std::string::npos);
  // "Megs" stands in the totals line at the table's end, so finding it before the document shows
  // that the table came first.
  EXPECT_LT(output.find("Megs"), json);
  EXPECT_EQ(output.find('\x1B', json), std::string::npos);
  EXPECT_TRUE(output.ends_with("}\r\n"));
  expectTerminalGivenBack(session);
  EXPECT_EQ(standardErrorOf(folder), "");
  EXPECT_NE(folder.read("FILEBULL"), "old bulletin\r\n");
}

TEST_F(ProgramEndToEndTest, ADryRunPrintsTheBulletinARunWouldWriteAndChangesNoFile) {
  writeTwoAreas(folder);
  const auto before = snapshot(folder);
  const UnattendedRun dry = runUnattended(folder, {"--dry-run"});
  ASSERT_TRUE(dry.exit.has_value()) << "still running";
  EXPECT_EQ(dry.exit->code, 0);
  EXPECT_EQ(dry.errors, "");
  EXPECT_EQ(snapshot(folder), before);
  // CF makes no set-up of a dry run.
  const UnattendedRun dryWithSwitch = runUnattended(folder, {"CF", "-n"});
  ASSERT_TRUE(dryWithSwitch.exit.has_value()) << "still running";
  EXPECT_EQ(dryWithSwitch.exit->code, 0);
  EXPECT_EQ(withoutTime(dryWithSwitch.output), withoutTime(dry.output));
  EXPECT_EQ(snapshot(folder), before);

  // The real run comes last because it replaces the history. Run earlier, it would make the dry
  // runs compare with new counts and print other differences.
  const UnattendedRun real = runUnattended(folder);
  ASSERT_TRUE(real.exit.has_value()) << "still running";
  EXPECT_EQ(real.exit->code, 0);
  // Away from a terminal the dry run prints the bulletin's own bytes, in code page 437, so the
  // output can be compared directly with the file.
  EXPECT_EQ(withoutTime(dry.output), withoutTime(folder.read("FILEBULL")));
  EXPECT_NE(dry.output.find(" 1   GAMES       1               0    1       2,391,356"),
            std::string::npos);
}

TEST_F(ProgramEndToEndTest, ADryRunOnATerminalShowsGlyphsAndDrawsNoScreen) {
  writeTwoAreas(folder);
  const auto before = snapshot(folder);
  PtySession session(program(folder, {"-n"}));
  expectExit(session, 0);
  EXPECT_EQ(session.output().find('\x1B'), std::string::npos);
  // On a terminal the double line arrives as the glyph U+2550 in UTF-8 and not as the byte 0xCD
  // that the bulletin's file holds.
  EXPECT_NE(session.output().find(repeated("\u2550", 76) + "\r\n"), std::string::npos);
  EXPECT_TRUE(session.screen().contains("SYSTEM TOTALS:  3  Files -    2.4738 Megs"));
  expectTerminalGivenBack(session);
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(standardErrorOf(folder), "");
}

// True once process `pid` has slept for a while: it waits in a call that does not return.
bool settlesAsleep(pid_t pid) {
  int asleep = 0;
  // Five looks in a row, 10 ms apart, must find the process asleep; one look that finds it busy
  // starts the count again. After 500 looks, about 5 seconds, it gives up and returns false.
  for (int tries = 0; tries < 500 && asleep < 5; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter follows the program's name in brackets, as in "(tallidex) S". The name may
    // itself hold a bracket, so the search starts from the end. A process that is gone gives an
    // empty text and counts as not asleep.
    const std::size_t close = text.rfind(')');
    asleep = close != std::string::npos && text.compare(close, 3, ") S") == 0 ? asleep + 1 : 0;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return asleep >= 5;
}

TEST_F(ProgramEndToEndTest, SigtermDuringADryRunSaysSoAndChangesNoFile) {
  writeTwoAreas(folder);
  const auto before = snapshot(folder);
  // Standard output is a full pipe that nobody reads: the run waits in its
  // write of the bulletin for ever.
  const std::string pipePath = errorsPath(folder) + ".out";
  ASSERT_EQ(::mkfifo(pipePath.c_str(), 0644), 0);
  // The reading end must be opened first: opening a fifo for writing without blocking fails while
  // nobody has it open for reading. It stays open until the end, as a write to a pipe without a
  // reader would raise SIGPIPE instead of waiting.
  const int reader = ::open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  ::fcntl(writer, F_SETPIPE_SZ, 4096);
  const std::string filler(4096, 'x');
  // Writes until the pipe takes no more. The writing end does not block, so a full pipe makes
  // write return -1 and ends the loop.
  while (::write(writer, filler.data(), filler.size()) > 0) {
  }
  PtyOptions options = program(folder, {"--dry-run"});
  options.stdoutPath = pipePath;
  PtySession session(options);
  // The signal must find the run in its blocked write. Sent at once, it could arrive while the
  // program is still starting and test something else.
  EXPECT_TRUE(settlesAsleep(session.pid()));
  session.sendSignal(SIGTERM);
  const std::optional<ExitStatus> exit = session.waitForExit();
  ::close(writer);
  ::close(reader);
  std::filesystem::remove(pipePath);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->signalled);
  EXPECT_EQ(exit->signal, SIGTERM);
  EXPECT_EQ(standardErrorOf(folder),
            "tallidex: the run was interrupted by a signal; nothing was written\n");
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(session.output(), "");
  expectTerminalGivenBack(session);
}

TEST_F(ProgramEndToEndTest, ADryRunThatCannotCountSaysWhyAndChangesNoFile) {
  struct Case {
    const char* name;
    bool configured;
    std::string errors;
  };
  const Case kCases[] = {
      {"no configuration", false,
       "tallidex: error 53 (a file to be read does not exist or cannot be opened): TALLIDX.CFG ("},
      {"a missing list", true, "tallidex: the list file of area 2, LISTS\\UTILS, is missing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    if (c.configured) {
      writeTwoAreas(scratch);
      // With the second list gone the first area can still be counted, so the failure comes in the
      // middle of the run.
      std::filesystem::remove(scratch.path() / "lists" / "UTILS");
    }
    const auto before = snapshot(scratch);
    const UnattendedRun run = runUnattended(scratch, {"--dry-run"});
    ASSERT_TRUE(run.exit.has_value()) << "still running";
    EXPECT_EQ(run.exit->code, 1);
    // The beginning is enough: the rest of the line holds the path of the scratch folder, which
    // differs from run to run.
    EXPECT_TRUE(run.errors.starts_with(c.errors)) << run.errors;
    EXPECT_EQ(snapshot(scratch), before);
  }
}

namespace {

// Shows the graphics bulletin on `caller` as a terminal in code page 437
// would show it.
void showGraphicsBulletin(VtermScreen& caller, const std::string& bytes) {
  std::string utf8;
  for (const char c : bytes) {
    // Bytes below 128, among them the escape sequences that set the colours, go through unchanged.
    // The others are code page 437 and become UTF-8, so 0xCD turns into the three bytes of U+2550.
    if (static_cast<std::uint8_t>(c) < 128) {
      utf8 += c;
    } else {
      appendUtf8(utf8, glyphOf(static_cast<std::uint8_t>(c)));
    }
  }
  caller.feed(utf8);
}

// Two areas whose bulletin BLT leaves room for the graphics bulletin's G.
void writeTwoAreasWithRoomForGraphics(const ScratchFolder& where) {
  // Writes the usual folder first and then replaces its configuration. The name FILEBULL fills all
  // eight characters, while BLT can take the G and gives BLTG.
  writeTwoAreas(where);
  where.write("TALLIDX.CFG",
              configuration("Night Owl BBS", "Ada", "LISTS\\", "", "BLT", {"games", "Utils"}));
}

}  // namespace

TEST_F(ProgramEndToEndTest, TheGraphicsBulletinGivesEveryCellTheColourTheScreenGivesIt) {
  writeTwoAreasWithRoomForGraphics(folder);
  PtySession session(program(folder, {"--graphics"}, {"TERM=xterm-256color"}));
  expectExit(session, 0);
  EXPECT_EQ(standardErrorOf(folder), "");
  const std::string plain = folder.read("BLT");
  const std::string graphics = folder.read("BLTG");
  expectTableShowsBulletin(session.screen(), plain);
  // The screen shows the bulletin's lines from its second on: row r of the
  // screen is row r + 1 of the caller's terminal.
  const int lines = static_cast<int>(linesOf(plain).size());
  // Two rows more than the bulletin has lines, so nothing scrolls and line n of the file stands on
  // row n.
  VtermScreen caller(lines + 2, 80, true);
  showGraphicsBulletin(caller, graphics);
  int compared = 0;
  for (int row = 2; row < lines; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell shown = caller.cell(row, column);
      // A glyph of 0 marks a cell that the bulletin never wrote. The program's screen was cleared
      // and has blanks there, so these cells cannot be compared.
      if (shown.glyph == 0) continue;
      const TerminalCell screen = session.screen().cell(row - 1, column);
      ASSERT_EQ(shown.code, screen.code) << "row " << row << " column " << column;
      ASSERT_EQ(shown.foreground, screen.foreground) << "row " << row << " column " << column;
      ASSERT_EQ(shown.background, screen.background) << "row " << row << " column " << column;
      ++compared;
    }
  }
  // Makes sure the comparison did take place: if the skip above passed over nearly every cell, the
  // loop would succeed without having shown anything.
  EXPECT_GT(compared, 600);
  EXPECT_EQ(caller.cell(2, 1).foreground, kYellow);
  EXPECT_EQ(caller.cell(2, 1).background, kBlue);
  expectTerminalGivenBack(session);
}

TEST_F(ProgramEndToEndTest, TheGraphicsBulletinIsInColourWhateverTheSysOpsTerminal) {
  writeTwoAreasWithRoomForGraphics(folder);
  const UnattendedRun fromCron = runUnattended(folder, {"-g"});
  ASSERT_TRUE(fromCron.exit.has_value()) << "still running";
  EXPECT_EQ(fromCron.exit->code, 0);
  EXPECT_EQ(fromCron.errors, "");
  // Kept in memory now, because the second run overwrites BLTG.
  const std::string unattended = folder.read("BLTG");
  // The same counts again, on a terminal that shows no colours.
  folder.write("OLDCOUNT.DAT", history(1));
  {
    PtySession session(program(folder, {"-g"}, {"TERM=xterm-256color", "NO_COLOR=1"}));
    expectExit(session, 0);
    EXPECT_EQ(session.screen().cell(2, 1).foreground, -1);
    EXPECT_TRUE(sendsNoColourCode(session.output()));
  }
  // The file asked for with -g keeps its colours.
  EXPECT_EQ(withoutTime(folder.read("BLTG")), withoutTime(unattended));
  // The bulletin has 15 lines here, so 20 rows hold it without scrolling and row 2 is still its
  // second line.
  VtermScreen caller(20, 80, true);
  showGraphicsBulletin(caller, unattended);
  EXPECT_EQ(caller.cell(2, 1).foreground, kYellow);
  EXPECT_EQ(caller.cell(2, 1).background, kBlue);
}

TEST_F(ProgramEndToEndTest, WithGraphicsABulletinNameOfEightCharactersIsRefusedAndNothingWritten) {
  writeTwoAreas(folder);  // the bulletin FILEBULL
  const auto before = snapshot(folder);
  const UnattendedRun run = runUnattended(folder, {"--graphics"});
  ASSERT_TRUE(run.exit.has_value()) << "still running";
  // Status 2 is the one for a wrong command line, not the 1 of a failed run: the name is refused
  // before anything is counted, so even the plain bulletin stays old.
  EXPECT_EQ(run.exit->code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "tallidex: --graphics: the bulletin name FILEBULL leaves no room for the G of the "
            "graphics bulletin, which the BBS would never find; choose a bulletin name of at most "
            "7 characters before any extension with tallidex CF\n");
  EXPECT_EQ(snapshot(folder), before);
}

TEST_F(ProgramEndToEndTest, ADryRunWithGraphicsOnATerminalShowsTheColoursAndChangesNoFile) {
  writeTwoAreasWithRoomForGraphics(folder);
  const auto before = snapshot(folder);
  PtySession session(program(folder, {"-n", "-g"}, {"TERM=xterm-256color"}));
  expectExit(session, 0);
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(standardErrorOf(folder), "");
  // Colours, erases to the line end and glyphs, and no other sequence.
  const std::string output = session.output();
  // Removes the colour sequences and the erase to the line end; an ESC that is still there belongs
  // to some other sequence, such as a cursor move, and fails the test.
  EXPECT_EQ(std::regex_replace(output, std::regex("\x1B\\[([0-9;]*m|K)"), "").find('\x1B'),
            std::string::npos);
  const VtermScreen& screen = session.screen();
  const int row = screen.rowOf("SYSTEM TOTALS:  3  Files -    2.4738 Megs");
  ASSERT_GT(row, 0);
  // The caller's codes: bold brown is the bright yellow of a caller's terminal.
  EXPECT_TRUE(showsText(screen, row, 17, "SYSTEM TOTALS:", Colours{kYellow - 8, kBlue}));
  EXPECT_TRUE(screen.cell(row, 17).bold);
  // The text of this line ends well before column 80. The blue there comes from the erase, which
  // fills the rest of the line with the current background.
  EXPECT_EQ(screen.cell(row, 80).background, kBlue);
  EXPECT_NE(output.find(repeated("\u2550", 76)), std::string::npos);
  expectTerminalGivenBack(session);
}

// NO_COLOR: the dry run's terminal output has the glyphs but no colour code
// and no erase; a file or pipe still gets the graphics bulletin's bytes.
TEST_F(ProgramEndToEndTest, ADryRunWithGraphicsUnderNoColourShowsNoColours) {
  writeTwoAreasWithRoomForGraphics(folder);
  const auto before = snapshot(folder);
  PtySession session(program(folder, {"-n", "-g"}, {"TERM=xterm-256color", "NO_COLOR=1"}));
  expectExit(session, 0);
  EXPECT_EQ(snapshot(folder), before);
  const std::string output = session.output();
  EXPECT_TRUE(sendsNoColourCode(output));
  EXPECT_EQ(output.find("\x1B[K"), std::string::npos);
  EXPECT_NE(output.find(repeated("\u2550", 76)), std::string::npos);
  EXPECT_GT(session.screen().rowOf("SYSTEM TOTALS:  3  Files -    2.4738 Megs"), 0);
}

// A terminal of 80 x 24 would hide the set-up's question row: CF stops
// with the size on standard error and changes nothing; a counting run on
// the same terminal draws what fits and completes.
TEST_F(ProgramEndToEndTest, TheSetUpStopsOnATerminalSmallerThanTheScreen) {
  writeTwoAreas(folder);
  const auto before = snapshot(folder);
  PtyOptions setup = program(folder, {"CF"}, {"TERM=xterm-256color"});
  // One row less than the 25 the set-up draws on; its questions are asked on row 24 with a line
  // below them.
  setup.rows = 24;
  {
    // The block ends this session before the next one starts in the same folder, and both use the
    // same error file. That file is read and removed in between, so the second check sees the
    // counting run alone.
    PtySession session(setup);
    expectExit(session, 1);
    expectTerminalGivenBack(session);
  }
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(standardErrorOf(folder),
            "tallidex: the set-up needs a terminal of at least 80 columns and 25 rows, and this "
            "one has 80 columns and 24 rows; nothing was changed\n");
  PtyOptions counting = program(folder, {}, {"TERM=xterm-256color"});
  counting.rows = 24;
  PtySession session(counting);
  expectExit(session, 0);
  EXPECT_EQ(standardErrorOf(folder), "");
  // The totals can still be seen although a row is missing: for two areas they stand on row 13.
  EXPECT_GT(session.screen().rowOf("SYSTEM TOTALS:  3  Files"), 0);
}

}  // namespace tallidex
