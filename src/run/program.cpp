#include "run/program.h"

#include <new>

#include "config/configuration.h"
#include "config/setup_dialogue.h"
#include "console/colour_scheme.h"
#include "count/count_history.h"
#include "run/counting_run.h"
#include "textio/run_error.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

constexpr std::string_view kSetupSwitch = "CF";

// Start-up: the colour scheme, the first clear, the switch, the set-up when
// it is asked for or there is no configuration, then the counting run.
[[noreturn]] void startUp(Console& console, ChannelTable& channels, const std::string& commandTail,
                          LocalTime (*clock)()) {
  channels.lockWorkingFolder();  // one run at a time, before anything is read
  TextScreen& screen = console.screen();
  const ColourScheme scheme = chooseColourScheme(console.VIDTYPE());
  screen.clearRegionAndLastRow();

  bool setUp = false;
  if (commandTail == kSetupSwitch) {
    if (channels.FEXIST(kHistoryFileName) != 0) channels.deleteFiles("oldcount.dat");
    setUp = true;
  } else {
    setUp = channels.FEXIST(kConfigurationFileName) == 0;
  }
  if (setUp) runSetup(screen, channels, scheme);
  countingRun(screen, channels, scheme, clock());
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

void discardPendingFiles(void* channels) {
  static_cast<ChannelTable*>(channels)->discardPendingFromSignal();
}

}  // namespace

int runProgram(Console& console, ChannelTable& channels, const std::string& commandTail,
               LocalTime (*clock)()) {
  console.onTerminationSignal(discardPendingFiles, &channels);
  int status = kExitFinished;
  bool failed = false;
  try {
    startUp(console, channels, commandTail, clock);
  } catch (const ProgramEnd& end) {
    status = end.exitStatus();
  } catch (const RunTimeFailure& failure) {
    report(console, failure);
    failed = true;
  } catch (const std::bad_alloc&) {
    report(console, RunTimeFailure(static_cast<std::uint16_t>(RunError::kOutOfTextSpace), 0));
    failed = true;
  } catch (const std::exception&) {
    console.writeReport(internalErrorReport());
    failed = true;
  }
  closeEveryChannel(console, channels);
  if (failed) {
    status = kExitStopped;
    try {
      console.promptForKey();
    } catch (const ProgramEnd&) {
      // Keyboard input that ends during the prompt ends the wait.
    }
  }
  console.restore();
  console.onTerminationSignal(nullptr, nullptr);
  return status;
}

int runTallidex(int argc, const char* const* argv) {
  ChannelTable channels;
  std::unique_ptr<Console> console = Console::open();
  return runProgram(*console, channels, commandTail(argc, argv), localTimeNow);
}

}  // namespace tallidex
