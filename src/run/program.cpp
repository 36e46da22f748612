// SPDX-License-Identifier: MIT
#include "run/program.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "config/configuration.h"
#include "config/setup_dialogue.h"
#include "console/colour_scheme.h"
#include "console/ending_signals.h"
#include "console/silent_console.h"
#include "console/terminal_output.h"
#include "count/count_history.h"
#include "run/counting_run.h"
#include "run/diagnostics.h"
#include "run/dry_run.h"
#include "textio/malformed_file.h"
#include "textio/run_error.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr std::string_view kSetupSwitch = "CF";
constexpr int kInterruptedLineMilliseconds = 200;

// Where the start-up has got to, for the line an end leaves on standard error.
enum class Phase { kStart, kSetup, kAskedSetup, kCounting };

// An end whose standard-error line is known where it is raised.
class DiagnosedEnd : public ProgramEnd {
 public:
  DiagnosedEnd(int exitStatus, std::string line) : ProgramEnd(exitStatus), line_(std::move(line)) {}
  const std::string& line() const { return line_; }

 private:
  std::string line_;
};

// The first folder of the DOS name `name` that does not exist, as "the
// folder LISTS is missing in /bbs"; "" when every folder on its way is there.
std::string missingFolderOf(ChannelTable& channels, std::string_view name) {
  std::size_t start = 0;
  if (name.size() >= 2 && name[1] == ':') start = 2;                                // a drive
  if (start < name.size() && (name[start] == '\\' || name[start] == '/')) ++start;  // the root
  for (std::size_t end = name.find_first_of("\\/", start); end != std::string_view::npos;
       end = name.find_first_of("\\/", end + 1)) {
    const std::string_view folder = name.substr(0, end);
    if (folder.empty() || channels.directoryExists(folder)) continue;
    const std::optional<HostEntry> where = channels.hostEntryOf(folder);
    std::string text = "the folder " + std::string(folder) + " is missing";
    if (where) text += " in " + where->folder;
    return text;
  }
  return "";
}

// The PID of the process that holds the flock on `folder`, from
// /proc/locks; 0 when it cannot be told.
long lockHolderOf(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4321 08:01:131090 0 EOF"
    std::istringstream words(line);
    std::string number, kind, advisory, access, device;
    long pid = 0;
    if (!(words >> number >> kind >> advisory >> access >> pid >> device) || kind != "FLOCK") {
      continue;
    }
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino) {
      return pid;
    }
  }
  return 0;
}

// What a run-time failure tells of itself, and what the files tell of it.
FailureDetails detailsOf(const RunTimeFailure& failure, ChannelTable* channels = nullptr) {
  FailureDetails details;
  details.number = failure.number();
  details.dosName = failure.dosName();
  details.hostPath = failure.hostPath();
  details.hostError = failure.hostError();
  details.area = failure.area();
  details.detail = failure.detail();
  // What a failure left on disk when it could not be undone.
  if (!failure.aftermath().empty()) {
    if (!details.detail.empty()) details.detail += "; ";
    details.detail += failure.aftermath();
  }
  if (details.number == static_cast<std::uint16_t>(RunError::kPathNotFound) &&
      details.detail.empty() && channels != nullptr) {
    details.detail = missingFolderOf(*channels, details.dosName);
  }
  // The folder lock refused: another run of this program holds it.
  if (details.number == static_cast<std::uint16_t>(RunError::kRefused) &&
      details.hostError == EWOULDBLOCK) {
    details.hostError = 0;
    const long holder = lockHolderOf(details.hostPath);
    details.detail = "another tallidex run";
    if (holder > 0) details.detail += " (PID " + std::to_string(holder) + ")";
    details.detail += " holds this folder; run again once it has ended";
  }
  return details;
}

// A command line the configuration cannot take ends before the folder is
// locked, so another run's lock cannot turn it into an error: with -g, a
// bulletin name without room for the G. A failure of this early read is
// left to the configuration read of the run itself, which reports it.
void refuseWhatTheConfigurationCannotTake(ChannelTable& channels, const Options& options) {
  if (!options.graphics || options.commandTail == kSetupSwitch) return;
  std::optional<Configuration> config;
  try {
    if (channels.FEXIST(kConfigurationFileName) != 0) config = readConfiguration(channels);
  } catch (const RunTimeFailure&) {
    channels.closeAllChannels();
    return;
  }
  if (config) requireRoomForGraphicsName(*config);
}

// What the termination action needs; the lines are built before any
// signal, and `line` points at the one that is true of the disk now.
struct Termination {
  ChannelTable* channels;
  std::string beforeSetup = interruptedLine();
  std::string afterSetup = interruptedAfterSetupLine(false);
  std::string afterAskedSetup = interruptedAfterSetupLine(true);
  std::atomic<const std::string*> line{&beforeSetup};
};

// Start-up: the colour scheme, the first clear, the switch, the set-up when
// it is asked for or there is no configuration, then the counting run. A dry
// run counts at once: it never sets up, and a missing TALLIDX.CFG is an error.
// Only a run that may write removes the hidden files killed runs left.
[[noreturn]] void startUp(Console& console, ChannelTable& channels, const Options& options,
                          LocalTime (*clock)(), Phase& phase, Termination& termination) {
  refuseWhatTheConfigurationCannotTake(channels, options);
  if (options.dryRun) channels.leaveLeftovers();
  channels.lockWorkingFolder();  // one run at a time, before anything is read
  TextScreen& screen = console.screen();
  const ColourScheme scheme = chooseColourScheme(console.VIDTYPE());
  screen.clearRegionAndLastRow();

  if (options.dryRun) {
    phase = Phase::kCounting;
    countingRun(screen, channels, scheme, clock(), options);
  }
  const bool asked = options.commandTail == kSetupSwitch;
  if (asked || channels.FEXIST(kConfigurationFileName) == 0) {
    if (console.terminalLacksCursorAddressing()) {
      throw DiagnosedEnd(kExitStopped, noCursorAddressingLine());
    }
    // The set-up's questions stand on row 23 and its prompts up to column
    // 78: a smaller terminal would hide them.
    if (const std::optional<Console::TerminalSize> size = console.terminalSize();
        size && (size->rows < kScreenRows || size->columns < kScreenColumns)) {
      throw DiagnosedEnd(kExitStopped, terminalTooSmallLine(size->rows, size->columns));
    }
    phase = asked ? Phase::kAskedSetup : Phase::kSetup;
    // CF forgets the history only as the new set-up goes in place. A signal
    // during that commit finds both files old or both new: from its last
    // rename on, the ending signals wait until the line they leave says so.
    const sigset_t ending = endingSignalSet();
    channels.holdSignalsFromLastRename(ending, true);
    runSetup(screen, channels, scheme, asked ? std::string_view(kHistoryFileName) : "");
    termination.line.store(asked ? &termination.afterAskedSetup : &termination.afterSetup);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
  }
  phase = Phase::kCounting;
  countingRun(screen, channels, scheme, clock(), options);
}

// The line for a normal end with a non-zero status.
std::string endLine(const ProgramEnd& end, Phase phase, ChannelTable& channels) {
  if (const auto* diagnosed = dynamic_cast<const DiagnosedEnd*>(&end)) return diagnosed->line();
  if (const auto* missing = dynamic_cast<const MissingListEnd*>(&end)) {
    return missingListLine(missing->area(), missing->listName(), missing->hostPath());
  }
  if (const auto* graphics = dynamic_cast<const GraphicsNameEnd*>(&end)) {
    return graphicsNameLine(graphics->bulletinName());
  }
  if (const auto* malformed = dynamic_cast<const MalformedFileEnd*>(&end)) {
    return malformed->stderrLine();
  }
  if (phase == Phase::kSetup || phase == Phase::kAskedSetup) {
    const std::optional<HostEntry> configuration = channels.hostEntryOf(kConfigurationFileName);
    const std::string folder = configuration ? configuration->folder : std::string(".");
    return setupNeedsTerminalLine(folder, phase == Phase::kAskedSetup);
  }
  return keyboardEndedLine();
}

void report(Console& console, const RunTimeFailure& failure) {
  console.writeReport(failureReport(failure));
}

// Closing step 1: every channel closed. A failure while closing gets its own
// report, and closing goes on with the channels still open.
void closeEveryChannel(Console& console, ChannelTable& channels) {
  for (;;) {
    try {
      channels.closeAllChannels();
      return;
    } catch (const RunTimeFailure& failure) {
      report(console, failure);
    }
  }
}

// Runs in the signal handler, after the terminal is given back.
void onTermination(void* context) {
  const auto* termination = static_cast<const Termination*>(context);
  termination->channels->discardPendingFromSignal();
  // Bounded: a terminal nobody reads must not keep the process from ending.
  const std::string* line = termination->line.load();
  writeWithin(TerminalWriter{STDERR_FILENO, true}, line->data(), line->size(),
              kInterruptedLineMilliseconds);
}

}  // namespace

ProgramOutcome runProgram(Console& console, ChannelTable& channels, const Options& options,
                          LocalTime (*clock)()) {
  Termination termination{&channels};
  console.onTerminationSignal(onTermination, &termination);
  ProgramOutcome outcome{kExitFinished, "", ""};
  Phase phase = Phase::kStart;
  bool failed = false;
  try {
    startUp(console, channels, options, clock, phase, termination);
  } catch (const ProgramEnd& end) {
    outcome.status = end.exitStatus();
    if (const auto* finished = dynamic_cast<const FinishedWithOutput*>(&end)) {
      outcome.standardOutput = finished->standardOutput();
    }
    if (outcome.status != kExitFinished) outcome.diagnostic = endLine(end, phase, channels);
  } catch (const RunTimeFailure& failure) {
    report(console, failure);
    outcome.diagnostic = runTimeErrorLine(detailsOf(failure, &channels));
    failed = true;
  } catch (const std::bad_alloc&) {
    const RunTimeFailure failure(static_cast<std::uint16_t>(RunError::kOutOfTextSpace), 0);
    report(console, failure);
    outcome.diagnostic = runTimeErrorLine(detailsOf(failure));
    failed = true;
  } catch (const std::exception&) {
    console.writeReport(internalErrorReport());
    outcome.diagnostic = internalErrorLine();
    failed = true;
  }
  closeEveryChannel(console, channels);
  if (failed) {
    outcome.status = kExitStopped;
    try {
      console.promptForKey();
    } catch (const ProgramEnd&) {
      // Keyboard input that ends during the prompt ends the wait.
    }
  }
  console.restore();
  console.onTerminationSignal(nullptr, nullptr);
  return outcome;
}

int runProgram(Console& console, ChannelTable& channels, const std::string& commandTail,
               LocalTime (*clock)()) {
  Options options;
  options.commandTail = commandTail;
  const ProgramOutcome outcome = runProgram(console, channels, options, clock);
  writeDiagnostic(outcome.diagnostic);
  return outcome.status;
}

std::string enterWorkingFolder(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return "";
  return directoryLine(folder, errno);
}

int runTallidex(int argc, const char* const* argv) {
  const Options options = parseOptions(argc, argv);
  if (const std::optional<ImmediateAnswer> answer = immediateAnswer(options)) {
    try {
      writeToStandardOutput(answer->standardOutput);
    } catch (const RunTimeFailure& failure) {
      writeDiagnostic(runTimeErrorLine(detailsOf(failure)));
      return kExitStopped;
    }
    writeDiagnostic(answer->standardError);
    return answer->status;
  }
  if (options.directory) {
    if (const std::string line = enterWorkingFolder(*options.directory); !line.empty()) {
      writeDiagnostic(line);
      return kExitStopped;
    }
  }
  ChannelTable channels;
  // The dry run leaves the terminal alone: no screen, no keys, no modes.
  std::unique_ptr<Console> console =
      options.dryRun ? std::make_unique<SilentConsole>() : Console::open();
  const ProgramOutcome outcome = runProgram(*console, channels, options, localTimeNow);
  writeDiagnostic(outcome.diagnostic);
  try {
    writeToStandardOutput(outcome.standardOutput);
  } catch (const RunTimeFailure& failure) {
    writeDiagnostic(runTimeErrorLine(detailsOf(failure)));
    return kExitStopped;
  }
  return outcome.status;
}

}  // namespace tallidex
