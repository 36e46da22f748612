// SPDX-License-Identifier: MIT
// The console on a real pseudo-terminal: the probe program draws, reads keys
// and ends in the ways the program does, and the terminal is read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal_console.h"
#include "pty_session.h"

namespace tallidex {
namespace {

using std::chrono::milliseconds;

class ConsoleEndToEndTest : public ::testing::Test {
 protected:
  ConsoleEndToEndTest() {
    folder_ = std::filesystem::temp_directory_path() /
              ("console_e2e_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  ~ConsoleEndToEndTest() override { std::filesystem::remove_all(folder_); }

  PtyOptions probe(std::vector<std::string> steps, int rows = 25, int columns = 80) {
    PtyOptions options;
    options.arguments = {CONSOLE_PROBE_PATH};
    options.arguments.insert(options.arguments.end(), steps.begin(), steps.end());
    options.workingDirectory = folder_.string();
    options.rows = rows;
    options.columns = columns;
    return options;
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  struct Model {
    std::vector<std::vector<Cell>> cells;
    int cursorRow = 0, cursorColumn = 0;
  };
  Model readDump(const std::string& name) const {
    Model model;
    std::ifstream in(path(name));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      if (line.rfind("cursor", 0) == 0) {
        std::string word;
        words >> word >> model.cursorRow >> model.cursorColumn;
        continue;
      }
      std::vector<Cell> row;
      std::string cell;
      while (words >> cell) {
        unsigned code = 0, fg = 0, bg = 0;
        std::sscanf(cell.c_str(), "%x.%x.%x", &code, &fg, &bg);
        row.push_back(Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(fg),
                           static_cast<std::uint8_t>(bg)});
      }
      model.cells.push_back(row);
    }
    return model;
  }
  // The terminal shows the model; `scrolled` rows of it have scrolled off the
  // top (the give-back's line end below a drawn last row scrolls one).
  void expectScreenShows(const PtySession& session, const Model& model, int scrolled = 0) {
    ASSERT_EQ(model.cells.size(), 25u);
    const VtermScreen& terminal = session.screen();
    int mismatches = 0;
    for (int r = 1; r <= std::min(25, terminal.rows()) - scrolled; ++r) {
      for (int c = 1; c <= std::min(80, terminal.columns()); ++c) {
        const Cell& want = model.cells[r + scrolled - 1][c - 1];
        const TerminalCell got = terminal.cell(r, c);
        const int wantCode = want.code == 0 ? ' ' : want.code;
        if (got.code != wantCode || got.foreground != want.foreground ||
            got.background != want.background) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << "row " << r << " column " << c << ": want " << wantCode << " "
                          << int(want.foreground) << "/" << int(want.background) << " got "
                          << got.code.value_or(-1) << " " << got.foreground << "/"
                          << got.background;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  std::filesystem::path folder_;
};

// Every code, every colour, scrolling in two regions, and the frame.
std::vector<std::string> busyScreen() {
  std::vector<std::string> steps = {"clear"};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; bg += 3) {
      steps.push_back("colour:" + std::to_string(fg) + "," + std::to_string(bg));
      steps.push_back("move:" + std::to_string(1 + bg / 3) + "," + std::to_string(1 + fg * 5));
      steps.push_back("text:C" + std::to_string(fg));
    }
  }
  steps.push_back("colour:15,1");
  steps.push_back("move:8,1");
  std::string codes;
  char hex[8];
  for (int code = 0; code < 256; ++code) {
    const bool control = code == 7 || code == 9 || code == 10 || code == 11 || code == 12 ||
                         code == 13 || (code >= 28 && code <= 31);
    if (control) continue;
    std::snprintf(hex, sizeof hex, "\\x%02x", code);
    codes += hex;
  }
  steps.push_back("text:" + codes);
  steps.push_back("region:12,24");
  steps.push_back("colour:14,1");
  steps.push_back("lines:20");
  steps.push_back("region:17,24");
  steps.push_back("colour:11,1");
  steps.push_back("lines:11");
  steps.push_back("region:1,24");
  steps.push_back("box:2,5,10,78,13,1");
  steps.push_back("colour:7,0");
  steps.push_back("move:25,60");
  steps.push_back("text:bottom right corner");
  steps.push_back("move:24,3");
  steps.push_back("text:READY");
  return steps;
}

TEST_F(ConsoleEndToEndTest, TheTerminalShowsTheModelAndIsRestoredAfterANormalEnd) {
  std::vector<std::string> steps = busyScreen();
  steps.push_back("dump:model.txt");
  PtySession session(probe(steps));
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_FALSE(exit->signalled);
  EXPECT_EQ(exit->code, 0);
  const Model model = readDump("model.txt");
  // Row 25 holds text: the shell's fresh line below it scrolls the terminal.
  expectScreenShows(session, model, 1);
  EXPECT_TRUE(session.screen().cursorVisible());
  EXPECT_EQ(session.screen().cursorRow(), 25);
  EXPECT_EQ(session.screen().cursorColumn(), 1);
  EXPECT_EQ(session.screen().rowText(25), "");
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  // No alternate screen, no terminal scroll region, and no line feed but the
  // one that ends the last line.
  EXPECT_EQ(session.output().find("\x1B[?1049"), std::string::npos);
  EXPECT_EQ(session.output().find('\n'), session.output().size() - 1);
}

// After the terminal is given back the cursor stands in column 1 of the line
// below the last one drawn, whatever the model's cursor, so the shell's
// prompt (or a line on standard error) starts on a line of its own.
TEST_F(ConsoleEndToEndTest, TheShellsNextLineStartsBelowTheLastLineDrawn) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    int row;
  };
  const Case kCases[] = {
      {"the cursor after the text", {"clear", "move:12,1", "text:the last line"}, 13},
      {"the cursor above the text", {"clear", "move:20,5", "text:low", "move:3,40"}, 21},
      {"the cursor at the start of the line below", {"clear", "line:one", "line:two"}, 3},
      {"blanks in a colour are not drawn lines",
       {"colour:14,1", "clear", "move:4,2", "text:top"},
       5},
      // The fresh line below row 25 scrolls the terminal, and so does the
      // told line's own line end.
      {"text in the last row", {"clear", "move:25,70", "text:end"}, 24},
      {"a failure report", {"clear", "move:5,1", "text:half a row", "fail:5"}, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps = c.steps;
    steps.insert(steps.begin(), "tell:probe: given back");
    PtyOptions options = probe(steps);
    // No keyboard: the failure is reported without the prompt.
    options.stdinPath = "/dev/null";
    PtySession session(options);
    ASSERT_TRUE(session.waitForExit().has_value());
    const VtermScreen& screen = session.screen();
    EXPECT_EQ(screen.rowText(c.row), "probe: given back");
    EXPECT_EQ(screen.cursorRow(), std::min(c.row + 1, 25));
    EXPECT_EQ(screen.cursorColumn(), 1);
  }
}

TEST_F(ConsoleEndToEndTest, RawModeWhileRunningWithTheCursorHidden) {
  PtySession session(probe({"clear", "line:READY", "wait:1"}));
  ASSERT_TRUE(session.waitForText("READY"));
  const termios running = session.modes();
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  // The signal keys keep their meaning.
  EXPECT_NE(running.c_lflag & ISIG, 0u);
  EXPECT_EQ(running.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_FALSE(session.screen().cursorVisible());
  session.send("q");
  ASSERT_TRUE(session.waitForExit().has_value());
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

TEST_F(ConsoleEndToEndTest, KeysArriveAsTheirCodes) {
  struct Case {
    const char* bytes;
    const char* shown;
  };
  const Case kCases[] = {
      {"\x1B[A", "K 0,72"},
      {"\x1B[1;5D", "K 0,115"},
      {"\x1BOP", "K 0,59"},
      {"\x1B[24;3~", "K 0,140"},
      {"\x1B", "K 27"},
      {"x", "K 120"},
      {"\xC3\xA9", "K 130"},
      {"\r", "K 13"},
      {"\x7F", "K 8"},
      {"\x1B"
       "a",
       "K 0,30"},
      {"\x0F", "K 15"},
      {"\x16", "K 22"},
  };
  const int count = static_cast<int>(std::size(kCases));
  PtySession session(probe({"clear", "line:READY", "poll:" + std::to_string(count), "wait:2"}));
  ASSERT_TRUE(session.waitForText("READY"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    session.send(c.bytes);
    // Each key's line appears before the next key is typed, so a lone
    // Escape is not taken for the start of the next sequence.
    EXPECT_TRUE(session.waitForText(c.shown, milliseconds(3000)));
    session.pump(milliseconds(5));
  }
  session.send("\x1B[A");
  ASSERT_TRUE(session.waitForText("W 0"));
  session.send("b");
  ASSERT_TRUE(session.waitForText("W 98"));
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
}

TEST_F(ConsoleEndToEndTest, ARunTimeErrorReportsAtTheModelCursorPromptsAndWaitsForAKey) {
  PtySession session(probe({"clear", "colour:14,1", "move:5,1", "text:half a row", "fail:5"}));
  ASSERT_TRUE(session.waitForText(std::string(kPromptText)));
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.rowText(5), "half a row");
  EXPECT_EQ(screen.rowText(6).rfind("Error 05 occurred in module TALLIDEX at address ", 0), 0u)
      << screen.rowText(6);
  EXPECT_EQ(screen.rowText(8), std::string(kPromptText));
  // The report is plain text in the terminal's own colours.
  EXPECT_EQ(screen.cell(6, 1).foreground, -1);
  session.pump(milliseconds(static_cast<int>(kPromptPauseSeconds * 1000) + 200));
  EXPECT_FALSE(session.waitForExit(milliseconds(100)).has_value());
  session.send("k");
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 1);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.rowText(6).rfind("Error 05", 0), 0u);
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

TEST_F(ConsoleEndToEndTest, WithStandardOutputInAFileTheReportGoesThereWithoutAPrompt) {
  PtyOptions options = probe({"clear", "line:READY", "fail:53"});
  options.stdoutPath = path("out.txt");
  PtySession session(options);
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 1);
  // The screen is drawn on the terminal all the same.
  EXPECT_TRUE(session.screen().contains("READY"));
  EXPECT_FALSE(session.screen().contains(std::string(kPromptText)));
  std::ifstream in(path("out.txt"), std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(report.rfind("\r\nError 53 occurred in module TALLIDEX at address ", 0), 0u);
  EXPECT_EQ(report.find('\x1B'), std::string::npos);
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

// Keys from a file stay bytes: 3 and 26 are keys there, not signals.
TEST_F(ConsoleEndToEndTest, KeysFromAFileEndTheProgramWhenTheyRunOut) {
  std::ofstream(path("keys.txt")) << "\x03\x1A"
                                     "ab";
  PtyOptions options = probe({"clear", "wait:5", "line:NOT REACHED"});
  options.stdinPath = path("keys.txt");
  PtySession session(options);
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 1);
  EXPECT_TRUE(session.screen().contains("W 3"));
  EXPECT_TRUE(session.screen().contains("W 26"));
  EXPECT_TRUE(session.screen().contains("W 97"));
  EXPECT_TRUE(session.screen().contains("W 98"));
  EXPECT_FALSE(session.screen().contains("NOT REACHED"));
  EXPECT_TRUE(session.screen().cursorVisible());
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

TEST_F(ConsoleEndToEndTest, EndingSignalsRestoreTheTerminalAndRunTheAction) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    PtySession session(probe(
        {"pending:pending.tmp", "clear", "colour:13,1", "move:15,1", "text:READY", "wait:1"}));
    ASSERT_TRUE(session.waitForText("READY"));
    ASSERT_TRUE(std::filesystem::exists(path("pending.tmp")));
    session.sendSignal(signal);
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->signalled);
    EXPECT_EQ(exit->signal, signal);
    EXPECT_TRUE(session.screen().cursorVisible());
    EXPECT_EQ(session.screen().cursorRow(), 16);
    EXPECT_EQ(session.screen().cursorColumn(), 1);
    EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
    EXPECT_FALSE(std::filesystem::exists(path("pending.tmp")));
  }
}

// Ctrl-C and Ctrl-\ end the program as SIGINT and SIGQUIT do: the terminal
// given back, the termination action run (its line lands on a fresh line),
// and the process ended by the signal, which a shell shows as 130 for Ctrl-C.
TEST_F(ConsoleEndToEndTest, CtrlCAndCtrlBackslashEndTheProgramAsTheirSignalsDo) {
  struct Case {
    const char* key;
    int signal;
  };
  constexpr Case kCases[] = {{"\x03", SIGINT}, {"\x1C", SIGQUIT}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.signal);
    std::filesystem::remove(path("core"));
    PtySession session(
        probe({"pending:pending.tmp", "tell:probe: interrupted", "clear", "colour:13,1",
               "move:15,1", "text:READY", "wait:1", "line:NOT REACHED"}));
    ASSERT_TRUE(session.waitForText("READY"));
    session.send(c.key);
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->signalled);
    EXPECT_EQ(exit->signal, c.signal);
    EXPECT_FALSE(session.screen().contains("NOT REACHED"));
    EXPECT_FALSE(std::filesystem::exists(path("pending.tmp")));
    EXPECT_EQ(session.screen().rowText(16), "probe: interrupted");
    EXPECT_TRUE(session.screen().cursorVisible());
    EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  }
}

// Ctrl-Z stops the program with the terminal given back; continued, it takes
// the terminal again in raw mode and repaints the whole screen.
TEST_F(ConsoleEndToEndTest, CtrlZGivesTheTerminalBackAndTheContinueRepaintsIt) {
  std::vector<std::string> steps = busyScreen();
  steps.push_back("dump:model.txt");
  steps.push_back("wait:1");
  steps.push_back("line:GOT THE KEY");
  PtyOptions options = probe(steps);
  options.asJob = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(path("model.txt")); }));
  session.pump(milliseconds(100));
  const Model model = readDump("model.txt");

  session.send("\x1A");
  ASSERT_TRUE(session.waitForStop());
  session.pump(milliseconds(50));
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  EXPECT_TRUE(session.screen().cursorVisible());
  EXPECT_EQ(session.screen().cursorColumn(), 1);
  // What a shell prints meanwhile, and a key typed at it.
  session.print("[1]+  Stopped\r\n$ fg\r\n");
  ASSERT_TRUE(session.waitForText("Stopped"));

  session.sendSignal(SIGCONT);
  ASSERT_TRUE(session.waitUntil(
      [&] { return !session.screen().contains("Stopped") && session.screen().contains("READY"); }));
  session.pump(milliseconds(100));
  expectScreenShows(session, model);
  EXPECT_FALSE(session.screen().cursorVisible());
  const termios running = session.modes();
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
  session.send("k");
  ASSERT_TRUE(session.waitForText("GOT THE KEY"));
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

// A SIGSTOP from outside stops the program with no handler to give the
// terminal back; the shell then puts its own modes on it. The continue
// takes raw mode again and repaints, and the end gives back the shell's modes.
TEST_F(ConsoleEndToEndTest, AfterAStopFromOutsideTheContinueRetakesTheTerminal) {
  std::vector<std::string> steps = busyScreen();
  steps.push_back("dump:model.txt");
  steps.push_back("wait:1");
  steps.push_back("line:GOT THE KEY");
  PtyOptions options = probe(steps);
  options.asJob = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(path("model.txt")); }));
  session.pump(milliseconds(100));
  const Model model = readDump("model.txt");
  EXPECT_EQ(session.modes().c_lflag & (ECHO | ICANON), 0u);

  session.sendSignal(SIGSTOP);
  ASSERT_TRUE(session.waitForStop());
  // What a shell does for a stopped job: its own modes, its own lines.
  session.setModes(session.initialModes());
  session.print("\x1B[0m\x1B[2J\x1B[H[1]+  Stopped\r\n$ fg\r\n");
  ASSERT_TRUE(session.waitForText("Stopped"));

  session.sendSignal(SIGCONT);
  ASSERT_TRUE(session.waitUntil(
      [&] { return !session.screen().contains("Stopped") && session.screen().contains("READY"); }));
  session.pump(milliseconds(100));
  expectScreenShows(session, model);
  EXPECT_FALSE(session.screen().cursorVisible());
  EXPECT_EQ(session.modes().c_lflag & (ECHO | ICANON), 0u);
  // Escape and other keys arrive as keys, not echoed.
  session.send("k");
  ASSERT_TRUE(session.waitForText("GOT THE KEY"));
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
  EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
}

// The state letter of process `pid` ('S' asleep, 'R' running...).
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// A terminal nobody reads fills up and the program's writes wait for room;
// an ending signal still ends it at once.
TEST_F(ConsoleEndToEndTest, AnEndingSignalEndsARunWhoseTerminalIsNeverRead) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    PtySession session(
        probe({"pending:pending.tmp", "tell:probe: interrupted", "clear", "flood:1000000"}));
    ASSERT_TRUE(session.waitForText("Flood 1"));
    // From here nothing is read: the terminal's buffer fills, and the
    // program, which never sleeps otherwise, waits for room.
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_FALSE(session.waitForExitUnread(milliseconds(0)).has_value());
    EXPECT_EQ(processState(session.pid()), 'S');
    session.sendSignal(signal);
    const auto exit = session.waitForExitUnread(milliseconds(1000));
    ASSERT_TRUE(exit.has_value()) << "still running a second after the signal";
    EXPECT_TRUE(exit->signalled);
    EXPECT_EQ(exit->signal, signal);
    EXPECT_FALSE(std::filesystem::exists(path("pending.tmp")));
    EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  }
}

// A terminal that cannot put its cursor anywhere is not drawn on at all.
TEST_F(ConsoleEndToEndTest, ATerminalWithoutCursorAddressingGetsNoEscapeByte) {
  std::vector<std::string> kTerms = {"TERM=dumb", "TERM", "TERM=", "TERM=no-such-terminal"};
  // A terminfo entry of our own that has everything but cursor addressing.
  const std::string terminfo = path("terminfo");
  std::ofstream(path("nocup.src")) << "nocup|a terminal without cursor addressing,\n"
                                   << "\tam, cols#80, lines#25, colors#8,\n"
                                   << "\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n,\n"
                                   << "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n";
  const std::string compile = "tic -o '" + terminfo + "' '" + path("nocup.src") + "' 2>/dev/null";
  if (std::system(compile.c_str()) == 0) {
    kTerms.push_back("TERM=nocup");
  } else {
    ADD_FAILURE() << "tic could not compile the test's terminfo entry";
  }
  for (const std::string& term : kTerms) {
    SCOPED_TRACE(term);
    PtyOptions options = probe(busyScreen());
    options.environment = {term, "TERMINFO=" + terminfo};
    // Keys from the terminal are not read either: the program ends at once.
    options.arguments.push_back("wait:1");
    options.stdinPath = "/dev/null";
    PtySession session(options);
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(session.output().find('\x1B'), std::string::npos) << session.output();
    EXPECT_TRUE(sameModes(session.modes(), session.initialModes()));
  }
}

// Outside a UTF-8 locale the screen is drawn in ASCII stand-ins.
TEST_F(ConsoleEndToEndTest, ANonUtf8LocaleGetsNoByteAbove127) {
  for (const char* locale : {"LANG=C", "LANG=POSIX", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    PtyOptions options = probe(busyScreen());
    options.environment = {locale};
    PtySession session(options);
    ASSERT_TRUE(session.waitForExit().has_value());
    for (const char c : session.output()) ASSERT_LT(static_cast<unsigned char>(c), 128u);
    // The frame (one row up: the fresh line below row 25 scrolled the terminal).
    const VtermScreen& screen = session.screen();
    EXPECT_EQ(screen.rowText(1).substr(4, 4), "+===");
    EXPECT_EQ(screen.cell(1, 78).glyph, U'+');
    EXPECT_EQ(screen.cell(3, 5).glyph, U'|');
  }
}

TEST_F(ConsoleEndToEndTest, ASmallTerminalShowsTheTopLeftAndAResizeRepaintsAll) {
  std::vector<std::string> steps = busyScreen();
  steps.push_back("dump:model.txt");
  steps.push_back("wait:1");
  PtySession session(probe(steps, 20, 60));
  ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(path("model.txt")); }));
  session.pump(milliseconds(100));
  const Model model = readDump("model.txt");
  expectScreenShows(session, model);
  session.resize(25, 80);
  ASSERT_TRUE(session.waitForText("READY"));
  ASSERT_TRUE(session.waitForText("bottom right"));
  session.pump(milliseconds(100));
  expectScreenShows(session, model);
  session.send("x");
  const auto exit = session.waitForExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
}

TEST_F(ConsoleEndToEndTest, TheToneRingsTheBell) {
  PtySession session(probe({"clear", "tone:200,1", "tone:200,1"}));
  ASSERT_TRUE(session.waitForExit().has_value());
  EXPECT_EQ(session.screen().bells(), 2);
}

TEST_F(ConsoleEndToEndTest, FieldInputOnTheTerminal) {
  PtySession session(probe({"clear", "region:17,24", "colour:14,1", "move:24,3", "text:Name? ",
                            "genin:8", "line:DONE"}));
  ASSERT_TRUE(session.waitUntil(
      [&] { return session.screen().rowText(24).find("\u25A0") != std::string::npos; }));
  session.send("ab\"");
  session.send("\x7F");
  session.send("c\r");
  ASSERT_TRUE(session.waitForText("A:ac"));
  EXPECT_TRUE(session.screen().contains("Name? ac"));
  EXPECT_EQ(session.screen().bells(), 1);
  ASSERT_TRUE(session.waitForExit().has_value());
}

}  // namespace
}  // namespace tallidex
