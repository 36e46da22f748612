// SPDX-License-Identifier: MIT
#include "config/setup_dialogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "console/field_input.h"
#include "console/frame_box.h"
#include "console/screen_print_target.h"
#include "textio/print_statement.h"
#include "textio/run_error.h"
#include "textio/slot_table.h"

namespace tallidex {
namespace {

constexpr char kEscape = '\x1B';

// A folder answer ends in a separator: the DOS one, or the one Linux users
// type by habit. Either is stored as typed.
bool endsInSeparator(std::string_view answer) {
  return !answer.empty() && (answer.back() == '\\' || answer.back() == '/');
}

// The distribution notice under the title: one line of exactly 35 characters.
constexpr std::string_view kDistributionNotice = "Freeware - please share it with all";
static_assert(kDistributionNotice.size() == 35);

// The frame on the first screen.
constexpr int kBoxTop = 2;
constexpr int kBoxLeft = 5;
constexpr int kBoxBottom = 10;
constexpr int kBoxRight = 78;

// The lower part of the screen, and the part the questions scroll in.
constexpr int kLowerTop = 12;
constexpr int kQuestionTop = 17;
constexpr int kRegionBottom = 24;
constexpr int kPromptColumn = 3;

constexpr std::int16_t kNameLength = 45;
constexpr std::int16_t kSysopLength = 35;
constexpr std::int16_t kPathLength = 20;
constexpr std::int16_t kFileNameLength = 8;

class SetupDialogue {
 public:
  SetupDialogue(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme)
      : screen_(screen), channels_(channels), scheme_(scheme), out_(screen) {}

  void firstScreen();
  void secondScreen();
  void questions();
  void areaList();
  // The new file goes in place; `goesWithIt`, when there, goes in the same
  // commit: both or neither, and the file to go is kept under a hidden name
  // until the new one is in place.
  void finish(std::string_view goesWithIt) {
    if (goesWithIt.empty() || channels_.FEXIST(goesWithIt) == 0) {
      channels_.commitReplacements({kConfigurationWriteChannel});
      return;
    }
    const int removal = channels_.lowestFreeChannel();
    channels_.openForWriting(goesWithIt, removal, WriteMode::kRemoveWhole);
    channels_.commitReplacements({kConfigurationWriteChannel, removal});
  }

 private:
  void colour(int role) { screen_.setColour(role, scheme_.background); }
  // A text with a line end, and one after which the cursor stays.
  void line(int row, int column, std::string_view text) {
    screen_.moveCursor(row, column);
    PrintStatement(out_).item(text, Separator::kLineEnd);
  }
  void text(int row, int column, std::string_view text) {
    screen_.moveCursor(row, column);
    PrintStatement(out_).item(text, Separator::kNone).end();
  }
  // Keys typed ahead are dropped here.
  void emptyKeyboard() {
    while (!screen_.pollKey().empty()) {
    }
  }
  std::string ask(std::string_view prompt, std::int16_t length) {
    colour(scheme_.normal);
    text(kRegionBottom, kPromptColumn, prompt);
    std::string answer;
    GENIN(screen_, length, answer);
    return answer;
  }
  // The refusal of a path, under the field, in the alert colour.
  void refuse(std::string_view message) {
    screen_.newLine();
    colour(scheme_.alert);
    line(kRegionBottom, kPromptColumn, message);
  }
  // Empty (the current directory), or ending in "\" or "/" and naming a
  // directory.
  // `emptyAgain` drops typed-ahead keys before the question is asked again
  // after a refusal.
  std::string askPath(std::string_view prompt, bool emptyAgain);
  void write(ConfigurationValue value, std::string_view text) { file_->write(value, text); }

  TextScreen& screen_;
  ChannelTable& channels_;
  const ColourScheme& scheme_;
  ScreenPrintTarget out_;
  std::optional<ConfigurationWriter> file_;  // from the second screen on
};

void SetupDialogue::firstScreen() {
  colour(scheme_.highlight);
  screen_.clearRegionAndLastRow();
  LBOX(screen_, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, scheme_.alert, scheme_.background);
  colour(scheme_.normal);
  line(3, 34, " TALLIDEX ");
  colour(scheme_.highlight);
  line(4, 22, kDistributionNotice);
  line(6, 7, " A utility for PCBoard SysOps to keep track of how many files are on");
  line(7, 7, " the system, and total bytes.  Reports any differences from last time");
  line(8, 7, " program was run.  Creates a report bulletin.");
  screen_.setScrollRegion(kLowerTop, kRegionBottom);
  line(12, 9, "This program will write two small data files to the currently");
  line(13, 8, "logged drive.  If you don't want to do this, you can exit now by ");
  screen_.setColour(scheme_.background, scheme_.bright);
  line(15, 27, " HITTING THE ESCAPE KEY. ");
  colour(scheme_.normal);
  colour(scheme_.alert);
  line(17, 27, "Any Other Key To Continue");
  colour(scheme_.normal);

  std::string key;
  while (key.empty()) key = screen_.pollKey();
  if (key == std::string(1, kEscape)) endProgram(kExitFinished);
}

void SetupDialogue::secondScreen() {
  screen_.clearRegion();
  colour(scheme_.highlight);
  line(12, 8, "      This screen allows you to set up a Configuration file ");
  line(13, 8, " You can change these at any time by starting with the CF option.");
  line(14, 8, " To Change at the DOS Prompt, type:   TALLIDEX CF   and hit ENTER");
  channels_.openForWriting(kConfigurationFileName, kConfigurationWriteChannel,
                           WriteMode::kReplaceWhole);
  file_.emplace(channels_, kConfigurationWriteChannel);
  colour(scheme_.normal);
  text(16, 15, " Answer the Questions Or Hit ENTER to set DEFAULTS ");
  colour(scheme_.normal);
  screen_.setScrollRegion(kQuestionTop, kRegionBottom);
}

std::string SetupDialogue::askPath(std::string_view prompt, bool emptyAgain) {
  emptyKeyboard();
  for (;;) {
    std::string answer = ask(prompt, kPathLength);
    if (answer.empty()) return answer;
    if (!endsInSeparator(answer)) {
      refuse("End your PATH with a reverse slash '\\' ");
    } else if (DIREXIST(channels_, std::string_view(answer).substr(0, answer.size() - 1)) != 0) {
      refuse("The requested sub-directory doesn't exist");
    } else {
      return answer;
    }
    if (emptyAgain) emptyKeyboard();
  }
}

void SetupDialogue::questions() {
  // The first question keeps the colour the second screen ended with.
  emptyKeyboard();
  text(kRegionBottom, kPromptColumn, "Enter the name of your BBS ");
  std::string bbsName;
  GENIN(screen_, kNameLength, bbsName);
  write(ConfigurationValue::kBbsName, bbsName);

  emptyKeyboard();
  write(ConfigurationValue::kSysopName, ask("Enter the Sysop's Name ", kSysopLength));
  write(ConfigurationValue::kListPath,
        askPath("Enter the complete PATH to your file lists ", false));
  write(ConfigurationValue::kBulletinPath,
        askPath("Enter the complete PATH to your Bulletin Area ", true));

  emptyKeyboard();
  std::string bulletinName =
      ask("Enter the name of the file you want for this Bulletin ", kFileNameLength);
  write(ConfigurationValue::kBulletinName,
        bulletinName.empty() ? kDefaultBulletinName : bulletinName);
}

void SetupDialogue::areaList() {
  screen_.setScrollRegion(kLowerTop, kRegionBottom);
  screen_.clearRegion();
  emptyKeyboard();
  colour(scheme_.bright);
  line(14, 16, "Enter the Filename you use for each Directory");
  line(15, 20, "Hit *** ENTER *** instead of a filename to END Input");
  screen_.setScrollRegion(kQuestionTop, kRegionBottom);

  // Area questions follow one another without dropping typed-ahead keys.
  for (std::int16_t slot = 1; slot <= kMaxAreas; ++slot) {
    colour(scheme_.normal);
    screen_.moveCursor(kRegionBottom, kPromptColumn);
    PrintStatement(out_)
        .item("Enter the filename for Directory No.", Separator::kNone)
        .item(std::int64_t{slot}, Separator::kNone)
        .end();
    std::string name;
    GENIN(screen_, kFileNameLength, name);
    if (name.empty()) {
      for (int unused = slot; unused <= kMaxAreas; ++unused) {
        write(ConfigurationValue::kAreaFile, kUnusedSlot);
      }
      file_->writeAreaEnd(slot);
      return;
    }
    write(ConfigurationValue::kAreaFile, name);
  }
  file_->writeAreaEnd(kMaxAreas + 1);
}

}  // namespace

std::int16_t DIREXIST(ChannelTable& channels, std::string_view path) {
  if (path.empty()) return -1;
  return channels.directoryExists(path) ? 0 : -1;
}

void runSetup(TextScreen& screen, ChannelTable& channels, const ColourScheme& scheme,
              std::string_view goesWithIt) {
  SetupDialogue dialogue(screen, channels, scheme);
  dialogue.firstScreen();
  dialogue.secondScreen();
  dialogue.questions();
  dialogue.areaList();
  dialogue.finish(goesWithIt);
}

}  // namespace tallidex
