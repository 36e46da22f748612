// SPDX-License-Identifier: MIT
#include "config/setup_dialogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "console/colour_scheme.h"
#include "console/fake_console_device.h"
#include "console/text_screen.h"
#include "textio/run_error.h"
#include "textio/scratch_folder.h"
#include "textio/slot_table.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

// Runs the whole set-up against a scripted keyboard, then looks at the screen cells, the folder
// and the configuration left behind. A Session joins keyboard, screen, channels and colours, and
// its run() turns the two ways out, a return or a ProgramEnd, into one number. Keys come in
// batches, and a new batch arrives only once the buffer has been found empty, so the division into
// batches decides which keys the dialogue drops as typed ahead. A test that wants to see a
// question on the screen lets the input end there. The ScratchFolder is made before the Session
// runs, because the set-up works on files in the current directory.
constexpr char kEscape = '\x1B';
// Fills the places of an input field that waits for its answer. After Enter the unused places are
// blanks, as the tests of answered fields expect.
constexpr std::uint8_t kSquare = 254;
// The field colours stay set after an answer, so rows that scroll in or are cleared before the
// next colour change take them too.
constexpr std::uint8_t kFieldForeground = 11;
constexpr std::uint8_t kFieldBackground = 1;
constexpr std::uint8_t kUpArrowScanCode = 72;

constexpr std::string_view kNoticeBytes =
    "Configuration File for TALLIDEX v 1.00 - July 1990\r\n"
    "      ******** DO NOT ALTER THIS FILE ********\r\n"
    "To make changes - run TALLIDEX with the CF switch.\r\n"
    " \r\n";
// Not in the layout of a real configuration: it only has to differ from anything the set-up
// writes.
constexpr std::string_view kOldConfiguration = "an older configuration\r\n";

// Spelled out in full, closing blank included, because the length also gives the column of the
// field: 3 plus the size of the prompt.
constexpr std::string_view kBbsPrompt = "Enter the name of your BBS ";
constexpr std::string_view kSysopPrompt = "Enter the Sysop's Name ";
constexpr std::string_view kListPathPrompt = "Enter the complete PATH to your file lists ";
constexpr std::string_view kNoBackslash = "End your PATH with a reverse slash '\\' ";
constexpr std::string_view kNoDirectory = "The requested sub-directory doesn't exist";
constexpr std::string_view kAreaPrompt = "Enter the filename for Directory No.";

struct Session {
  explicit Session(int displayCode = kColourDisplay) : scheme(chooseColourScheme(displayCode)) {}

  // The exit status when the set-up ends the program; -1 when it returns.
  // Channels are closed afterwards as the run's closing steps close them.
  int run(std::vector<std::string> batches, std::string_view goesWithIt = {}) {
    keyboard.typeBatches(std::move(batches));
    try {
      runSetup(screen, channels, scheme, goesWithIt);
    } catch (const ProgramEnd& end) {
      // Done before the test looks at the folder, so the folder checks also cover what closing an
      // unfinished file leaves behind.
      channels.closeAllChannels();
      return end.exitStatus();
    }
    return -1;
  }

  std::string text(int row, int column, int length) const {
    std::string result;
    // The cell codes are cast to char so that frame characters such as 0xC9 compare equal to the
    // bytes in the expected strings.
    for (int c = column; c < column + length; ++c) result += char(screen.cell(row, c).code);
    return result;
  }
  // `want` from (row, column) in foreground on background.
  void expectText(int row, int column, std::string_view want, int foreground,
                  int background) const {
    SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
    EXPECT_EQ(text(row, column, static_cast<int>(want.size())), want);
    for (int c = column; c < column + static_cast<int>(want.size()); ++c) {
      const Cell& cell = screen.cell(row, c);
      EXPECT_EQ(cell.foreground, foreground) << "column " << c;
      // Only the low three bits of a background count: a colour of 15 used as background is
      // expected as 7. The Escape hint needs this, as it uses the bright colour for its
      // background.
      EXPECT_EQ(cell.background, background & 7) << "column " << c;
    }
  }
  void expectBlankRow(int row, int foreground, int background) const {
    expectText(row, 1, std::string(kScreenColumns, ' '), foreground, background);
  }

  FakeConsoleDevice keyboard;  // each batch typed when the buffer is found empty
  // Built on the keyboard above. Members are initialised in the order they are declared, so the
  // keyboard has to stay first.
  TextScreen screen{keyboard};
  ChannelTable channels;
  ColourScheme scheme;
};

// The file a set-up writes for these five answers and area names.
std::string configurationBytes(std::initializer_list<std::string_view> answers,
                               const std::vector<std::string>& areas) {
  // Put together by hand and without ConfigurationWriter, so that a fault in the writer cannot
  // also hide in the expected bytes.
  std::string bytes(kNoticeBytes);
  for (std::string_view text : answers) bytes += "\"" + std::string(text) + "\"\r\n";
  for (const std::string& area : areas) bytes += "\"" + area + "\"\r\n";
  // Begins at the slot after the last name: with three names the filler goes into slots 4 to 40,
  // and the last line says 4.
  for (int slot = static_cast<int>(areas.size()) + 1; slot <= kMaxAreas; ++slot) {
    bytes += "\"\xFA\xFA\xFA\"\r\n";
  }
  bytes += " " + std::to_string(areas.size() + 1) + " \r\n";
  return bytes;
}

// Keys up to the area list: any key, then Enter for the five questions.
std::vector<std::string> defaultsThen(std::vector<std::string> areaBatches) {
  // Each Enter is a batch of its own. In one batch with the "x" they would count as typed ahead
  // and be dropped before the first question.
  std::vector<std::string> batches = {"x", "\r", "\r", "\r", "\r", "\r"};
  batches.insert(batches.end(), areaBatches.begin(), areaBatches.end());
  return batches;
}

TEST(DIREXIST, FindsDirectoriesCaseBlindAndRefusesOrdinaryFiles) {
  struct Case {
    std::string_view path;
    int want;
  };
  // Both separators work within a path and case does not matter. The last four of the refused
  // paths show that a missing part anywhere in the path, or an ordinary file at its end, is not a
  // directory.
  constexpr Case kCases[] = {
      {"", -1},
      {"lists", 0},
      {"LISTS", 0},
      {"Lists", 0},
      {"bbs\\gen", 0},
      {"BBS/GEN", 0},
      {"C:\\", 0},
      {"linked", 0},
      {"note.txt", -1},
      {"NOTE.TXT", -1},
      {"lists\\dir1", -1},
      {"missing", -1},
      {"bbs\\missing", -1},
      {"missing\\gen", -1},
  };
  ScratchFolder folder;
  folder.makeFolder("lists");
  folder.makeFolder("bbs/gen");
  folder.write("note.txt", "x");
  folder.write("lists/DIR1", "a list, not a folder");
  // The target is relative to the folder that holds the link, so it leads to bbs/gen beside it. A
  // link to a directory counts as one.
  std::filesystem::create_directory_symlink("bbs/gen", folder.path() / "linked");
  ChannelTable channels;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DIREXIST(channels, c.path), c.want);
  }
}

struct Shown {
  int row;
  int column;
  std::string_view text;
  // A pointer to a member and not a colour number, so that one table serves both the colour and
  // the monochrome scheme.
  std::int16_t ColourScheme::*foreground;
};

TEST(SetupDialogue, FirstScreenInEitherScheme) {
  constexpr Shown kShown[] = {
      {3, 34, " TALLIDEX ", &ColourScheme::normal},
      {6, 7, " A utility for PCBoard SysOps to keep track of how many files are on",
       &ColourScheme::highlight},
      {7, 7, " the system, and total bytes.  Reports any differences from last time",
       &ColourScheme::highlight},
      {8, 7, " program was run.  Creates a report bulletin.", &ColourScheme::highlight},
      {12, 9, "This program will write two small data files to the currently",
       &ColourScheme::highlight},
      {13, 8, "logged drive.  If you don't want to do this, you can exit now by ",
       &ColourScheme::highlight},
      {17, 27, "Any Other Key To Continue", &ColourScheme::alert},
  };
  for (const int display : {kColourDisplay, kMonochromeDisplay}) {
    SCOPED_TRACE(display);
    ScratchFolder folder;
    Session session(display);
    const ColourScheme& s = session.scheme;
    EXPECT_EQ(session.run({}), kExitStopped);  // input ends while the key is awaited

    for (const Shown& shown : kShown) {
      session.expectText(shown.row, shown.column, shown.text, s.*shown.foreground, s.background);
    }
    // The colours are swapped here: the scheme's background is the text colour and its bright
    // colour lies behind it.
    session.expectText(15, 27, " HITTING THE ESCAPE KEY. ", s.background, s.bright);
    // The notice: 35 characters from column 22, blanks either side.
    const std::string notice = session.text(4, 21, 37);
    // The string starts at column 21, so column 22 is index 1 and the last of the 35 characters,
    // in column 56, is index 35. Index 0 and index 36 must be blank.
    EXPECT_EQ(notice.find_first_not_of(' '), 1u) << notice;
    EXPECT_EQ(notice.find_last_not_of(' '), 35u) << notice;
    // The expected text is read from the screen itself, so this line checks the colours alone.
    session.expectText(4, 22, session.text(4, 22, 35), s.highlight, s.background);

    // The frame, in the alert colour.
    session.expectText(2, 5, "\xC9" + std::string(72, '\xCD') + "\xBB", s.alert, s.background);
    // The frame runs from column 5 to column 78, which is 74 columns: two corners and 72
    // characters between them.
    session.expectText(10, 5, "\xC8" + std::string(72, '\xCD') + "\xBC", s.alert, s.background);
    for (int row = 3; row <= 9; ++row) {
      session.expectText(row, 5, "\xBA", s.alert, s.background);
      session.expectText(row, 78, "\xBA", s.alert, s.background);
    }
    // Everything else was blanked in the highlight colour, row 25 included.
    for (const int row : {1, 11, 14, 16, 18, 24, 25})
      session.expectBlankRow(row, s.highlight, s.background);
    // Row 5 lies inside the frame, between the notice and the explanation; columns 6 to 77 are the
    // 72 between the sides.
    session.expectText(5, 6, std::string(72, ' '), s.highlight, s.background);

    // The first screen sets this region before it waits, so it is still in force when the input
    // ends.
    EXPECT_EQ(session.screen.regionTop(), 12);
    EXPECT_EQ(session.screen.regionBottom(), 24);
    EXPECT_EQ(session.screen.foreground(), s.normal);
    // The configuration is first opened by the second screen, so nothing may have been created
    // yet.
    EXPECT_TRUE(folder.names().empty());
  }
}

TEST(SetupDialogue, EscapeOnTheFirstScreenEndsAndWritesNothing) {
  // With and without an older file: Escape must neither create a configuration nor touch one that
  // is there.
  for (const bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile);
    ScratchFolder folder;
    if (oldFile) folder.write(kConfigurationFileName, std::string(kOldConfiguration));
    Session session;
    EXPECT_EQ(session.run({std::string(1, kEscape)}), kExitFinished);
    if (oldFile) {
      EXPECT_EQ(folder.names(), std::vector<std::string>{kConfigurationFileName});
      EXPECT_EQ(folder.read(kConfigurationFileName), kOldConfiguration);
    } else {
      EXPECT_TRUE(folder.names().empty());
    }
    // The program ends without clearing the screen, so the first screen is still there.
    session.expectText(17, 27, "Any Other Key To Continue", session.scheme.alert,
                       session.scheme.background);
  }
}

TEST(SetupDialogue, SecondScreenAndTheFirstQuestion) {
  ScratchFolder folder;
  Session session;
  const ColourScheme& s = session.scheme;
  // An extended key goes on as well; the pause lets the first question show.
  session.keyboard.typeExtended(kUpArrowScanCode);
  // The arrow key is taken by the first screen. The empty batch then answers the emptying of the
  // keyboard before question 1; without it the input would end there, before the prompt is drawn.
  EXPECT_EQ(session.run({""}), kExitStopped);

  session.expectText(12, 8, "      This screen allows you to set up a Configuration file ",
                     s.highlight, s.background);
  session.expectText(13, 8, " You can change these at any time by starting with the CF option.",
                     s.highlight, s.background);
  session.expectText(14, 8, " To Change at the DOS Prompt, type:   TALLIDEX CF   and hit ENTER",
                     s.highlight, s.background);
  session.expectText(16, 15, " Answer the Questions Or Hit ENTER to set DEFAULTS ", s.normal,
                     s.background);
  // The lower screen was cleared in the normal colour; the frame stays.
  session.expectText(12, 1, "       ", s.normal, s.background);
  session.expectBlankRow(15, s.normal, s.background);
  session.expectText(2, 5, "\xC9\xCD", s.alert, s.background);
  session.expectText(3, 34, " TALLIDEX ", s.normal, s.background);

  session.expectText(24, 3, kBbsPrompt, s.normal, s.background);
  const int field = 3 + static_cast<int>(kBbsPrompt.size());
  // The prompt is 27 characters long, so the field starts at column 30 and its 45 places end at
  // column 74, within the row.
  EXPECT_EQ(field + 45 - 1, 74);
  session.expectText(24, field, std::string(45, char(kSquare)), kFieldForeground, kFieldBackground);
  EXPECT_EQ(session.screen.cell(24, field + 45).code, ' ');
  EXPECT_EQ(session.screen.regionTop(), 17);
  // The question is asked on the last row of the region and the cursor waits on the first place of
  // the field.
  EXPECT_EQ(session.screen.rawRow(), 24);
  EXPECT_EQ(session.screen.rawColumn(), field);
}

TEST(SetupDialogue, RefusedPathsScrollUpTheQuestionRows) {
  ScratchFolder folder;
  Session session;
  const ColourScheme& s = session.scheme;
  // Two Enters pass the BBS and SysOp questions, the next two answers are refused for different
  // reasons, and the input ends while the path is asked a third time.
  EXPECT_EQ(session.run({"x", "\r", "\r", "lists\r", "nolists\\\r"}), kExitStopped);

  const int field = 3 + static_cast<int>(kListPathPrompt.size());
  EXPECT_EQ(field + 20 - 1, 65);
  session.expectText(16, 15, " Answer the Questions Or Hit ENTER to set DEFAULTS ", s.normal,
                     s.background);
  // An accepted answer moves the rows up by one, a refused one by three: the question, a blank row
  // and the message. The SysOp's question has moved 1 + 3 + 3 rows and stands at 24 - 7 = 17; the
  // BBS question has left the region, whose top is row 17.
  session.expectText(17, 3, kSysopPrompt, s.normal, s.background);
  session.expectText(18, 3, kListPathPrompt, s.normal, s.background);
  session.expectText(18, field, "lists" + std::string(15, ' '), kFieldForeground, kFieldBackground);
  // The message starts with a new line while the field colours are still set, so this row has them
  // and not the alert colour.
  session.expectBlankRow(19, kFieldForeground, kFieldBackground);
  session.expectText(20, 3, kNoBackslash, s.alert, s.background);
  session.expectText(21, 3, kListPathPrompt, s.normal, s.background);
  session.expectText(21, field, "nolists\\" + std::string(12, ' '), kFieldForeground,
                     kFieldBackground);
  session.expectBlankRow(22, kFieldForeground, kFieldBackground);
  session.expectText(23, 3, kNoDirectory, s.alert, s.background);
  session.expectText(24, 3, kListPathPrompt, s.normal, s.background);
  session.expectText(24, field, std::string(20, char(kSquare)), kFieldForeground, kFieldBackground);
}

TEST(SetupDialogue, CompleteSetUpReplacesTheOldFile) {
  ScratchFolder folder;
  folder.write(kConfigurationFileName, std::string(kOldConfiguration));
  folder.makeFolder("lists");
  folder.makeFolder("bbs/gen");
  Session session;
  // One batch for each answer, because the keyboard is emptied before most of these questions and
  // would otherwise lose the next one.
  const std::vector<std::string> keys = {
      "x",
      "The \"Dusty\" Attic\r",  // the field refuses both quotes
      "Ann Example\r",
      "lists\r",      // no reverse slash
      "nolists\\\r",  // no such directory
      "LISTS\\\r",
      "BBS\\GEN\\\r",
      "\r",  // no bulletin name
      "dir1\r",
      "DIR2\r",
      "Up\r",
      "\r",
  };
  EXPECT_EQ(session.run(keys), -1);

  // The exact list of names also shows that no working file under another name is left after the
  // commit.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{kConfigurationFileName, "bbs", "lists"}));
  EXPECT_EQ(
      folder.read(kConfigurationFileName),
      configurationBytes({"The Dusty Attic", "Ann Example", "LISTS\\", "BBS\\GEN\\", "FILEBULL"},
                         {"dir1", "DIR2", "Up"}));
  // One tone for each of the two double quotes typed into the BBS name; the two refused paths add
  // none.
  EXPECT_EQ(session.keyboard.tones().size(), 2u);
  // Every batch was asked for, so the set-up took as many answers as the list holds and did not
  // end early.
  EXPECT_EQ(session.keyboard.keysLeft(), 0u);

  // Read through the same table that wrote the file: the commit must have closed the write channel
  // and put the new file in place.
  const Configuration config = readConfiguration(session.channels);
  EXPECT_EQ(config.bbsName, "The Dusty Attic");
  EXPECT_EQ(config.listPath, "LISTS\\");
  EXPECT_EQ(config.bulletinPath, "BBS\\GEN\\");
  EXPECT_EQ(config.bulletinName, "FILEBULL");
  EXPECT_EQ(config.areaFiles[3], "Up");
  // Three names were given, so slot 4 is the first with the filler, and areaEnd is the same
  // number.
  EXPECT_EQ(config.areaFiles[4], kUnusedSlot);
  EXPECT_EQ(config.areaEnd, 4);

  // The counting run takes over in these regions and colours.
  EXPECT_EQ(session.screen.regionTop(), 17);
  // The last field, left with a bare Enter, set these colours, and nothing after it changes them.
  EXPECT_EQ(session.screen.foreground(), kFieldForeground);
  EXPECT_EQ(session.screen.background(), kFieldBackground);
}

TEST(SetupDialogue, InputEndingAnywhereKeepsTheOldFile) {
  const std::vector<std::string> keys = {"x",  "BBS\r",  "Sysop\r", "lists\\\r", "\r",
                                         "\r", "dir1\r", "dir2\r",  "\r"};
  // `typed` stays below the number of batches: all nine would finish the set-up, while eight lack
  // just the Enter that ends the area list. With 0 the input ends on the first screen.
  for (std::size_t typed = 0; typed < keys.size(); ++typed) {
    SCOPED_TRACE(typed);
    ScratchFolder folder;
    folder.write(kConfigurationFileName, std::string(kOldConfiguration));
    folder.makeFolder("lists");
    Session session;
    folder.write("OLDCOUNT.DAT", "history\r\n");
    // The inner braces build a vector from two iterators, that is, the first `typed` batches.
    EXPECT_EQ(session.run({keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(typed)},
                          "OLDCOUNT.DAT"),
              kExitStopped);
    // Both old files must be there under their own names, with nothing beside them, wherever the
    // input ended. Neither is replaced or removed before the commit at the very end.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"OLDCOUNT.DAT", kConfigurationFileName, "lists"}));
    EXPECT_EQ(folder.read("OLDCOUNT.DAT"), "history\r\n");
    EXPECT_EQ(folder.read(kConfigurationFileName), kOldConfiguration);
  }
}

TEST(SetupDialogue, TheFileThatGoesWithItGoesAsTheNewFileGoesInPlace) {
  ScratchFolder folder;
  folder.write(kConfigurationFileName, std::string(kOldConfiguration));
  // The file needs some content: one that is missing or empty is not taken into the commit.
  folder.write("OLDCOUNT.DAT", "history\r\n");
  Session session;
  EXPECT_EQ(session.run(defaultsThen({"dir1\r", "\r"}), "OLDCOUNT.DAT"), -1);
  // Checked together with the new bytes below, this shows both halves of the commit: one file
  // gone, the other replaced.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{kConfigurationFileName}));
  EXPECT_EQ(folder.read(kConfigurationFileName),
            configurationBytes({"", "", "", "", "FILEBULL"}, {"dir1"}));
}

TEST(SetupDialogue, AnOrdinaryFileAnsweredAsAFolderIsRefused) {
  ScratchFolder folder;
  folder.write("lists/DIR1", "a list file\r\n");
  Session session;
  // The final separator is cut off before the lookup, so the path looked for is lists\dir1. That
  // finds the file DIR1 whatever the case, and a file is no directory.
  EXPECT_EQ(session.run({"x", "\r", "\r", "lists\\dir1\\\r"}), kExitStopped);
  const ColourScheme& s = session.scheme;
  // After a single refusal the message stands on row 23 and the same question is back on row 24.
  session.expectText(23, 3, kNoDirectory, s.alert, s.background);
  session.expectText(24, 3, kListPathPrompt, s.normal, s.background);
}

TEST(SetupDialogue, AFolderAnswerMayEndInEitherSeparatorAndIsStoredAsTyped) {
  struct Case {
    std::string_view answer;
    std::string_view refusal;  // empty when the answer is accepted
  };
  // The ending is tested first, so "lists/." is refused for its last character although it names a
  // directory. Then one separator is cut off: "C:/" is looked up as "C:", while "/" becomes empty,
  // which DIREXIST answers with -1.
  constexpr Case kCases[] = {
      {"lists\\", ""},
      {"lists/", ""},
      {"LISTS/", ""},
      {"bbs\\gen/", ""},
      {"bbs/gen\\", ""},
      {"C:/", ""},
      {"lists", kNoBackslash},
      {"lists/.", kNoBackslash},
      {"nolists/", kNoDirectory},
      {"lists/dir1/", kNoDirectory},  // an ordinary file, not a folder
      {"/", kNoDirectory},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    ScratchFolder folder;
    folder.makeFolder("bbs/gen");
    folder.write("lists/DIR1", "a list file\r\n");
    Session session;
    const std::string typed = std::string(c.answer) + "\r";
    if (c.refusal.empty()) {
      // After the path come three Enters: no bulletin path, the default bulletin name, and an end
      // to the area list at its first slot.
      EXPECT_EQ(session.run({"x", "\r", "\r", typed, "\r", "\r", "\r"}), -1);
      const Configuration config = readConfiguration(session.channels);
      // The answer is kept whole, with its own separator and case; only the lookup used the
      // shortened form.
      EXPECT_EQ(config.listPath, c.answer);
      EXPECT_EQ(config.areaEnd, 1);
    } else {
      EXPECT_EQ(session.run({"x", "\r", "\r", typed}), kExitStopped);
      const ColourScheme& s = session.scheme;
      session.expectText(23, 3, c.refusal, s.alert, s.background);
      session.expectText(24, 3, kListPathPrompt, s.normal, s.background);
    }
  }
}

TEST(SetupDialogue, EnterAtTheFirstAreaGivesFortyFillers) {
  ScratchFolder folder;
  Session session;
  const ColourScheme& s = session.scheme;
  // A single Enter at slot 1 makes the set-up write all forty fillers itself and then 1 as the
  // area count.
  EXPECT_EQ(session.run(defaultsThen({"\r"})), -1);
  EXPECT_EQ(folder.read(kConfigurationFileName),
            configurationBytes({"", "", "", "", "FILEBULL"}, {}));

  // The area list's screen: cleared in the field colours still set, then
  // its two lines in the bright colour.
  session.expectBlankRow(12, kFieldForeground, kFieldBackground);
  session.expectText(14, 16, "Enter the Filename you use for each Directory", s.bright,
                     s.background);
  session.expectText(15, 20, "Hit *** ENTER *** instead of a filename to END Input", s.bright,
                     s.background);
  session.expectText(23, 3, std::string(kAreaPrompt) + " 1 ", s.normal, s.background);
  // The prompt takes 36 columns from column 3 and the number with its blanks three more, so the
  // field starts at column 42. A number of two digits moves it to 43.
  session.expectText(23, 42, std::string(8, ' '), kFieldForeground, kFieldBackground);
  session.expectBlankRow(24, kFieldForeground, kFieldBackground);
}

// Typed ahead in one go: the area questions drop no keys between them.
TEST(SetupDialogue, FortyAreasGiveAreaEnd41) {
  ScratchFolder folder;
  Session session;
  std::vector<std::string> areas;
  std::string typed;
  for (int slot = 1; slot <= kMaxAreas; ++slot) {
    areas.push_back("AREA" + std::to_string(slot));
    // All names go into one batch. If the keyboard were emptied between two areas, the rest of the
    // names would be lost and the input would run out.
    typed += areas.back() + "\r";
  }
  // No Enter on an empty field follows the fortieth name: the list ends by itself once its last
  // slot is filled.
  EXPECT_EQ(session.run(defaultsThen({typed})), -1);
  const std::string bytes = folder.read(kConfigurationFileName);
  EXPECT_EQ(bytes, configurationBytes({"", "", "", "", "FILEBULL"}, areas));
  EXPECT_EQ(bytes.find('\xFA'), std::string::npos);

  // The fortieth Enter has moved the rows up once more, so the last question stands on row 23 and
  // the one before it on row 22.
  session.expectText(22, 3, std::string(kAreaPrompt) + " 39 ", session.scheme.normal,
                     session.scheme.background);
  session.expectText(22, 43, "AREA39  ", kFieldForeground, kFieldBackground);
  session.expectText(23, 3, std::string(kAreaPrompt) + " 40 ", session.scheme.normal,
                     session.scheme.background);
  session.expectText(23, 43, "AREA40  ", kFieldForeground, kFieldBackground);
}

// Keys typed ahead are lost where the buffer is emptied: before each of the
// five questions, before question 4 is asked again, and before the area
// list; they are kept when question 3 is asked again and between areas.
TEST(SetupDialogue, TypedAheadKeysAreLostWhereTheBufferIsEmptied) {
  ScratchFolder folder;
  folder.makeFolder("lists");
  // Both folders exist, so "GEN\" would be accepted if it were still in the buffer. The empty
  // fourth answer in the file can only come from its being dropped.
  folder.makeFolder("gen");
  Session session;
  const std::vector<std::string> keys = {
      "xLost\r",           // any key; the rest is lost before question 1
      "One\rTwo\r",        // question 1; "Two" is lost before question 2
      "Sys\r",             // question 2
      "lists\rLISTS\\\r",  // question 3 refused, then answered from the keys ahead
      "gen\rGEN\\\r",      // question 4 refused; "GEN\" is lost before it is asked again
      "\r",                // question 4 again: empty
      "BULL\rLOST\r",      // question 5; "LOST" is lost before the area list
      "A\rB\r\r",          // the areas
  };
  EXPECT_EQ(session.run(keys), -1);
  // Had "Two" or "LOST" been kept, it would stand here as the SysOp's name or as the first area.
  EXPECT_EQ(folder.read(kConfigurationFileName),
            configurationBytes({"One", "Sys", "LISTS\\", "", "BULL"}, {"A", "B"}));
}

}  // namespace
}  // namespace tallidex
