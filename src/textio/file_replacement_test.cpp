// SPDX-License-Identifier: MIT
#include "textio/file_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/error_of.h"
#include "textio/fault_host_files.h"
#include "textio/run_error.h"
#include "textio/scratch_folder.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

// The mask 07777 takes in the set-id and sticky bits besides the permission bits, so comparing
// with 0640 also proves that none of those is set. When stat fails, the zeroed struct gives 0,
// which matches no mode expected here.
mode_t permissionsOf(const ScratchFolder& folder, const std::string& name) {
  struct stat info {};
  ::stat((folder.path() / name).c_str(), &info);
  return info.st_mode & 07777;
}

// The mask can be read only by setting one, so it is set to 0 and put back at once. It belongs to
// the whole process: a file made between the two calls would come out unmasked.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// lstat looks at the link itself, where stat would report on the file it leads to. A missing name
// gives false.
bool isLink(const ScratchFolder& folder, const std::string& name) {
  struct stat info {};
  return ::lstat((folder.path() / name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The failure `f` stops with; a failure with number 0 when it returns.
template <typename F>
RunTimeFailure failureOf(F&& f) {
  try {
    f();
  } catch (const RunTimeFailure& failure) {
    return failure;
  }
  // Number 0 stands for success, so a caller can compare number() without a case of its own for
  // it. An exception of another type is not caught and ends the test.
  return RunTimeFailure(0, 0);
}

// The fixtures pass DOS names without a host path, so they rely on the scratch folder being the
// process's working directory. What a channel does can then be checked on disk through folder_,
// and its host calls counted, failed or interrupted through host_.
class FilesTest : public testing::Test {
 protected:
  std::string written(const std::string& name) { return folder_.read(name); }

  // The order of these members matters: channels_ is built on host_ and so comes after it, and on
  // destruction it goes first, while the host it calls and the folder with its files are still
  // there.
  ScratchFolder folder_;
  FaultHostFiles host_;
  ChannelTable channels_{host_};
};

class ReplacementTest : public FilesTest {
 protected:
  // The text has a carriage return, a 0x1A byte and more text after that byte, so a copy or a read
  // that treated 0x1A as the end of the text would show as a difference. The hex escape ends at
  // the space, which is not a hex digit.
  static constexpr const char* kOld = "old history\r\n\x1a tail";
  // The file is lower-case on disk while the tests open OLDCOUNT.DAT, so the replacement must find
  // it without regard to case. Mode 0640 differs from the 0644 a new file gets under the common
  // umask 022, so a kept mode is then not there by chance.
  void SetUp() override {
    folder_.write("oldcount.dat", kOld);
    ::chmod((folder_.path() / "oldcount.dat").c_str(), 0640);
  }
  void expectOldKept() {
    EXPECT_EQ(written("oldcount.dat"), kOld);
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
    EXPECT_EQ(permissionsOf(folder_, "oldcount.dat"), 0640u);
  }
  // These few bytes stay in the channel's buffer, so the first host write comes with the close or
  // the commit. Tests that arm a write fault after this call and expect the close to meet it
  // depend on that.
  void startReplacing(int channel = 4) {
    channels_.openForWriting("OLDCOUNT.DAT", channel, WriteMode::kReplaceWhole);
    channels_.writeText(channel, "new");
    channels_.endLine(channel);
  }
};

TEST_F(ReplacementTest, ClosingPutsTheNewFileInPlaceUnderTheOldName) {
  startReplacing();
  // Until the close a reader finds the complete old text, since the new bytes go to a separate
  // file.
  EXPECT_EQ(written("oldcount.dat"), kOld);
  // The new file has no name until it goes in place.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
  channels_.closeChannel(4);
  EXPECT_EQ(written("oldcount.dat"), "new\r\n");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
  EXPECT_EQ(permissionsOf(folder_, "oldcount.dat"), 0640u);
  // The host is new with the test, so its total needs no starting count. The file has to be synced
  // before the rename; otherwise a power cut could leave the name leading to a file whose bytes
  // never reached the disk.
  EXPECT_EQ(host_.calls(HostCall::kFsync), 2);  // the file, then its folder
}

TEST_F(ReplacementTest, WhereUnnamedFilesCannotBeMadeAHiddenNamedOneServes) {
  folder_.write("oldcount.dat", kOld);
  // Opening the old file comes first; then the open that asks for an unnamed file.
  host_.fail(HostCall::kOpen, host_.calls(HostCall::kOpen) + 2, EOPNOTSUPP);
  channels_.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole);
  channels_.writeText(4, "new");
  channels_.endLine(4);
  // The old file and the hidden new one are both there while the channel is open. The names come
  // sorted, and '.' sorts before 'o', so the hidden one is at index 0; its prefix is 10 characters
  // long.
  ASSERT_EQ(folder_.names().size(), 2u);
  EXPECT_EQ(folder_.names()[0].substr(0, 10), ".TALLIDEX-");
  channels_.closeChannel(4);
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
  EXPECT_EQ(written("oldcount.dat"), "new\r\n");
}

// No folder gen is ever made, so gen\.. has to cancel out within the name. What remains is put in
// upper case and its extension cut to three letters: newbull.text becomes NEWBULL.TEX.
TEST_F(ReplacementTest, ANewFileGetsTheShapedUpperCaseName) {
  channels_.openForWriting("gen\\..\\newbull.text", 3, WriteMode::kReplaceWhole);
  channels_.writeText(3, "x");
  channels_.closeChannel(3);
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"NEWBULL.TEX", "oldcount.dat"}));
  // With no old file to take a mode from, the new one gets what an ordinary creation gives: under
  // umask 022, 0666 becomes 0644.
  EXPECT_EQ(permissionsOf(folder_, "NEWBULL.TEX"), 0666u & ~currentUmask());
}

// Three ways of ending without a commit are tried: closing all channels, destroying the table, and
// the signal handler's path. The last comes at the end because the replacements of channels_ are
// unusable after it.
TEST_F(ReplacementTest, EveryEarlyEndKeepsTheOldFile) {
  startReplacing(3);
  channels_.closeAllChannels();
  expectOldKept();

  {
    ChannelTable other;
    other.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole);
    // Three blocks are more than the channel buffers, so the new file already has bytes on the
    // host when the table goes, and the destructor has a partly written file to throw away.
    other.writeText(4, std::string(3 * kTransferBlockSize, 'z'));
  }
  expectOldKept();

  startReplacing(5);
  channels_.discardPendingFromSignal();
  expectOldKept();
}

TEST_F(ReplacementTest, AFailedWriteMidwayLeavesNothingBehind) {
  startReplacing();
  // The fault is armed before a text of two blocks, which the channel cannot hold back, so the
  // write fails inside writeText and not at the close. Closing all channels must then throw the
  // incomplete file away.
  host_.failNext(HostCall::kWrite, ENOSPC);
  EXPECT_EQ(errorOf([&] { channels_.writeText(4, std::string(2 * kTransferBlockSize, 'z')); }), 61);
  channels_.closeAllChannels();
  expectOldKept();
}

struct CloseFault {
  HostCall call;
  int hostError;
  // The number the caller sees; the rows show that it follows from the errno and not from the
  // call, as ENOSPC gives 61 from a write and from a sync alike.
  int want;
};

// The rows cover the stages of a close in their order: the buffered bytes written out, the sync,
// the rename. At all of them the old file must still be there to keep.
constexpr CloseFault kCloseFaults[] = {
    {HostCall::kWrite, ENOSPC, 61}, {HostCall::kWrite, EDQUOT, 61},  {HostCall::kWrite, EIO, 57},
    {HostCall::kWrite, EROFS, 70},  {HostCall::kWrite, EPERM, 75},   {HostCall::kFsync, EIO, 57},
    {HostCall::kFsync, ENOSPC, 61}, {HostCall::kRename, EACCES, 75}, {HostCall::kRename, EROFS, 70},
    {HostCall::kRename, EIO, 57},
};

TEST_F(ReplacementTest, AFailedCloseKeepsTheOldFileAndFreesTheChannel) {
  for (const CloseFault& fault : kCloseFaults) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(fault.call) << " " << fault.hostError);
    // Channel 4 is opened anew in each round, which works only if the failed close before it freed
    // the channel.
    startReplacing();
    host_.failNext(fault.call, fault.hostError);
    EXPECT_EQ(errorOf([&] { channels_.closeChannel(4); }), fault.want);
    // Cleared before the checks, so that an armed fault cannot reach into the next round.
    host_.clearFaults();
    EXPECT_FALSE(channels_.anyOpen());
    expectOldKept();
  }
}

// A short write is legal (a signal, NFS, FUSE): the rest is written, and
// the file is whole. Through the channel and through the copy of an old
// file where no hard link can be made.
TEST_F(ReplacementTest, AShortWriteIsFollowedByTheRest) {
  startReplacing();
  // The first write of the close carries the buffered text "new" and its line end; cutting it
  // short makes the channel send the remainder in another call.
  host_.shortenWrite(host_.calls(HostCall::kWrite) + 1);
  channels_.closeChannel(4);
  EXPECT_EQ(written("oldcount.dat"), "new\r\n");

  // The first half of the test left "new\r\n" in place, so that text is the old file from here on,
  // the one that has to be copied and brought back.
  startReplacing();
  // The last argument keeps the fault on for later calls too. EPERM from the hard link means that
  // the file system has none, so the old file is kept as a copy, which adds a write and a sync to
  // the commit.
  host_.failNext(HostCall::kHardLink, EPERM, true);
  // The folder's sync fails after the rename: the copy, written in two
  // parts, goes back in place.
  host_.fail(HostCall::kFsync, host_.calls(HostCall::kFsync) + 3, EIO);
  // Write 1 of this close is the new text and write 2 the copy of the old file, so here the copy
  // is the one cut short.
  host_.shortenWrite(host_.calls(HostCall::kWrite) + 2);
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(4); }), 57);
  host_.clearFaults();
  EXPECT_EQ(written("oldcount.dat"), "new\r\n");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
}

// Channel 1 is closed first and meets the fault. It is free afterwards all the same, while the
// later channels stay open, so a second call can go on from there without closing anything twice.
TEST_F(ReplacementTest, ClosingAllRaisesTheFirstFailureAndGoesOnWhenCalledAgain) {
  folder_.write("LIST1", "1");
  folder_.write("LIST2", "2");
  channels_.openForReading("LIST1", 1);
  startReplacing(2);
  channels_.openForWriting("BULL", 3);
  channels_.writeText(3, "kept");
  channels_.openForReading("LIST2", 4);
  host_.failNext(HostCall::kClose, EIO);
  EXPECT_EQ(errorOf([&] { channels_.closeAllChannels(); }), 57);
  EXPECT_EQ(channels_.lowestFreeChannel(), 1);
  EXPECT_TRUE(channels_.anyOpen());
  channels_.closeAllChannels();
  EXPECT_FALSE(channels_.anyOpen());
  // The two kinds of writing end differently: a plain channel keeps what it wrote, while the
  // replacement on channel 2 was never closed by itself and is thrown away.
  EXPECT_EQ(written("BULL"), "kept");
  EXPECT_EQ(written("oldcount.dat"), kOld);
}

TEST_F(ReplacementTest, TheFolderSyncIsSkippedWhereTheFileSystemCannotDoIt) {
  startReplacing();
  // Sync 1 is the new file's and sync 2 its folder's. EINVAL says that the file system cannot sync
  // a folder at all, which is no reason to take back a rename that went well.
  host_.fail(HostCall::kFsync, host_.calls(HostCall::kFsync) + 2, EINVAL);
  channels_.closeChannel(4);
  EXPECT_EQ(written("oldcount.dat"), "new\r\n");
  // A folder that cannot be synced for another reason takes the old file back.
  folder_.write("oldcount.dat", kOld);
  startReplacing();
  // EIO at the same point is a real failure: the rename may not last, so it is undone from the old
  // file's hidden name, and that name goes with it.
  host_.fail(HostCall::kFsync, host_.calls(HostCall::kFsync) + 2, EIO);
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(4); }), 57);
  EXPECT_EQ(written("oldcount.dat"), kOld);
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
}

TEST_F(ReplacementTest, AReadOnlyOldFileIsRefused) {
  // Permission bits do not hold root back, so the refusal cannot be seen there.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  ::chmod((folder_.path() / "oldcount.dat").c_str(), 0440);
  // A rename asks for write permission on the folder alone, so the host would let a read-only file
  // be replaced. The refusal therefore has to come from a check of the old file when the channel
  // is opened.
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole); }),
            75);
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("OLDCOUNT.DAT", 4); }), 75);
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"oldcount.dat"});
}

// ---- A pair put in place together ---------------------------------------------

// The history beside the working folder's bulletin, or the bulletin in a
// folder of its own.
struct Layout {
  const char* name;
  const char* bulletin;      // the DOS name
  const char* bulletinFile;  // on disk, from the working folder
};

// The second layout spreads the pair over two folders, so the commit has two folders to sync and
// hidden files to clean up in both.
constexpr Layout kLayouts[] = {
    {"bulletin beside the history", "FILEBULL", "FILEBULL"},
    {"bulletin in its own folder", "BULL\\FILEBULL", "BULL/FILEBULL"},
};

class PairTest : public FilesTest {
 protected:
  static constexpr const char* kOldHistory = "old history\r\n";
  static constexpr const char* kOldBulletin = "old bulletin\r\n";

  // Called at the start of a round, this also undoes the last one: both texts are written again
  // and the mode set back, whatever the round before left there.
  void writeOldPair(const Layout& layout) {
    folder_.write("OLDCOUNT.DAT", kOldHistory);
    folder_.write(layout.bulletinFile, kOldBulletin);
    ::chmod((folder_.path() / layout.bulletinFile).c_str(), 0640);
  }
  void writeNewPair(const Layout& layout) {
    channels_.openForWriting(layout.bulletin, 3, WriteMode::kReplaceWhole);
    channels_.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole);
    // Longer than one transfer block, so the bulletin does not fit in a single buffer. The history
    // is short and is written out by the commit.
    channels_.writeText(3, std::string(kTransferBlockSize + 10, 'b'));
    channels_.writeText(4, "new history");
  }
  // The order fixes what the tests count: the first rename puts the bulletin in place, the second
  // the history. A fault on rename 2 thus strikes when the bulletin is new and the history still
  // old.
  void commit() { channels_.commitReplacements({3, 4}); }
  // Checking the mode as well means that a bulletin brought back from a copy must have got its
  // 0640 again, not just its bytes.
  bool pairIsOld(const Layout& layout) {
    return written("OLDCOUNT.DAT") == kOldHistory && written(layout.bulletinFile) == kOldBulletin &&
           permissionsOf(folder_, layout.bulletinFile) == 0640u;
  }
  bool pairIsNew(const Layout& layout) {
    return written("OLDCOUNT.DAT") == "new history" &&
           written(layout.bulletinFile) == std::string(kTransferBlockSize + 10, 'b') &&
           permissionsOf(folder_, layout.bulletinFile) == 0640u;
  }
  // Hidden files in the working folder and the bulletin's.
  int hiddenFiles() {
    int found = 0;
    for (const char* folder : {".", "BULL"}) {
      // The first layout has no BULL folder, so there is nothing to list.
      if (!folder_.exists(folder)) continue;
      // Any name with a leading dot counts, not just well-formed hidden names, so a misnamed
      // leftover would be found too. The comparison adds 1 or 0.
      for (const std::string& name : folder_.names(folder)) found += name.front() == '.';
    }
    return found;
  }
};

TEST_F(PairTest, BothGoInPlaceWithOneSyncEachAndOnePerFolder) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    writeOldPair(layout);
    writeNewPair(layout);
    // Both layouts share host_, so the syncs are counted from here and not from zero.
    const int before = host_.calls(HostCall::kFsync);
    commit();
    EXPECT_TRUE(pairIsNew(layout));
    EXPECT_EQ(hiddenFiles(), 0);
    EXPECT_FALSE(channels_.anyOpen());
    const bool ownFolder = std::string(layout.bulletinFile).find('/') != std::string::npos;
    // Two files and one shared folder make 3 syncs; with the bulletin in a folder of its own it is
    // two files and two folders, 4.
    EXPECT_EQ(host_.calls(HostCall::kFsync) - before, ownFolder ? 4 : 3);
  }
}

struct CommitError {
  HostCall call;
  const char* name;
  std::vector<int> errors;
};

// The two link calls have separate rows because they fail differently: without a name for the new
// file the commit cannot go on, while EPERM on the hard link of the old one is met by copying. The
// read row needs that copy to happen at all.
const CommitError kCommitErrors[] = {
    {HostCall::kOpen, "open", {EIO, EMFILE}},
    {HostCall::kWrite, "write", {ENOSPC, EIO}},
    {HostCall::kFsync, "fsync", {EIO, ENOSPC}},
    {HostCall::kClose, "close", {EIO}},
    {HostCall::kLink, "name the new file", {EIO, ENOSPC}},
    {HostCall::kHardLink, "keep the old file", {EIO, ENOSPC, EPERM}},
    {HostCall::kRead, "copy the old file", {EIO}},
    {HostCall::kFstat, "fstat", {EIO}},
    {HostCall::kFchown, "fchown", {EIO}},
    {HostCall::kFchmod, "fchmod", {EPERM}},
    {HostCall::kRename, "rename", {EIO, EROFS, EXDEV}},
    {HostCall::kUnlink, "unlink", {EIO}},
};

// Every host call of the commit fails in turn: the pair stays old, or
// (the old files' hidden names failing to go after both are in place) the
// pair is new with a leftover the next run removes. Never a mixed pair.
TEST_F(PairTest, EveryStepOfTheCommitFailingLeavesTheOldPair) {
  // Every fault that is reached ends in one of these three counts: the old pair kept, the new pair
  // with a leftover, or the new pair with nothing amiss.
  int kept = 0;
  int afterCommit = 0;
  int harmless = 0;
  for (const Layout& layout : kLayouts) {
    for (const CommitError& kind : kCommitErrors) {
      for (const int error : kind.errors) {
        // The loop has no bound of its own. It moves the fault one call further each time and ends
        // once the commit finishes without meeting it, so it adapts when the commit comes to make
        // more or fewer calls.
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(testing::Message() << layout.name << ", " << kind.name << " call " << nth
                                          << " of the commit, errno " << error);
          // Folder, host and table are new in every round, so neither a leftover nor a fault from
          // one round can affect the next. The table is declared last and so goes first.
          ScratchFolder folder;
          FaultHostFiles host;
          ChannelTable channels(host);
          folder.write("OLDCOUNT.DAT", kOldHistory);
          folder.write(layout.bulletinFile, kOldBulletin);
          channels.openForWriting(layout.bulletin, 3, WriteMode::kReplaceWhole);
          channels.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole);
          channels.writeText(3, std::string(kTransferBlockSize + 10, 'b'));
          channels.writeText(4, "new history");
          // Taken after the channels are opened and written, so that nth counts the calls of the
          // commit alone.
          const int start = host.calls(kind.call);
          host.fail(kind.call, start + nth, error);
          // The hard-link failure that means "no hard links here" is met by copying.
          if (kind.call == HostCall::kRead) host.fail(HostCall::kHardLink, 1, EPERM, true);
          const RunTimeFailure failure = failureOf([&] { channels.commitReplacements({3, 4}); });
          // Tells a commit that succeeded because the fault lay beyond its last call from one that
          // met the fault and coped.
          const bool reached = host.calls(kind.call) >= start + nth;
          EXPECT_FALSE(channels.anyOpen());
          const bool oldPair = folder.read("OLDCOUNT.DAT") == kOldHistory &&
                               folder.read(layout.bulletinFile) == kOldBulletin;
          const bool newPair =
              folder.read("OLDCOUNT.DAT") == "new history" &&
              folder.read(layout.bulletinFile) == std::string(kTransferBlockSize + 10, 'b');
          int hidden = 0;
          for (const char* sub : {".", "BULL"}) {
            if (!folder.exists(sub)) continue;
            for (const std::string& name : folder.names(sub)) hidden += name.front() == '.';
          }
          // For example, a commit that makes two renames leaves a fault on the third unmet. It
          // must then have succeeded completely, and this kind of call is done.
          if (!reached) {
            EXPECT_EQ(failure.number(), 0);
            EXPECT_TRUE(newPair);
            EXPECT_EQ(hidden, 0);
            break;
          }
          if (failure.number() == 0) {
            ++harmless;  // no hard links: the old file is copied instead
            EXPECT_TRUE(newPair);
            EXPECT_EQ(hidden, 0);
          } else if (kind.call == HostCall::kUnlink) {
            // The old files' hidden names are removed after the commit is complete, so a failure
            // here must not bring the old pair back. One leftover, not two, shows that the other
            // name is still removed after the first failure.
            ++afterCommit;
            EXPECT_TRUE(newPair);
            EXPECT_EQ(hidden, 1);
            // The failure says the run's files are in place all the same.
            EXPECT_TRUE(failure.aftermath().starts_with("every new file is in place"));
          } else {
            ++kept;
            EXPECT_TRUE(oldPair);
            EXPECT_EQ(hidden, 0);
            EXPECT_EQ(failure.aftermath(), "");
          }
        }
      }
    }
  }
  std::printf(
      "[ figures  ] the pair's commit: %d failures left both old files and no hidden one, %d "
      "after both were in place left a leftover, %d were met by copying\n",
      kept, afterCommit, harmless);
  // Without this the test would pass even if no fault had ever been reached.
  EXPECT_GT(kept, 0);
}

TEST_F(PairTest, WithoutHardLinksTheOldFileIsKeptAsACopyAndComesBack) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    writeOldPair(layout);
    writeNewPair(layout);
    // The fault stays on, so both old files are kept as copies. The old bulletin then comes back
    // from its copy and must match in bytes and mode.
    host_.failNext(HostCall::kHardLink, EPERM, true);
    // The history's rename fails: the bulletin, in place already, goes back.
    host_.fail(HostCall::kRename, host_.calls(HostCall::kRename) + 2, EIO);
    EXPECT_EQ(errorOf([&] { commit(); }), 57);
    host_.clearFaults();
    EXPECT_TRUE(pairIsOld(layout));
    EXPECT_EQ(hiddenFiles(), 0);
  }
}

// A signal handler that ends the process while the pair goes in place:
// while the hidden names are made, just before the first rename, between
// the two, and after both.
TEST_F(PairTest, ASignalDuringTheCommitLeavesTheOldPair) {
  // nth counts within the commit. Sync 3, for instance, follows the syncs of the two new files and
  // both renames, so the handler finds the whole pair new and has to take both back.
  constexpr struct {
    HostCall call;
    int nth;
    const char* when;
  } kMoments[] = {
      {HostCall::kLink, 2, "between naming the new files"},
      {HostCall::kHardLink, 1, "after the new files were named"},
      {HostCall::kHardLink, 2, "between the old files' hidden names"},
      {HostCall::kRename, 1, "before the renames"},
      {HostCall::kRename, 2, "between the renames"},
      {HostCall::kFsync, 3, "syncing the first folder"},
  };
  for (const Layout& layout : kLayouts) {
    for (const auto& moment : kMoments) {
      SCOPED_TRACE(testing::Message() << layout.name << ", " << moment.when);
      writeOldPair(layout);
      writeNewPair(layout);
      bool oldPair = false;
      // Neither starting value passes the checks below, so a moment that never comes fails the
      // test.
      int hidden = -1;
      // The hook runs the handler's work at the exact call, without a real signal. Its findings
      // are taken inside the hook because the commit goes on after it returns, which a process
      // ended by the signal would not do.
      host_.beforeCall(moment.call, host_.calls(moment.call) + moment.nth, [&] {
        channels_.discardPendingFromSignal();
        // The process ends here; what it leaves is what the disk holds now.
        oldPair = pairIsOld(layout);
        hidden = hiddenFiles();
      });
      (void)errorOf([&] { commit(); });
      host_.clearFaults();
      EXPECT_TRUE(oldPair);
      EXPECT_EQ(hidden, 0);
      // After the handler's undo the replacements are unusable, so the table is destroyed and
      // built again in the same place. It is a member of the fixture, whose own destructor runs
      // later and needs a live table there.
      channels_.~ChannelTable();
      new (&channels_) ChannelTable(host_);
    }
  }
}

// A disk that fails for good after the first rename (remounted read-only):
// nothing can be put back, and the failure says which file is new, which
// old, and what it means.
TEST_F(PairTest, ADiskThatStaysFailedAfterTheFirstRenameIsReportedAsItLeftThePair) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    writeOldPair(layout);
    writeNewPair(layout);
    // The first rename succeeds and puts the bulletin in place. From the next one on all fail, the
    // history's as well as the one that would bring the old bulletin back.
    const int firstRename = host_.calls(HostCall::kRename) + 1;
    host_.fail(HostCall::kRename, firstRename + 1, EROFS, true);
    host_.fail(HostCall::kUnlink, host_.calls(HostCall::kUnlink) + 1, EROFS, true);
    const RunTimeFailure failure = failureOf([&] { commit(); });
    host_.clearFaults();
    EXPECT_EQ(failure.number(), 70);
    EXPECT_EQ(written(layout.bulletinFile), std::string(kTransferBlockSize + 10, 'b'));
    EXPECT_EQ(written("OLDCOUNT.DAT"), kOldHistory);
    const std::string bulletin = (folder_.path() / layout.bulletinFile).string();
    const std::string history = (folder_.path() / "OLDCOUNT.DAT").string();
    const std::string& said = failure.aftermath();
    EXPECT_NE(said.find("new " + bulletin + "; old " + history), std::string::npos) << said;
    EXPECT_NE(said.find("no count is lost"), std::string::npos) << said;
    EXPECT_NE(said.find("reports some files as new again"), std::string::npos) << said;
    // The old bulletin keeps its hidden name, named in the failure.
    EXPECT_NE(said.find(bulletin + " as "), std::string::npos) << said;
    // The old bulletin, the history's second name and its new file: a
    // read-only disk removes none; the next run's sweep does.
    EXPECT_EQ(hiddenFiles(), 3);
    // The real host is used, and the sweep removes just what it can lock exclusively, so ending
    // with no hidden file also shows that the failed commit let its shared locks go.
    removeLeftovers(realHostFiles(), folder_.path().string());
    // A sweep does not go down into subfolders, so the bulletin's own folder needs a call of its
    // own, and it exists in the second layout only.
    if (layout.bulletinFile != std::string("FILEBULL")) {
      removeLeftovers(realHostFiles(), (folder_.path() / "BULL").string());
    }
    EXPECT_EQ(hiddenFiles(), 0);
  }
}

// A group whose renames went well stays whole: only a failure with files
// left new carries an aftermath.
TEST_F(PairTest, AFailureThatPutEverythingBackSaysNothingOfTheDisk) {
  writeOldPair(kLayouts[0]);
  writeNewPair(kLayouts[0]);
  // This fault strikes once: the history's rename fails, and the rename that brings the bulletin
  // back goes through.
  host_.fail(HostCall::kRename, host_.calls(HostCall::kRename) + 2, EROFS);
  const RunTimeFailure failure = failureOf([&] { commit(); });
  EXPECT_EQ(failure.number(), 70);
  EXPECT_EQ(failure.aftermath(), "");
  EXPECT_TRUE(pairIsOld(kLayouts[0]));
}

// Two nodes, each in its own working folder, share the bulletin's folder:
// the other node's start-up sweeps it for leftovers at any moment of this
// node's commit, and this node's hidden files must stay.
TEST_F(PairTest, AnotherRunsSweepLeavesTheHiddenFilesOfACommitInProgress) {
  const Layout& shared = kLayouts[1];
  // An undisturbed commit is measured first, as the calls of each kind it makes. Each of these
  // calls then becomes a moment for a sweep in a commit of its own, which works because the pair
  // is written afresh and the commit takes the same steps again.
  std::array<int, kHostCallKinds> before{}, during{};
  writeOldPair(shared);
  writeNewPair(shared);
  for (std::size_t kind = 0; kind < kHostCallKinds; ++kind) {
    before[kind] = host_.calls(static_cast<HostCall>(kind));
  }
  commit();
  for (std::size_t kind = 0; kind < kHostCallKinds; ++kind) {
    during[kind] = host_.calls(static_cast<HostCall>(kind)) - before[kind];
  }
  int sweeps = 0;
  for (std::size_t kind = 0; kind < kHostCallKinds; ++kind) {
    const auto call = static_cast<HostCall>(kind);
    for (int nth = 1; nth <= during[kind]; ++nth) {
      SCOPED_TRACE(testing::Message() << "call kind " << kind << " number " << nth);
      writeOldPair(shared);
      writeNewPair(shared);
      host_.beforeCall(call, host_.calls(call) + nth, [&] {
        // The sweep goes through the real host, so its calls are neither counted in host_ nor able
        // to set off the hook again.
        removeLeftovers(realHostFiles(), (folder_.path() / "BULL").string());
        removeLeftovers(realHostFiles(), folder_.path().string());
        ++sweeps;
      });
      EXPECT_EQ(errorOf([&] { commit(); }), 0);
      host_.clearFaults();
      EXPECT_TRUE(pairIsNew(shared));
      EXPECT_EQ(hiddenFiles(), 0);
    }
  }
  std::printf(
      "[ figures  ] another run's sweep at %d moments of a commit: every hidden file stayed\n",
      sweeps);
  // Guards against a measured commit with few or no calls, which would leave the loops with nearly
  // nothing to try.
  EXPECT_GT(sweeps, 10);
}

// What a killed run left, nobody holds: the sweep removes it.
TEST_F(FilesTest, TheSweepRemovesWhatNobodyHolds) {
  folder_.write(".TALLIDEX-0123456789ABCDEF.tmp", "left by a killed run");
  // flock locks belong to the open file and not to the process, so this descriptor stands in for
  // another run although the sweep runs in the same process. A shared lock is enough to refuse the
  // sweep its exclusive one.
  const int held = ::open((folder_.path() / ".TALLIDEX-0123456789ABCDEF.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  removeLeftovers(host_, folder_.path().string());
  EXPECT_TRUE(folder_.exists(".TALLIDEX-0123456789ABCDEF.tmp"));  // a live run holds it
  ::close(held);
  // Closing the only descriptor dropped the lock, as the end of a killed process does, so the same
  // file may now go.
  removeLeftovers(host_, folder_.path().string());
  EXPECT_FALSE(folder_.exists(".TALLIDEX-0123456789ABCDEF.tmp"));
}

// In a folder several users share (sticky, world-writable), a hidden file
// another user left is not this run's to remove: it stays, and the run
// goes on. Any other failure to remove one still stops the run.
TEST_F(FilesTest, TheSweepPassesOverWhatItMayNotRemove) {
  // EPERM and EACCES speak of this one file, so the sweep can go on. EIO and EROFS speak of the
  // disk, where the run's own work would fail as well.
  constexpr struct {
    int error;
    bool stops;
  } kCases[] = {{EPERM, false}, {EACCES, false}, {EIO, true}, {EROFS, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    folder_.write(".TALLIDEX-0123456789ABCDEF.tmp", "another user's");
    host_.failNext(HostCall::kUnlink, c.error);
    bool stopped = false;
    try {
      removeLeftovers(host_, folder_.path().string());
    } catch (const RunTimeFailure& failure) {
      stopped = true;
      EXPECT_EQ(failure.hostError(), c.error);
    }
    EXPECT_EQ(stopped, c.stops);
    // The file stays in all four cases, as the removal failed; what differs is whether the run
    // hears of it.
    EXPECT_TRUE(folder_.exists(".TALLIDEX-0123456789ABCDEF.tmp"));
    host_.clearFaults();
  }
}

// A new file that another hand removed before its rename: the failure
// names the new file's own path and what happened to it.
TEST_F(PairTest, ANewFileThatVanishedBeforeItsRenameIsNamedAsMissing) {
  const Layout& layout = kLayouts[0];
  writeOldPair(layout);
  writeNewPair(layout);
  std::string vanished;
  host_.beforeCall(HostCall::kRename, host_.calls(HostCall::kRename) + 1, [&] {
    for (const std::string& name : folder_.names()) {
      // Several hidden files are there at this moment: both new files and the second names of both
      // old ones. The text of b's picks out the bulletin's new file, the one the first rename is
      // about to move.
      if (isHiddenFileName(name) && written(name) == std::string(kTransferBlockSize + 10, 'b')) {
        vanished = (folder_.path() / name).string();
        ::unlink(vanished.c_str());
      }
    }
  });
  const RunTimeFailure failure = failureOf([&] { commit(); });
  ASSERT_FALSE(vanished.empty());
  // The rename reports ENOENT without saying which of its two paths is missing. The failure must
  // name the hidden new file, since the target is still there.
  EXPECT_EQ(failure.number(), 53);
  EXPECT_EQ(failure.hostPath(), vanished);
  EXPECT_EQ(failure.hostError(), ENOENT);
  EXPECT_TRUE(pairIsOld(layout));
  EXPECT_EQ(hiddenFiles(), 0);
}

TEST_F(PairTest, OnlyReplacementChannelsCanBeCommitted) {
  channels_.openForWriting("PLAIN.TXT", 1);
  channels_.openForReading("PLAIN.TXT", 2);
  // A channel that is open in another mode gives 54, whether it reads or writes, and a channel
  // that is not open gives 52.
  EXPECT_EQ(errorOf([&] { channels_.commitReplacements({1}); }), 54);
  EXPECT_EQ(errorOf([&] { channels_.commitReplacements({2}); }), 54);
  EXPECT_EQ(errorOf([&] { channels_.commitReplacements({5}); }), 52);
}

// ---- Links, owner and mode ----------------------------------------------------

TEST_F(PairTest, LinkedFilesAreReplacedWhereTheLinksLeadAndTheLinksStay) {
  folder_.write("display/BULLETIN.TXT", kOldBulletin);
  folder_.write("store/history.dat", kOldHistory);
  // A relative link counts from the folder that holds it. The history takes two steps:
  // OLDCOUNT.DAT leads to store/LATEST, and that by an absolute path to store/history.dat.
  ASSERT_EQ(::symlink("display/BULLETIN.TXT", (folder_.path() / "FILEBULL").c_str()), 0);
  // Two links in a row, the second one absolute.
  ASSERT_EQ(::symlink((folder_.path() / "store/history.dat").c_str(),
                      (folder_.path() / "store/LATEST").c_str()),
            0);
  ASSERT_EQ(::symlink("store/LATEST", (folder_.path() / "OLDCOUNT.DAT").c_str()), 0);
  writeNewPair(kLayouts[0]);
  commit();
  // A rename onto the link's own name would have put an ordinary file where the link was.
  EXPECT_TRUE(isLink(folder_, "FILEBULL"));
  EXPECT_TRUE(isLink(folder_, "OLDCOUNT.DAT"));
  EXPECT_TRUE(isLink(folder_, "store/LATEST"));
  EXPECT_EQ(written("display/BULLETIN.TXT"), std::string(kTransferBlockSize + 10, 'b'));
  EXPECT_EQ(written("store/history.dat"), "new history");
  // The hidden files are made beside the files the links lead to, so those folders are searched as
  // well as the working one.
  for (const char* sub : {".", "display", "store"}) {
    for (const std::string& name : folder_.names(sub)) EXPECT_NE(name.front(), '.') << name;
  }
}

// A missing target is no error as long as its folder is there: the file is made where the link
// points, not under the link's name.
TEST_F(PairTest, ALinkThatLeadsNowhereGetsItsFileMade) {
  folder_.makeFolder("display");
  ASSERT_EQ(::symlink("display/BULLETIN.TXT", (folder_.path() / "FILEBULL").c_str()), 0);
  channels_.openForWriting("FILEBULL", 3, WriteMode::kReplaceWhole);
  channels_.writeText(3, "first");
  channels_.closeChannel(3);
  EXPECT_TRUE(isLink(folder_, "FILEBULL"));
  EXPECT_EQ(written("display/BULLETIN.TXT"), "first");
}

// In a sticky folder anyone may write in, a link is followed only when it
// belongs to the folder's owner or to the process, as the kernel's rule
// for such folders has it, whatever the kernel's setting: otherwise 75,
// naming the link, with nothing changed (a link to a missing file too).
TEST_F(PairTest, APlantedLinkInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another owner need root";
  constexpr uid_t kOther = 1234;
  struct Case {
    const char* name;
    uid_t folderOwner;
    uid_t linkOwner;
    bool dangling;
    bool followed;
  };
  // The process is root here. In the first two rows the link's owner, 1234, is neither the
  // folder's owner nor the process. The third passes because both owners are 1234, the fourth
  // because the link is root's own.
  const Case kCases[] = {
      {"another user's link in root's folder", 0, kOther, false, false},
      {"another user's link to a missing file", 0, kOther, true, false},
      {"the folder owner's link", kOther, kOther, false, true},
      {"the process's own link", kOther, 0, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    FaultHostFiles host;
    ChannelTable channels(host);
    scratch.makeFolder("shared");
    scratch.write("private/secret", "0600 data");
    const std::string shared = (scratch.path() / "shared").string();
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    // The rule needs both properties, sticky and writable by all, and 01777 sets them.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/FILEBULL";
    const std::string target =
        (scratch.path() / (c.dangling ? "private/made" : "private/secret")).string();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the link; chown would follow it and change the target, or fail where that is
    // missing.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const RunTimeFailure failure = failureOf([&] {
      channels.openForWriting("SHARED\\FILEBULL", 3, WriteMode::kReplaceWhole);
      channels.writeText(3, "planted");
      channels.closeChannel(3);
    });
    if (c.followed) {
      EXPECT_EQ(failure.number(), 0);
      EXPECT_EQ(scratch.read("private/secret"), "planted");
    } else {
      EXPECT_EQ(failure.number(), 75);
      // The path is the link's and not the target's, so the user learns which name was refused.
      EXPECT_EQ(failure.hostPath(), link);
      EXPECT_EQ(scratch.read("private/secret"), "0600 data");
      // In the dangling case this also shows that private/made was not created.
      EXPECT_EQ(scratch.names("private"), std::vector<std::string>{"secret"});
      EXPECT_EQ(scratch.names("shared"), std::vector<std::string>{"FILEBULL"});
    }
  }
}

TEST_F(PairTest, OwnerAndGroupAreKeptAndNoSetIdBitIsGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting another owner needs root";
  folder_.write("FILEBULL", kOldBulletin);
  folder_.write("OLDCOUNT.DAT", kOldHistory);
  ASSERT_EQ(::chown((folder_.path() / "FILEBULL").c_str(), 1234, 5678), 0);
  // The mode is set after the owner because chown can clear the set-id bits. 06750 is setuid,
  // setgid and 0750, and just the 0750 may reach the new file.
  ASSERT_EQ(::chmod((folder_.path() / "FILEBULL").c_str(), 06750), 0);
  ASSERT_EQ(::chown((folder_.path() / "OLDCOUNT.DAT").c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod((folder_.path() / "OLDCOUNT.DAT").c_str(), 0640), 0);
  writeNewPair(kLayouts[0]);
  commit();
  struct stat bulletin {
  }, history{};
  ASSERT_EQ(::stat((folder_.path() / "FILEBULL").c_str(), &bulletin), 0);
  ASSERT_EQ(::stat((folder_.path() / "OLDCOUNT.DAT").c_str(), &history), 0);
  EXPECT_EQ(bulletin.st_uid, 1234u);
  EXPECT_EQ(bulletin.st_gid, 5678u);
  EXPECT_EQ(bulletin.st_mode & 07777, 0750u);
  EXPECT_EQ(history.st_uid, 4321u);
  EXPECT_EQ(history.st_gid, 8765u);
  EXPECT_EQ(history.st_mode & 07777, 0640u);
}

TEST_F(PairTest, ARefusedChangeOfOwnerIsNoError) {
  folder_.write("FILEBULL", kOldBulletin);
  // Without the right to give files away, EPERM is the usual answer to a change of owner. The new
  // file then keeps the owner it was made with, and the replacement goes on.
  host_.failNext(HostCall::kFchown, EPERM);
  channels_.openForWriting("FILEBULL", 3, WriteMode::kReplaceWhole);
  channels_.writeText(3, "new");
  channels_.closeChannel(3);
  EXPECT_EQ(written("FILEBULL"), "new");
}

TEST_F(PairTest, OnlyAnOrdinaryFileIsReplaced) {
  // Opening a FIFO for writing ordinarily waits for a reader, so the refusal must come without
  // such an open, or the test would hang.
  ASSERT_EQ(::mkfifo((folder_.path() / "FIFO").c_str(), 0644), 0);
  // The check applies to what the link leads to, here a device, and not to the link itself.
  ASSERT_EQ(::symlink("/dev/null", (folder_.path() / "DEVICE").c_str()), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A relative name is used because sun_path holds only about a hundred bytes, which the full path
  // of a scratch folder may exceed.
  std::snprintf(address.sun_path, sizeof address.sun_path, "SOCKET");
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"FIFO", "DEVICE", "SOCKET"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf([&] { channels_.openForWriting(name, 3, WriteMode::kReplaceWhole); }), 75);
  }
  ::close(socket);
  EXPECT_TRUE(isLink(folder_, "DEVICE"));
}

// ---- Leftovers and the lock ---------------------------------------------------

TEST(HiddenFileNameTest, OnlyTheProgramsOwnPattern) {
  // Each row after the first breaks one part of the pattern: lower-case digits, 15 digits, 17
  // digits, a G, an upper-case suffix, no leading dot, a lower-case prefix.
  constexpr struct {
    const char* name;
    bool hidden;
  } kCases[] = {
      {".TALLIDEX-0123456789ABCDEF.tmp", true},  {".TALLIDEX-0123456789abcdef.tmp", false},
      {".TALLIDEX-0123456789ABCDE.tmp", false},  {".TALLIDEX-0123456789ABCDEF0.tmp", false},
      {".TALLIDEX-0123456789ABCDEG.tmp", false}, {".TALLIDEX-0123456789ABCDEF.TMP", false},
      {"TALLIDEX-0123456789ABCDEF.tmp", false},  {".tallidex-0123456789ABCDEF.tmp", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isHiddenFileName(c.name), c.hidden);
  }
}

TEST_F(FilesTest, LeftoversOfAKilledRunGoWhereThisRunWrites) {
  const std::string stale = ".TALLIDEX-0123456789ABCDEF.tmp";
  folder_.write(stale, "killed");
  folder_.write("BULL/" + stale, "killed");
  folder_.write("OTHER/" + stale, "not written here");
  // This and the next two entries must outlast the sweep: a name with lower-case digits, a folder
  // whose name fits the pattern, and a link whose name fits it.
  folder_.write(".TALLIDEX-0123456789abcdef.tmp", "not ours");
  folder_.makeFolder(".TALLIDEX-FEDCBA9876543210.tmp");
  ASSERT_EQ(::symlink("OLDCOUNT.DAT", (folder_.path() / ".TALLIDEX-AAAAAAAAAAAAAAAA.tmp").c_str()),
            0);
  // Taking the lock sweeps the working folder alone. BULL is swept once a replacement is opened in
  // it, and OTHER, where nothing is written, is left as it is.
  channels_.lockWorkingFolder();
  EXPECT_FALSE(folder_.exists(stale));
  EXPECT_TRUE(folder_.exists("BULL/" + stale));
  channels_.openForWriting("BULL\\FILEBULL", 3, WriteMode::kReplaceWhole);
  EXPECT_FALSE(folder_.exists("BULL/" + stale));
  EXPECT_TRUE(folder_.exists("OTHER/" + stale));
  EXPECT_TRUE(folder_.exists(".TALLIDEX-0123456789abcdef.tmp"));
  EXPECT_TRUE(folder_.exists(".TALLIDEX-FEDCBA9876543210.tmp"));
  EXPECT_TRUE(isLink(folder_, ".TALLIDEX-AAAAAAAAAAAAAAAA.tmp"));
}

TEST_F(FilesTest, ASecondRunFindsTheLockHeldAndStopsWith70) {
  channels_.lockWorkingFolder();
  // A second table in the same process serves as another run, because each table locks through a
  // descriptor of its own.
  ChannelTable second;
  const RunTimeFailure failure = failureOf([&] { second.lockWorkingFolder(); });
  EXPECT_EQ(failure.number(), 70);
  EXPECT_EQ(failure.hostPath(), folder_.path().string());
  EXPECT_EQ(failure.hostError(), EWOULDBLOCK);
  {
    // The lock goes with the table that holds it.
    ChannelTable third;
    channels_.~ChannelTable();
    // The rebuilt table takes no lock until asked, so the third table finds the folder free.
    new (&channels_) ChannelTable(host_);
    third.lockWorkingFolder();
  }
}

TEST_F(FilesTest, AFileSystemThatCannotLockRunsWithoutTheLock) {
  // These errors mean that no lock can be had here at all, unlike EWOULDBLOCK, which means that
  // another run has it and does stop this one.
  for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL, EBADF}) {
    ChannelTable channels(host_);
    host_.failNext(HostCall::kFlock, error);
    EXPECT_EQ(errorOf([&] { channels.lockWorkingFolder(); }), 0) << error;
  }
}

// ---- The bulletin and the files it must not replace -----------------------------

TEST_F(FilesTest, TheSameFileUnderAnyNameIsRefusedWith55) {
  folder_.write("LISTS/dir1", "list\r\n");
  folder_.write("TALLIDX.CFG", "configuration\r\n");
  ASSERT_EQ(::link((folder_.path() / "LISTS/dir1").c_str(), (folder_.path() / "HARD").c_str()), 0);
  ASSERT_EQ(::symlink("LISTS/dir1", (folder_.path() / "SOFT").c_str()), 0);
  // Links that lead to a file not there yet: its new file would be made there.
  ASSERT_EQ(::symlink("../OLDCOUNT.DAT", (folder_.path() / "LISTS/UP").c_str()), 0);
  // The link says oldcount.dat and the list OLDCOUNT.DAT, and neither exists. They count as the
  // same file, so the case of a missing name must not matter.
  ASSERT_EQ(::symlink("oldcount.dat", (folder_.path() / "LOWER").c_str()), 0);
  ASSERT_EQ(::symlink("NEWFILE", (folder_.path() / "AWAY").c_str()), 0);
  // The last two entries, a missing file and a name that is not valid, must not make the check
  // fail: FILEBULL still gets 0 with both in the list.
  const std::vector<std::string> others = {"TALLIDX.CFG", "OLDCOUNT.DAT", "LISTS\\DIR1",
                                           "LISTS\\MISSING", "BAD+NAME"};
  // HARD is the case no comparison of paths could settle, being a second name of the same file
  // with no link to follow. NOPE\X fails for its missing folder before any comparison, and AWAY
  // leads to a file that is not in the list.
  constexpr struct {
    const char* bulletin;
    int want;
  } kCases[] = {
      {"LISTS\\DIR1", 55}, {"lists\\dir1", 55},    {"HARD", 55},      {"SOFT", 55},
      {"TALLIDX.CFG", 55}, {"OLDCOUNT.DAT", 55},   {"FILEBULL", 0},   {"LISTS\\DIR2", 0},
      {"NOPE\\X", 76},     {"LISTS\\.\\DIR1", 55}, {"LISTS\\UP", 55}, {"LOWER", 55},
      {"AWAY", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bulletin);
    EXPECT_EQ(errorOf([&] { channels_.requireDistinctFile(c.bulletin, others); }), c.want);
  }
  EXPECT_EQ(written("LISTS/dir1"), "list\r\n");
}

// ---- Numbers, names and places --------------------------------------------------

TEST_F(FilesTest, AFailedSearchOfAFolderIsTheHostsFailure) {
  folder_.write("sub/X.TXT", "x");
  // "SUB" is not there as typed; the entry found by listing the folder is
  // then tested with stat, which fails.
  host_.fail(HostCall::kStat, host_.calls(HostCall::kStat) + 2, EIO);
  // FEXIST answers -1 or 0 for there or not there, so a search that the host failed must raise an
  // error and not pass for a missing file.
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("SUB\\X.TXT"); }), 57);
}

TEST_F(FilesTest, OnePlaceOfCallGivesOneValueTwoPlacesTwo) {
  folder_.write("F.TXT", "x");
  // The lambda holds the one call of FEXIST, so its three failures share a place although their
  // numbers, 76, 64 and 52, differ.
  auto test = [&](std::string_view name) { return failureOf([&] { channels_.FEXIST(name); }); };
  const RunTimeFailure missingFolder = test("NOPE\\X");
  const RunTimeFailure badName = test("A+B");
  const RunTimeFailure emptyName = test("");
  EXPECT_EQ(missingFolder.number(), 76);
  EXPECT_EQ(badName.number(), 64);
  EXPECT_EQ(emptyName.number(), 52);
  EXPECT_EQ(missingFolder.place(), badName.place());
  EXPECT_EQ(missingFolder.place(), emptyName.place());

  // The same failure as missingFolder, but raised from another call in the source, so its place
  // must differ.
  const RunTimeFailure elsewhere = failureOf([&] { channels_.FEXIST("NOPE\\X"); });
  EXPECT_EQ(elsewhere.number(), 76);
  EXPECT_NE(elsewhere.place(), missingFolder.place());

  // Through another service, and a failure deep in the host, too.
  auto read = [&](std::string_view name) {
    return failureOf([&] { channels_.openForReading(name, 1); });
  };
  const RunTimeFailure missing = read("MISSING.TXT");
  host_.failNext(HostCall::kOpen, EACCES);
  const RunTimeFailure refused = read("F.TXT");
  EXPECT_EQ(missing.number(), 53);
  EXPECT_EQ(refused.number(), 75);
  // One fails because the name is not found, the other in the host's open; both still carry the
  // place where the service was called.
  EXPECT_EQ(missing.place(), refused.place());
  EXPECT_NE(missing.place(), missingFolder.place());
}

// A service called from the step run just before a commit's files go in
// place keeps its own place of call, not the commit's.
TEST_F(FilesTest, AFailureInsideTheStepBeforePlacingKeepsItsOwnPlace) {
  // Called directly and again from within the commit, this lambda keeps a single call of
  // deleteFiles in the source, so the two places can be compared.
  auto removeMissing = [&] { channels_.deleteFiles("NOPE.TXT"); };
  const RunTimeFailure direct = failureOf(removeMissing);
  channels_.openForWriting("NEW.TXT", 1, WriteMode::kReplaceWhole);
  const RunTimeFailure before =
      failureOf([&] { channels_.commitReplacements({1}, removeMissing); });
  EXPECT_EQ(before.number(), 53);
  EXPECT_EQ(before.dosName(), "NOPE.TXT");
  EXPECT_EQ(before.place(), direct.place());
  EXPECT_FALSE(channels_.anyOpen());
  // The step runs before the first rename, so its failure leaves the new file without its name,
  // and the channel is freed along with it.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "NEW.TXT"));
}

TEST_F(FilesTest, AFailureNamesItsFileAndTheHostsReason) {
  folder_.write("F.TXT", "x");
  host_.failNext(HostCall::kOpen, EACCES);
  const RunTimeFailure refused = failureOf([&] { channels_.openForReading("f.txt", 1); });
  EXPECT_EQ(refused.number(), 75);
  // The DOS name is kept as the caller typed it, while the host path has the spelling found on
  // disk.
  EXPECT_EQ(refused.dosName(), "f.txt");
  EXPECT_EQ(refused.hostPath(), (folder_.path() / "F.TXT").string());
  EXPECT_EQ(refused.hostError(), EACCES);
  const RunTimeFailure missing = failureOf([&] { channels_.FEXIST("NOPE\\X"); });
  EXPECT_EQ(missing.dosName(), "NOPE\\X");
  // The missing folder was noticed by the search and not by a failing host call, so there is no
  // errno to hand on.
  EXPECT_EQ(missing.hostError(), 0);
}

// A working directory deeper than the host's 4096-byte path limit.
class DeepFolder {
 public:
  // The folder is made and entered level by level with relative names, because a full path to the
  // deeper levels would exceed the limit itself.
  explicit DeepFolder(int levels) : levels_(levels) {
    const std::string part(200, 'd');
    for (int level = 0; level < levels_; ++level) {
      if (::mkdir(part.c_str(), 0755) != 0 || ::chdir(part.c_str()) != 0) {
        throw std::runtime_error("cannot make the deep folder");
      }
    }
  }
  ~DeepFolder() {
    // Emptied from the inside, by names relative to the working directory.
    const std::string part(200, 'd');
    std::vector<std::string> names;
    realHostFiles().listDirectory(".", names);
    for (const std::string& name : names) ::unlink(name.c_str());
    // Each round leaves one folder and removes it from its parent, so the last one ends in the
    // folder where the constructor began. When a step up fails the loop stops, as the names after
    // it would count from the wrong folder.
    for (int level = 0; level < levels_; ++level) {
      if (::chdir("..") != 0) return;
      ::rmdir(part.c_str());
    }
  }

 private:
  int levels_;
};

TEST_F(FilesTest, AWorkingDirectoryLongerThanThePathLimitWorks) {
  {
    // 25 levels of 200 characters and a slash make 5025 bytes, above the limit of 4096.
    DeepFolder deep(25);  // over 5000 bytes
    // Declared after the deep folder, so the table goes first and lets its lock and files go
    // before the folders are removed.
    ChannelTable channels;
    channels.lockWorkingFolder();
    channels.openForWriting("OLDCOUNT.DAT", 4, WriteMode::kReplaceWhole);
    channels.writeText(4, "deep");
    channels.closeChannel(4);
    EXPECT_EQ(channels.FEXIST("oldcount.dat"), -1);
    channels.openForReading("OLDCOUNT.DAT", 1);
    EXPECT_EQ(channels.readLine(1), "deep");
    channels.closeChannel(1);
    channels.deleteFiles("OLDCOUNT.DAT");
    EXPECT_EQ(channels.FEXIST("OLDCOUNT.DAT"), 0);
  }
  // An empty list shows that the deep folder came apart completely, which it could not if a hidden
  // file had been left where the unlinks missed it.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tallidex
