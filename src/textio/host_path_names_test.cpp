// SPDX-License-Identifier: MIT
// Files named by a host path from the command line: taken exactly as given,
// read whole, written as replacements, and compared with DOS names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

#include "textio/error_of.h"
#include "textio/run_error.h"
#include "textio/scratch_folder.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

// The relative paths given to mkfifo, symlink and bind land beside the files of `folder` because
// the scratch folder is the working directory while the test runs.
TEST(HostPathNames, AFileIsReadWholeByteForByteOrFoundMissing) {
  ScratchFolder folder;
  // The explicit length keeps the bytes after \0, which would otherwise end the string. The
  // literal is split because the c would be read as another hex digit of \x1A.
  const std::string bytes(
      "a\r\nb\x1A"
      "c\0d",
      8);  // byte 26 ends no data here
  folder.write("in/Names.txt", bytes);
  folder.makeFolder("in/folder");
  ASSERT_EQ(::mkfifo("in/fifo", 0600), 0);
  ASSERT_EQ(::symlink("nowhere", "in/dangling"), 0);
  // The link names itself, so following it ends in ELOOP, which the host error table turns into
  // 75.
  ASSERT_EQ(::symlink("loop", "in/loop"), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A relative path keeps the name short enough for sun_path, however long the scratch folder's
  // own path is.
  std::strcpy(address.sun_path, "in/socket");
  // bind is what creates the socket's entry in the folder; nothing has to listen on it.
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ChannelTable channels;
  EXPECT_EQ(channels.readWholeFile(hostFileName("in/Names.txt"), true), bytes);
  EXPECT_EQ(channels.readWholeFile(hostFileName(folder.path().string() + "/in/Names.txt"), true),
            bytes);
  // No case-blind search and no 8.3 shaping for a host path.
  EXPECT_EQ(channels.readWholeFile(hostFileName("in/NAMES.TXT"), false), std::nullopt);
  // With false a missing file comes back as nullopt, and a link to nowhere counts as missing. The
  // table below asks for the same path with true and gets error 53.
  EXPECT_EQ(channels.readWholeFile(hostFileName("in/dangling"), false), std::nullopt);
  struct Case {
    const char* path;
    int error;
  };
  // 53 is a missing file in a folder that exists, and 76 a path whose folder is missing or is
  // itself a file. 75 is an entry that exists but is no readable file, such as a FIFO, which must
  // be refused without waiting for a writer. The empty name gives 52.
  const Case kCases[] = {
      {"in/missing", 53}, {"in/dangling", 53}, {"gone/x", 76}, {"in/Names.txt/x", 76},
      {"in/folder", 75},  {"in/fifo", 75},     {"in/", 75},    {"", 52},
      {"in/socket", 75},  {"in/loop", 75},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(errorOf([&] { channels.readWholeFile(hostFileName(c.path), true); }), c.error);
  }
  try {
    channels.readWholeFile(hostFileName("in/missing"), true);
    FAIL();
  } catch (const RunTimeFailure& failure) {
    // The failure carries the name as it was given and also the absolute path that was tried.
    EXPECT_EQ(failure.dosName(), "in/missing");
    EXPECT_EQ(failure.hostPath(), folder.path().string() + "/in/missing");
  }
  // None of the reads, failed ones included, may leave a channel open.
  EXPECT_FALSE(channels.anyOpen());
  ::close(listening);
}

TEST(HostPathNames, AReplacementGoesInPlaceUnderTheNameAsGiven) {
  ScratchFolder folder;
  folder.makeFolder("out");
  ChannelTable channels;
  channels.openForWriting(hostFileName("out/report.json"), 6, WriteMode::kReplaceWhole);
  channels.writeText(6, "{}\n");
  // commitReplacements takes a group of channels; here the group is channel 6 alone.
  const int group[] = {6};
  channels.commitReplacements(group);
  // The exact list also shows that no temporary name is left beside the report.
  EXPECT_EQ(folder.names("out"), std::vector<std::string>{"report.json"});
  EXPECT_EQ(folder.read("out/report.json"), "{}\n");
  // A missing folder is reported by the open, before any text is written.
  EXPECT_EQ(errorOf([&] {
              channels.openForWriting(hostFileName("none/x"), 6, WriteMode::kReplaceWhole);
            }),
            76);
  EXPECT_EQ(
      errorOf([&] { channels.openForWriting(hostFileName("out/."), 6, WriteMode::kReplaceWhole); }),
      75);
  EXPECT_FALSE(channels.anyOpen());
}

TEST(HostPathNames, AHostPathAndADosNameOfOneFileAreTheSameFile) {
  ScratchFolder folder;
  folder.write("bull/filebull", "old\r\n");
  folder.write("bull/other", "other\r\n");
  ChannelTable channels;
  const std::vector<FileName> dos = {dosFileName("BULL\\FILEBULL")};
  // 55 means both names reach one file: the DOS name finds the lower-case entry, although the host
  // path is matched exactly.
  EXPECT_EQ(errorOf([&] { channels.requireDistinctFile(hostFileName("bull/filebull"), dos); }), 55);
  EXPECT_EQ(errorOf([&] { channels.requireDistinctFile(hostFileName("bull/other"), dos); }), 0);
  // Not there yet: a DOS name is made upper case, so a host path in any
  // case of it would meet it once it is.
  const std::vector<FileName> missing = {dosFileName("BULL\\NEW")};
  EXPECT_EQ(errorOf([&] { channels.requireDistinctFile(hostFileName("bull/new"), missing); }), 55);
  // Whole names are compared, so NEW does not clash with newer, which merely begins with it.
  EXPECT_EQ(errorOf([&] { channels.requireDistinctFile(hostFileName("bull/newer"), missing); }), 0);
}

}  // namespace
}  // namespace tallidex
