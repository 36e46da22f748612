// SPDX-License-Identifier: MIT
// Whole runs with the graphics bulletin: where it is written and how it
// meets the plain bulletin, the name it cannot have, the files it must never
// replace, and the three new files going in place together or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console/fake_console_device.h"
#include "run/program.h"
#include "run/test_bbs.h"
#include "textio/fault_host_files.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

// Runs the whole program on small BBS folders and compares the files before and after. writeBbs
// lays out the folder, run() drives runProgram with a fake console, and everything() takes the
// snapshot for tests where nothing may change. The runs are given no folder: they work in the
// current one, which the newest ScratchFolder provides. The clock is fixed so that two runs over
// the same files can be compared byte for byte.
LocalTime fixedClock() { return LocalTime{1994, 3, 1, 22, 30, 0, 0}; }

// Forty equal slots make a complete history. A finished run shows as a change from these bytes, a
// stopped one as the same bytes.
const std::string kOldHistory = [] {
  std::string text;
  for (int slot = 1; slot <= 40; ++slot) text += test_bbs::historyLine(1, 100);
  return text;
}();
// The old texts differ from what a run writes, so finding one afterwards shows that the file was
// not replaced.
constexpr std::string_view kOldBulletin = "old bulletin\r\n";
constexpr std::string_view kOldGraphics = "\x1B[0;93;44mold graphics bulletin\x1B[0m\r\n";

// Takes out the colour sequences, with or without parameters, and the erase to the line end in its
// bare form only. For example, ESC "[0;1;33;44m" 0xCD ESC "[K" leaves the single byte 0xCD.
std::string withoutSgr(const std::string& bytes) {
  static const std::regex kSgr("\x1B\\[([0-9;]*m|K)");
  return std::regex_replace(bytes, kSgr, "");
}

// Each test gets a fresh folder and console. Tests that loop over cases make further folders of
// their own, so that no case sees the files of the one before.
class GraphicsRunTest : public ::testing::Test {
 protected:
  // A BBS of two areas whose bulletin `bulletinName` lies in `bulletinPath`.
  static void writeBbs(const ScratchFolder& where, const std::string& bulletinPath,
                       const std::string& bulletinName,
                       const std::vector<std::string>& areas = {"GAMES", "UTILS"}) {
    test_bbs::Setup setup;
    setup.listPath = "LISTS\\";
    setup.bulletinPath = bulletinPath;
    setup.bulletinName = bulletinName;
    // `areas` changes the configuration only. The lists GAMES and UTILS are written whatever it
    // holds, so a test that names another area must write that list itself.
    setup.areas = areas;
    where.write("TALLIDX.CFG", test_bbs::configurationFile(setup));
    where.write("OLDCOUNT.DAT", kOldHistory);
    where.write("LISTS/GAMES", test_bbs::kGamesList);
    where.write("LISTS/UTILS", test_bbs::kUtilsList);
    where.makeFolder("BULL");
  }
  // Every file under the folder with its bytes, hidden ones included.
  static std::map<std::string, std::string> everything(const ScratchFolder& where) {
    std::map<std::string, std::string> files;
    // Only these folders are looked into. Their names turn up in the listing of "." as well and
    // are left out below, because they cannot be read as files; a test that adds another folder
    // must add it here before it uses this snapshot.
    for (const char* sub : {".", "LISTS", "BULL"}) {
      for (const std::string& name : where.names(sub)) {
        const std::string path = std::string(sub) + "/" + name;
        if (name != "LISTS" && name != "BULL") files[path] = where.read(path);
      }
    }
    return files;
  }
  ProgramOutcome run(HostFiles& host, bool graphics, bool dryRun = false) {
    // The table lives for one run only, so its channels are gone before the caller looks at the
    // files.
    ChannelTable channels(host);
    // A run that asks for a key it should not need meets the end of input instead of waiting.
    console.device().setInputEndsWhenEmpty(true);
    Options options;
    options.graphics = graphics;
    options.dryRun = dryRun;
    return runProgram(console, channels, options, fixedClock);
  }
  ProgramOutcome run(bool graphics, bool dryRun = false) {
    return run(realHostFiles(), graphics, dryRun);
  }

  ScratchFolder folder;
  FakeConsole console;
};

TEST_F(GraphicsRunTest, IsWrittenBesideTheBulletinWithTheSameLines) {
  struct Case {
    const char* path;
    const char* name;
    const char* plainFile;
    const char* graphicsFile;
  };
  // The G goes after the base name and before the extension, in upper case like the rest:
  // "news.txt" gives NEWSG.TXT. FILEBUL, with 7 characters, is the longest base that still has
  // room, giving the 8 of FILEBULG.
  constexpr Case kCases[] = {
      {"BULL\\", "BLT", "BULL/BLT", "BULL/BLTG"},
      {"", "news.txt", "NEWS.TXT", "NEWSG.TXT"},
      {"BULL\\", "FILEBUL", "BULL/FILEBUL", "BULL/FILEBULG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.graphicsFile);
    std::string plainWithout;
    {
      // The run without the option has a folder of its own, gone at the end of this block. Both
      // runs then start from the same lists and history, and only the option differs.
      ScratchFolder without;
      writeBbs(without, c.path, c.name);
      ASSERT_EQ(run(false).status, 0);
      plainWithout = without.read(c.plainFile);
    }
    ScratchFolder here;
    writeBbs(here, c.path, c.name);
    // An older graphics bulletin is already there, so the run has to replace a file and not just
    // create one.
    here.write(c.graphicsFile, std::string(kOldGraphics));
    const ProgramOutcome outcome = run(true);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.diagnostic, "");
    // The plain bulletin is what it is without the option.
    EXPECT_EQ(here.read(c.plainFile), plainWithout);
    const std::string graphics = here.read(c.graphicsFile);
    EXPECT_EQ(withoutSgr(graphics), plainWithout);
    EXPECT_TRUE(graphics.starts_with("\r\n\x1B[0;1;33;44m\xCD")) << graphics.substr(0, 20);
    // The changed history shows that the run was carried through to its end.
    EXPECT_NE(here.read("OLDCOUNT.DAT"), kOldHistory);
  }
}

TEST_F(GraphicsRunTest, WithoutTheOptionNoGraphicsFileIsWrittenOrTouched) {
  writeBbs(folder, "BULL\\", "BLT");
  ASSERT_EQ(run(false).status, 0);
  // The exact list also rules out a leftover working file beside the bulletin.
  EXPECT_EQ(folder.names("BULL"), std::vector<std::string>{"BLT"});
  folder.write("BULL/BLTG", std::string(kOldGraphics));
  ASSERT_EQ(run(false).status, 0);
  EXPECT_EQ(folder.read("BULL/BLTG"), kOldGraphics);
}

TEST_F(GraphicsRunTest, ALinkedGraphicsBulletinIsReplacedWhereTheLinkLeadsAndKeepsItsMode) {
  writeBbs(folder, "BULL\\", "BLT");
  folder.write("DISPLAY/BLTG.ANS", std::string(kOldGraphics));
  ASSERT_EQ(::chmod("DISPLAY/BLTG.ANS", 0640), 0);
  // The link's target is read from the folder the link lies in, BULL, so it needs the "../"
  // although the test's other paths start at the scratch folder.
  ASSERT_EQ(::symlink("../DISPLAY/BLTG.ANS", "BULL/BLTG"), 0);
  ASSERT_EQ(run(true).status, 0);
  struct stat link {};
  // lstat looks at the link itself, stat further down at the file it leads to. Had the new file
  // been renamed over the link, BLTG would be a regular file here.
  ASSERT_EQ(::lstat("BULL/BLTG", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  struct stat target {};
  ASSERT_EQ(::stat("DISPLAY/BLTG.ANS", &target), 0);
  // The mask drops the file type and leaves the permission bits, which must be those set by chmod
  // above.
  EXPECT_EQ(target.st_mode & 07777, 0640u);
  EXPECT_EQ(withoutSgr(folder.read("DISPLAY/BLTG.ANS")), folder.read("BULL/BLT"));
  // The new bytes must leave nothing else behind in the folder the link leads to.
  EXPECT_EQ(folder.names("DISPLAY"), std::vector<std::string>{"BLTG.ANS"});
}

TEST_F(GraphicsRunTest, ABaseNameWithoutRoomForTheGIsRefusedBeforeListsOrHistoryAreRead) {
  struct Case {
    const char* name;
    bool dryRun;
  };
  // FILEBULL fills all 8 places, and an extension does not help, since the G belongs to the base
  // name. A dry run is refused in the same way, and the message shows the name as configured,
  // "downloads" in lower case.
  constexpr Case kCases[] = {
      {"FILEBULL", false},
      {"FILEBULL", true},
      {"FILEBULL.TXT", false},
      {"downloads", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.dryRun ? " (dry run)" : ""));
    ScratchFolder here;
    writeBbs(here, "BULL\\", c.name);
    // Neither would survive being read: no lists, and a history that ends
    // where numbers must follow.
    std::filesystem::remove(here.path() / "LISTS" / "GAMES");
    std::filesystem::remove(here.path() / "LISTS" / "UTILS");
    here.write("OLDCOUNT.DAT", "1,");
    here.write("BULL/FILEBULL", std::string(kOldBulletin));
    const auto before = everything(here);
    // A new console for each case, so that report() holds the output of this run alone.
    FakeConsole quiet;
    ChannelTable channels;
    Options options;
    options.graphics = true;
    options.dryRun = c.dryRun;
    const ProgramOutcome outcome = runProgram(quiet, channels, options, fixedClock);
    // Status 2 marks a refusal of what was asked for; the run-time errors in the tests below end
    // with 1.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.diagnostic,
              "tallidex: --graphics: the bulletin name " + std::string(c.name) +
                  " leaves no room for the G of the graphics bulletin, which the BBS would never "
                  "find; choose a bulletin name of at most 7 characters before any extension "
                  "with tallidex CF\n");
    // The refusal comes back in `diagnostic` alone; the console stays empty, unlike with error 55.
    EXPECT_EQ(quiet.report(), "");
    EXPECT_EQ(everything(here), before);
  }
}

TEST_F(GraphicsRunTest, AGraphicsBulletinThatWouldReplaceAnotherFileStopsWith55) {
  struct Case {
    const char* name;
    const char* path;
    const char* bulletin;
    std::vector<std::string> areas;
    const char* linkedTo;  // BLTG made a symbolic link to this file
  };
  // In the first case the clash is by name: GAME with its G is GAMEG, the list of the second area
  // in the same folder. In the others the name is free, but BLTG is a link to a file the run reads
  // or writes.
  const Case kCases[] = {
      {"named like a list", "LISTS\\", "GAME", {"GAMES", "GAMEG"}, nullptr},
      {"a link to a list", "", "BLT", {"GAMES", "UTILS"}, "LISTS/GAMES"},
      {"a link to the plain bulletin", "", "BLT", {"GAMES", "UTILS"}, "BLT"},
      {"a link to the history", "", "BLT", {"GAMES", "UTILS"}, "OLDCOUNT.DAT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder here;
    writeBbs(here, c.path, c.bulletin, c.areas);
    here.write("LISTS/GAMEG", test_bbs::kUtilsList);
    here.write("BLT", std::string(kOldBulletin));
    if (c.linkedTo != nullptr) {
      ASSERT_EQ(::symlink(c.linkedTo, "BLTG"), 0);
    }
    // Taken after the link is made, so that the link belongs to the state that must survive.
    const auto before = everything(here);
    FakeConsole quiet;
    ChannelTable channels;
    Options options;
    options.graphics = true;
    EXPECT_EQ(runProgram(quiet, channels, options, fixedClock).status, 1);
    // 19 is the length of the expected text, CR and LF included; what the report says after it is
    // left open.
    EXPECT_EQ(quiet.report().substr(0, 19), "\r\nError 55 occurred");
    EXPECT_EQ(everything(here), before);
  }
}

TEST_F(GraphicsRunTest, TheCommitFailingOnTheThirdFileLeavesAllThreeOld) {
  // The three go in place in the order bulletin, graphics bulletin, history:
  // the third call of each step of the commit is the history's.
  struct Case {
    HostCall call;
    const char* step;
    int error;
  };
  constexpr Case kCases[] = {
      {HostCall::kFsync, "made durable", EIO},
      {HostCall::kLink, "named", ENOSPC},
      {HostCall::kHardLink, "old file kept", EIO},
      {HostCall::kRename, "put in place", EIO},
  };
  auto writeOldFiles = [](const ScratchFolder& where) {
    writeBbs(where, "BULL\\", "BLT");
    where.write("BULL/BLT", std::string(kOldBulletin));
    where.write("BULL/BLTG", std::string(kOldGraphics));
  };
  // A first run without faults counts the calls of each kind, to show that a third one exists to
  // be made to fail.
  FaultHostFiles counting;
  {
    ScratchFolder clean;
    writeOldFiles(clean);
    ASSERT_EQ(run(counting, true).status, 0);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.step);
    // With fewer than three calls the fault would never strike and the case would test nothing. It
    // is reported as a failure of its own, and the other cases still run.
    if (counting.calls(c.call) < 3) {
      ADD_FAILURE() << "the commit makes fewer than three such calls here";
      continue;
    }
    ScratchFolder here;
    writeOldFiles(here);
    const auto before = everything(here);
    // A new host for each case starts its count at zero; the calls of the counting run must not be
    // added.
    FaultHostFiles host;
    host.fail(c.call, 3, c.error);
    FakeConsole quiet;
    // The channel table is destroyed when this lambda returns, before the folder is compared, so
    // whatever its end clears away is already gone.
    const ProgramOutcome outcome = [&] {
      ChannelTable channels(host);
      Options options;
      options.graphics = true;
      return runProgram(quiet, channels, options, fixedClock);
    }();
    EXPECT_EQ(outcome.status, 1);
    // Only the beginning is compared, because the error number depends on which errno the case
    // sets.
    EXPECT_EQ(quiet.report().substr(0, 8), "\r\nError ") << quiet.report();
    // All three old, and nothing hidden left beside them.
    EXPECT_EQ(everything(here), before);
  }
}

TEST_F(GraphicsRunTest, ADryRunShowsTheGraphicsBulletinAndWritesNothing) {
  writeBbs(folder, "BULL\\", "BLT");
  folder.write("BULL/BLT", std::string(kOldBulletin));
  const auto before = everything(folder);
  // Standard output is a file here: the bytes the graphics file would get.
  const std::string outputPath = folder.path().string() + ".out";
  // The program writes straight to the descriptor, so standard output is redirected there and not
  // through a C++ stream. The duplicate is kept to put it back afterwards.
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  // This file lies beside the scratch folder, not in it, or it would show up in the snapshot.
  FILE* output = std::fopen(outputPath.c_str(), "w");
  ASSERT_NE(output, nullptr);
  ::dup2(::fileno(output), STDOUT_FILENO);
  const ProgramOutcome outcome = run(true, true);
  // Text still held in the stdio buffer must go out while the descriptor leads to the file; after
  // the restore it would land on the real output.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::fclose(output);
  std::ifstream in(outputPath, std::ios::binary);
  const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(outputPath);
  // Checked only after standard output is back, so that a failure message is seen and does not end
  // up in the captured file.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(everything(folder), before);

  // The dry run left the history as it was, so a real run now starts from the same files and the
  // same clock, and its graphics file must match what was shown.
  ASSERT_EQ(run(true).status, 0);
  EXPECT_EQ(shown, folder.read("BULL/BLTG"));
}

}  // namespace
}  // namespace tallidex
