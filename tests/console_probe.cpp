// SPDX-License-Identifier: MIT
// A test program for the console on a real terminal. Each argument is one
// step, run in order on the process's console:
//   clear | clearlast | clearregion | nl
//   colour:F,B  move:R,C  region:T,B  char:N  tone:F,T  box:T,L,B,R,F,G
//   text:S  line:S        an item (S may hold \xHH), "line" adds a line end
//   lines:N               N numbered lines, each with a line end
//   poll:N  wait:N        N keys by pollKey / waitKey, each shown as a line
//                         "K c1,c2" / "W c" of decimal codes
//   genin:N               GENIN of length N, then the line "A:answer"
//   dump:PATH             the model: one line per row of "code.fg.bg" in
//                         hex, then "cursor R C"
//   pending:PATH          creates PATH; an ending signal removes it
//   tell:S                the line S on standard error once the terminal is
//                         given back: after restore, or from an ending signal
//   flood:N               N numbered lines as fast as they go
//   fail:N  end:S         stopWithError(N), endProgram(S)
//   sleep:MS
// The end is the program's own: report and prompt after a failure, then
// restore. Exit status: 0, or the status given, or 1 after a failure.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/field_input.h"
#include "console/frame_box.h"
#include "console/terminal_output.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

std::vector<int> numbers(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) values.push_back(std::stoi(part));
  return values;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string codes(const std::string& key) {
  std::string text;
  for (const char c : key) {
    if (!text.empty()) text += ',';
    text += std::to_string(static_cast<unsigned char>(c));
  }
  return text;
}

void line(TextScreen& screen, const std::string& text) {
  screen.writeItem(text);
  screen.newLine();
}

void dump(const TextScreen& screen, const std::string& path) {
  std::ofstream out(path);
  char cell[16];
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& c = screen.cell(row, column);
      std::snprintf(cell, sizeof cell, "%s%02x.%x.%x", column == 1 ? "" : " ", c.code,
                    c.foreground & 15, c.background);
      out << cell;
    }
    out << '\n';
  }
  out << "cursor " << screen.cursorRow() << ' ' << screen.cursorColumn() << '\n';
}

char pendingPath[256];
char toldLine[256];

// Standard error may be a terminal that nobody reads: a write that does not
// block, as a signal handler's must be.
void tell() {
  const std::size_t length = std::strlen(toldLine);
  if (length == 0) return;
  writeWithin(TerminalWriter{STDERR_FILENO, true}, toldLine, length, 200);
}

// The termination action: async-signal-safe.
void onTermination(void*) {
  if (pendingPath[0] != '\0') ::unlink(pendingPath);
  tell();
}

void step(Console& console, const std::string& argument) {
  TextScreen& screen = console.screen();
  const std::size_t colon = argument.find(':');
  const std::string verb = argument.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : argument.substr(colon + 1);
  if (verb == "clear") {
    screen.clearScreen();
  } else if (verb == "clearlast") {
    screen.clearRegionAndLastRow();
  } else if (verb == "clearregion") {
    screen.clearRegion();
  } else if (verb == "nl") {
    screen.newLine();
  } else if (verb == "colour") {
    const auto v = numbers(value);
    screen.setColour(v.at(0), v.at(1));
  } else if (verb == "move") {
    const auto v = numbers(value);
    screen.moveCursor(v.at(0), v.at(1));
  } else if (verb == "region") {
    const auto v = numbers(value);
    screen.setScrollRegion(v.at(0), v.at(1));
  } else if (verb == "char") {
    screen.putChar(static_cast<std::uint8_t>(std::stoi(value)));
  } else if (verb == "tone") {
    const auto v = numbers(value);
    screen.playTone(v.at(0), static_cast<float>(v.at(1)));
  } else if (verb == "box") {
    const auto v = numbers(value);
    LBOX(screen, v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.at(5));
  } else if (verb == "text") {
    screen.writeItem(unescape(value));
  } else if (verb == "line") {
    line(screen, unescape(value));
  } else if (verb == "lines") {
    for (int n = 1; n <= std::stoi(value); ++n) line(screen, "Line " + std::to_string(n));
  } else if (verb == "poll") {
    for (int n = 0; n < std::stoi(value); ++n) {
      std::string key;
      while ((key = screen.pollKey()).empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      line(screen, "K " + codes(key));
    }
  } else if (verb == "wait") {
    for (int n = 0; n < std::stoi(value); ++n) line(screen, "W " + codes(screen.waitKey()));
  } else if (verb == "genin") {
    std::string answer;
    GENIN(screen, static_cast<std::int16_t>(std::stoi(value)), answer);
    line(screen, "A:" + answer);
  } else if (verb == "dump") {
    dump(screen, value);
  } else if (verb == "pending") {
    std::snprintf(pendingPath, sizeof pendingPath, "%s", value.c_str());
    std::ofstream(value) << "pending\n";
    console.onTerminationSignal(onTermination, nullptr);
  } else if (verb == "tell") {
    std::snprintf(toldLine, sizeof toldLine, "%s\n", value.c_str());
    console.onTerminationSignal(onTermination, nullptr);
  } else if (verb == "flood") {
    for (int n = 1; n <= std::stoi(value); ++n) line(screen, "Flood " + std::to_string(n));
  } else if (verb == "fail") {
    stopWithError(static_cast<RunError>(std::stoi(value)));
  } else if (verb == "end") {
    endProgram(std::stoi(value));
  } else if (verb == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
  } else {
    std::fprintf(stderr, "console_probe: unknown step %s\n", argument.c_str());
  }
}

int run(int argc, char** argv) {
  std::unique_ptr<Console> console = Console::open();
  int status = 0;
  bool failed = false;
  try {
    for (int i = 1; i < argc; ++i) step(*console, argv[i]);
  } catch (const ProgramEnd& end) {
    status = end.exitStatus();
  } catch (const RunTimeFailure& failure) {
    console->writeReport(failureReport(failure));
    failed = true;
    status = kExitStopped;
  }
  if (failed) {
    try {
      console->promptForKey();
    } catch (const ProgramEnd&) {
    }
  }
  console->restore();
  tell();
  return status;
}

}  // namespace
}  // namespace tallidex

int main(int argc, char** argv) { return tallidex::run(argc, argv); }
