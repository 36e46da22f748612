// SPDX-License-Identifier: MIT
#include "textio/memory_host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "textio/fault_host_files.h"
#include "textio/scratch_folder.h"

namespace tallidex {
namespace {

// What a call gave, as text that both hosts must agree on: the result, or
// -1 and the errno's name.
std::string failed() { return std::string("-1 ") + strerrorname_np(errno); }
// The errno is read as soon as the wrapped call has returned, so nothing that could change it may
// come between the two. Any result from 0 up is printed as it is: a seek to offset 2 gives "2".
std::string outcome(long result) { return result < 0 ? failed() : std::to_string(result); }
// The outcomes of several calls in a row: a braced list runs them in order.
std::string inOrder(std::initializer_list<std::string> outcomes) {
  // Joins with "; " and puts no separator before the first. On the planted LIST.TXT, a seek to 2
  // followed by a read of 3 gives 2; "llo". A row can so check a call and its effect in one
  // comparison.
  std::string text;
  for (const std::string& one : outcomes) text += (text.empty() ? "" : "; ") + one;
  return text;
}

// Inode numbers, owners and times are left out because two hosts cannot agree on them. What
// remains can be compared as text: a 7-byte file with mode 0644 and one name gives "file 7 bytes 1
// links mode 644".
std::string describe(const struct stat& info) {
  std::string type = S_ISREG(info.st_mode)   ? "file"
                     : S_ISDIR(info.st_mode) ? "folder"
                     : S_ISLNK(info.st_mode) ? "link"
                                             : "other";
  if (S_ISDIR(info.st_mode)) return type;  // sizes and counts of folders differ by file system
  // Large enough for the masked mode: 07777 prints as four octal digits, plus the terminating
  // zero.
  char mode[8];
  // The mask drops the type bits, which the word in front already tells, and keeps the permission,
  // set-id and sticky bits.
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
  return type + " " + std::to_string(info.st_size) + " bytes " + std::to_string(info.st_nlink) +
         " links mode " + mode;
}

// The descriptors a table's calls hold from row to row, by name.
struct Session {
  // Held by reference, so the host must outlive the session.
  HostFiles& host;
  // Closing a descriptor does not remove its name. A later row can therefore use the old number on
  // purpose to see how the host answers for a closed descriptor. Opening under the same name again
  // replaces the number.
  std::map<std::string, int> fds;

  // Success gives the fixed word "open" and not the descriptor, since the two hosts number theirs
  // independently. A failed open leaves whatever the name stood for before.
  std::string open(const std::string& name, const std::string& path, int flags,
                   mode_t mode = kNewFileMode) {
    const int fd = host.open(path, flags, mode);
    if (fd < 0) return failed();
    fds[name] = fd;
    return "open";
  }
  // The quotes keep the end of a file, which reads as "", apart from a failure text. The buffer is
  // cut to the bytes received, so a short read shows as shorter text.
  std::string read(const std::string& name, std::size_t size) {
    std::string buffer(size, '\0');
    const ssize_t got = host.read(fd(name), buffer.data(), size);
    if (got < 0) return failed();
    return "\"" + buffer.substr(0, static_cast<std::size_t>(got)) + "\"";
  }
  // The outcome is the count of bytes taken, so a partial write shows as a smaller number instead
  // of passing as success.
  std::string write(const std::string& name, const std::string& bytes) {
    return outcome(host.write(fd(name), bytes.data(), bytes.size()));
  }
  // Leaves the name in fds, which the rows that close twice or use a closed descriptor depend on.
  std::string close(const std::string& name) { return outcome(host.close(fd(name))); }
  std::string stat(const std::string& path) {
    struct stat info;
    return host.stat(path, &info) == 0 ? describe(info) : failed();
  }
  // A link is described by itself, not by what it leads to: the size of TO_LIST is 8, the length
  // of its target text "LIST.TXT".
  std::string lstat(const std::string& path) {
    struct stat info;
    return host.lstat(path, &info) == 0 ? describe(info) : failed();
  }
  std::string fstat(const std::string& name) {
    struct stat info;
    return host.fstat(fd(name), &info) == 0 ? describe(info) : failed();
  }
  std::string readLink(const std::string& path) {
    std::string target;
    return host.readLink(path, target) == 0 ? target : failed();
  }
  std::string list(const std::string& path) {
    std::vector<std::string> names;
    if (host.listDirectory(path, names) != 0) return failed();
    // A folder hands out its names in no promised order, so they are sorted before the hosts are
    // compared.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
  }
  // A descriptor never opened stands for one that is not open (EBADF).
  int fd(const std::string& name) const {
    // Looked up with find, so asking for an unknown name adds no entry to the map. The 999 stands
    // for a closed descriptor as long as neither host has opened that many.
    const auto found = fds.find(name);
    return found == fds.end() ? 999 : found->second;
  }
};

// One row of the table. The same function runs against both sessions, so it must reach the host
// through its Session argument alone; the text is just for the message when the answers differ.
struct Call {
  const char* what;
  std::function<std::string(Session&)> run;
};

// The same tree on either host, made through host calls where the host has them.
void plant(HostFiles& host, const std::function<void(const std::string&)>& makeFolder,
           const std::function<void(const std::string&, const std::string&)>& makeLink,
           const std::string& root) {
  // Folders come before the files: opening with O_CREAT makes the file but no folder above it, so
  // SUB/INNER.DAT needs SUB to be there.
  makeFolder(root + "/SUB");
  makeFolder(root + "/EMPTY");
  // The ASSERT macros return from the function they stand in, so this lambda must keep returning
  // nothing.
  auto put = [&](const std::string& path, const std::string& bytes) {
    const int fd = host.open(path, kWriteFlags | O_CREAT, kNewFileMode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(host.write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(host.close(fd), 0);
  };
  // These 7 bytes are what the reading rows count on: a read of 4 gives "hell", the next one the
  // remaining "o\r\n", and the one after that nothing.
  put(root + "/LIST.TXT", "hello\r\n");
  put(root + "/SUB/INNER.DAT", "x");
  // A relative target is resolved from the folder holding the link, so the plain name is enough
  // here.
  makeLink(root + "/TO_LIST", "LIST.TXT");
  makeLink(root + "/TO_SUB", "SUB");
  // MISSING.TXT must not be planted: the rows first need the link to lead nowhere, and a later one
  // creates that file by opening through the link.
  makeLink(root + "/DANGLING", "MISSING.TXT");
  // Leads to itself, so following it can never arrive; lookups have to give up with an error
  // instead of going round for good.
  makeLink(root + "/LOOP", "LOOP");
  // Holds the full path, so both trees must lie under the same root for this link to lead to the
  // same place.
  makeLink(root + "/ABSOLUTE", root + "/SUB/INNER.DAT");
}

// Every kind of call the program makes, with the answers a local Linux file
// system gives for the cases the text-file service meets: each row runs on
// the real disk and on the memory host, and the two must answer alike.
const std::vector<Call>& calls() {
  // The order of the rows is part of the test. They share one session and one tree, and later rows
  // use the descriptors, files and locks that earlier ones left. Put a new row where its names are
  // free, and close in a following row whatever it opens.
  static const std::vector<Call> table = {
      {"stat a file", [](Session& s) { return s.stat("LIST.TXT"); }},
      {"stat a missing file", [](Session& s) { return s.stat("MISSING"); }},
      {"stat below a file", [](Session& s) { return s.stat("LIST.TXT/X"); }},
      {"stat below a missing folder", [](Session& s) { return s.stat("MISSING/X"); }},
      {"stat an empty path", [](Session& s) { return s.stat(""); }},
      {"stat through a link", [](Session& s) { return s.stat("TO_LIST"); }},
      {"lstat of a link", [](Session& s) { return s.lstat("TO_LIST"); }},
      {"stat a dangling link", [](Session& s) { return s.stat("DANGLING"); }},
      {"lstat a dangling link", [](Session& s) { return s.lstat("DANGLING"); }},
      {"stat a link to itself", [](Session& s) { return s.stat("LOOP"); }},
      {"stat through a folder link", [](Session& s) { return s.stat("TO_SUB/INNER.DAT"); }},
      {"stat through an absolute link", [](Session& s) { return s.stat("ABSOLUTE"); }},
      {"stat with ..", [](Session& s) { return s.stat("SUB/../LIST.TXT"); }},
      {"stat a file with a slash after it", [](Session& s) { return s.stat("LIST.TXT/"); }},
      {"stat a folder with a slash after it", [](Session& s) { return s.stat("SUB/"); }},
      {"stat above the root", [](Session& s) { return s.stat("/../.."); }},
      {"stat a part too long", [](Session& s) { return s.stat(std::string(256, 'A')); }},
      {"readLink of a link", [](Session& s) { return s.readLink("TO_LIST"); }},
      {"readLink of a file", [](Session& s) { return s.readLink("LIST.TXT"); }},
      {"readLink of nothing", [](Session& s) { return s.readLink("MISSING"); }},

      {"open to read", [](Session& s) { return s.open("r", "LIST.TXT", kReadFlags); }},
      {"read part", [](Session& s) { return s.read("r", 4); }},
      {"read the rest", [](Session& s) { return s.read("r", 100); }},
      {"read at the end", [](Session& s) { return s.read("r", 100); }},
      {"seek and read",
       [](Session& s) { return inOrder({outcome(s.host.seek(s.fd("r"), 2)), s.read("r", 3)}); }},
      {"seek back to the start",
       [](Session& s) { return inOrder({outcome(s.host.seek(s.fd("r"), 0)), s.read("r", 4)}); }},
      {"seek before the start", [](Session& s) { return outcome(s.host.seek(s.fd("r"), -1)); }},
      {"seek beyond the end",
       [](Session& s) { return inOrder({outcome(s.host.seek(s.fd("r"), 99)), s.read("r", 4)}); }},
      {"seek a descriptor not open", [](Session& s) { return outcome(s.host.seek(999, 0)); }},
      {"write on a reading descriptor", [](Session& s) { return s.write("r", "x"); }},
      {"fstat", [](Session& s) { return s.fstat("r"); }},
      {"close", [](Session& s) { return s.close("r"); }},
      {"close again", [](Session& s) { return s.close("r"); }},
      {"read a closed descriptor", [](Session& s) { return s.read("r", 1); }},
      {"fsync a closed descriptor",
       [](Session& s) { return outcome(s.host.fsync(s.fd("r"))); }},
      {"open a missing file to read", [](Session& s) { return s.open("m", "NONE", kReadFlags); }},
      {"open a folder to write", [](Session& s) { return s.open("d", "SUB", kWriteFlags); }},
      {"open a folder to read", [](Session& s) { return s.open("d", "SUB", kReadFlags); }},
      {"read a folder", [](Session& s) { return s.read("d", 10); }},
      {"close the folder", [](Session& s) { return s.close("d"); }},
      {"open a file as a folder",
       [](Session& s) { return s.open("x", "LIST.TXT", O_RDONLY | O_DIRECTORY); }},

      {"create", [](Session& s) { return s.open("w", "NEW.TXT", kWriteFlags | O_CREAT); }},
      {"write", [](Session& s) { return s.write("w", "abc"); }},
      {"read on a writing descriptor", [](Session& s) { return s.read("w", 1); }},
      {"fstat the new file", [](Session& s) { return s.fstat("w"); }},
      {"fchmod", [](Session& s) { return outcome(s.host.fchmod(s.fd("w"), 0600)); }},
      {"fsync", [](Session& s) { return outcome(s.host.fsync(s.fd("w"))); }},
      {"close the new file", [](Session& s) { return s.close("w"); }},
      {"stat the new file", [](Session& s) { return s.stat("NEW.TXT"); }},
      {"create anew an existing file",
       [](Session& s) { return s.open("e", "NEW.TXT", kWriteFlags | O_CREAT | O_EXCL); }},
      {"create anew over a link",
       [](Session& s) { return s.open("e", "TO_LIST", kWriteFlags | O_CREAT | O_EXCL); }},
      {"create anew over a dangling link",
       [](Session& s) { return s.open("e", "DANGLING", kWriteFlags | O_CREAT | O_EXCL); }},
      {"create through a dangling link",
       [](Session& s) { return s.open("c", "DANGLING", kWriteFlags | O_CREAT); }},
      {"close what the link made", [](Session& s) { return s.close("c"); }},
      {"stat what the link made", [](Session& s) { return s.stat("MISSING.TXT"); }},
      {"create in a missing folder",
       [](Session& s) { return s.open("c", "NOWHERE/X", kWriteFlags | O_CREAT); }},
      {"create below a file",
       [](Session& s) { return s.open("c", "LIST.TXT/X", kWriteFlags | O_CREAT); }},
      {"truncate", [](Session& s) { return s.open("t", "NEW.TXT", kWriteFlags | O_TRUNC); }},
      {"fstat the truncated file", [](Session& s) { return s.fstat("t"); }},
      {"write twice (1)", [](Session& s) { return s.write("t", "12345"); }},
      {"write twice (2)", [](Session& s) { return s.write("t", "678"); }},
      {"close the truncated file", [](Session& s) { return s.close("t"); }},
      {"read back", [](Session& s) { return inOrder({s.open("b", "NEW.TXT", kReadFlags), s.read("b", 99)}); }},
      {"close the read back", [](Session& s) { return s.close("b"); }},

      {"unnamed file", [](Session& s) { return s.open("u", "SUB", O_TMPFILE | kWriteFlags); }},
      {"unnamed file's links", [](Session& s) { return s.fstat("u"); }},
      {"unnamed file written", [](Session& s) { return s.write("u", "tmp"); }},
      {"unnamed file named",
       [](Session& s) { return outcome(s.host.linkUnnamed(s.fd("u"), "SUB/NAMED.TMP")); }},
      {"named file's stat", [](Session& s) { return s.stat("SUB/NAMED.TMP"); }},
      {"named again over a name",
       [](Session& s) { return outcome(s.host.linkUnnamed(s.fd("u"), "SUB/INNER.DAT")); }},
      {"unnamed file closed", [](Session& s) { return s.close("u"); }},
      {"unnamed file in a file",
       [](Session& s) { return s.open("u", "LIST.TXT", O_TMPFILE | kWriteFlags); }},

      {"hard link", [](Session& s) { return outcome(s.host.link("LIST.TXT", "HARD.TXT")); }},
      {"hard link's count", [](Session& s) { return s.stat("LIST.TXT"); }},
      {"hard link of a folder", [](Session& s) { return outcome(s.host.link("SUB", "SUB2")); }},
      {"hard link over a name",
       [](Session& s) { return outcome(s.host.link("LIST.TXT", "NEW.TXT")); }},
      {"hard link of nothing", [](Session& s) { return outcome(s.host.link("NONE", "NONE2")); }},
      {"hard link of a link itself",
       [](Session& s) {
         // By this row MISSING.TXT exists, so a call that followed DANGLING would succeed as well.
         // The lstat tells the two apart: a link to the link itself shows as "link", a followed
         // one as "file".
         return inOrder({outcome(s.host.link("DANGLING", "LINK2")), s.lstat("LINK2")});
       }},

      {"rename a file over a folder",
       [](Session& s) { return outcome(s.host.rename("NEW.TXT", "EMPTY")); }},
      {"rename a folder over a file",
       [](Session& s) { return outcome(s.host.rename("EMPTY", "NEW.TXT")); }},
      {"rename a folder over a full one",
       [](Session& s) { return outcome(s.host.rename("EMPTY", "SUB")); }},
      {"rename a folder into itself",
       [](Session& s) { return outcome(s.host.rename("SUB", "SUB/DEEPER")); }},
      {"rename onto another name of the same file",
       [](Session& s) {
         // Both names belong to one inode, and in that case rename reports success and changes
         // nothing. The listing shows that HARD.TXT is still there, which the row on the replaced
         // file's other name needs.
         return inOrder({outcome(s.host.rename("HARD.TXT", "LIST.TXT")), s.list(".")});
       }},
      {"rename nothing", [](Session& s) { return outcome(s.host.rename("NONE", "NONE2")); }},
      {"rename into a missing folder",
       [](Session& s) { return outcome(s.host.rename("NEW.TXT", "NOWHERE/NEW.TXT")); }},
      {"rename over a file",
       [](Session& s) { return outcome(s.host.rename("NEW.TXT", "LIST.TXT")); }},
      {"the replaced file's other name", [](Session& s) { return s.stat("HARD.TXT"); }},
      {"the new file in its place", [](Session& s) { return s.stat("LIST.TXT"); }},
      {"rename a link", [](Session& s) { return outcome(s.host.rename("TO_SUB", "TO_SUB2")); }},
      {"the link renamed", [](Session& s) { return s.stat("TO_SUB2/INNER.DAT"); }},
      {"rename an empty folder over one",
       [](Session& s) {
         // EMPTY is still in place because the earlier attempts to rename it, over NEW.TXT and
         // over SUB, are refused. Here the target name is free, so the folder moves from one
         // parent to another and the listing of SUB shows it.
         return inOrder({outcome(s.host.rename("EMPTY", "SUB/NEWEMPTY")), s.list("SUB")});
       }},

      {"unlink a folder", [](Session& s) { return outcome(s.host.unlink("SUB")); }},
      {"unlink nothing", [](Session& s) { return outcome(s.host.unlink("NONE")); }},
      {"unlink a link", [](Session& s) { return inOrder({outcome(s.host.unlink("TO_SUB2")), s.list(".")}); }},
      {"unlink a file", [](Session& s) { return outcome(s.host.unlink("HARD.TXT")); }},
      {"unlink below a file", [](Session& s) { return outcome(s.host.unlink("LIST.TXT/X")); }},
      {"unlink an open file",
       [](Session& s) {
         // Removing the name does not end the file while a descriptor holds it: fstat still
         // answers, now with 0 links. MISSING.TXT was created through DANGLING and never written,
         // so its size is 0.
         return inOrder({s.open("o", "MISSING.TXT", kReadFlags),
                         outcome(s.host.unlink("MISSING.TXT")), s.fstat("o"), s.close("o")});
       }},

      {"list a folder", [](Session& s) { return s.list("SUB"); }},
      {"list through a link", [](Session& s) { return s.list("ABSOLUTE/.."); }},
      {"list a file", [](Session& s) { return s.list("LIST.TXT"); }},
      {"list nothing", [](Session& s) { return s.list("NONE"); }},

      {"lock", [](Session& s) { return s.open("l1", ".", O_RDONLY | O_DIRECTORY); }},
      {"lock a second time", [](Session& s) { return s.open("l2", ".", O_RDONLY | O_DIRECTORY); }},
      {"exclusive lock", [](Session& s) { return outcome(s.host.flock(s.fd("l1"), LOCK_EX | LOCK_NB)); }},
      {"the same descriptor again",
       [](Session& s) { return outcome(s.host.flock(s.fd("l1"), LOCK_EX | LOCK_NB)); }},
      {"exclusive lock held elsewhere",
       [](Session& s) { return outcome(s.host.flock(s.fd("l2"), LOCK_EX | LOCK_NB)); }},
      {"shared lock held elsewhere",
       [](Session& s) { return outcome(s.host.flock(s.fd("l2"), LOCK_SH | LOCK_NB)); }},
      {"let go", [](Session& s) { return outcome(s.host.flock(s.fd("l1"), LOCK_UN)); }},
      {"lock once let go",
       [](Session& s) { return outcome(s.host.flock(s.fd("l2"), LOCK_SH | LOCK_NB)); }},
      {"shared beside shared",
       [](Session& s) { return outcome(s.host.flock(s.fd("l1"), LOCK_SH | LOCK_NB)); }},
      {"closing lets go",
       [](Session& s) {
         // Both l1 and l2 hold a shared lock here and neither is unlocked first. The exclusive
         // lock on l3 succeeds only if the two closes released them. LOCK_NB turns a conflict into
         // an error; waiting would never end, as this same thread holds the other locks.
         return inOrder({s.close("l1"), s.close("l2"), s.open("l3", ".", O_RDONLY | O_DIRECTORY),
                         outcome(s.host.flock(s.fd("l3"), LOCK_EX | LOCK_NB)), s.close("l3")});
       }},
      {"lock a closed descriptor",
       [](Session& s) { return outcome(s.host.flock(s.fd("l3"), LOCK_EX | LOCK_NB)); }},
      {"the working directory's end",
       [](Session& s) {
         // Just the last part is compared, slash included, so "/tmp/abc" gives "/abc" and the
         // spelling of the folders above does not matter. The path must contain a slash: on an
         // empty one rfind finds nothing and substr throws.
         const std::string path = s.host.currentDirectory();
         return path.substr(path.rfind('/'));
       }},
  };
  return table;
}

// Plants the same tree on a real folder and in memory, then runs the table on both in step. The
// disk's answer is the expected value, so no expected texts are kept in the test.
TEST(MemoryHostTest, AnswersEveryCallAsTheDiskDoes) {
  const ScratchFolder disk;
  const std::string root = disk.path().string();
  HostFiles& real = realHostFiles();
  plant(
      real, [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; },
      [](const std::string& path, const std::string& target) {
        // symlink takes the target first and the new path second, the reverse of this lambda's
        // parameters.
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
      },
      root);
  MemoryHostFiles memory;
  // A new memory host holds nothing but "/", so the root is made before it becomes the working
  // directory. It has the same path as the disk folder, which makes absolute paths and link
  // targets identical on both.
  memory.makeFolder(root);
  memory.setCurrentDirectory(root);
  plant(
      memory, [&](const std::string& path) { memory.makeFolder(path, 0755); },
      [&](const std::string& path, const std::string& target) { memory.makeLink(path, target); },
      root);

  // Separate sessions, because a descriptor number from one host means nothing on the other.
  Session onDisk{real, {}};
  Session inMemory{memory, {}};
  // EXPECT lets the table run on after a difference. From then on the two trees may no longer
  // match, so look at the first failing row before the later ones.
  for (const Call& call : calls()) {
    const std::string expected = call.run(onDisk);
    EXPECT_EQ(call.run(inMemory), expected) << call.what;
  }
  // Catches what a row may have left open on the disk. Names stay in the map after their close, so
  // closing again fails for those, and the result is ignored.
  for (const auto& [name, fd] : onDisk.fds) real.close(fd);
  // Memory gets no such sweep: the rows themselves must have closed everything they opened there.
  EXPECT_EQ(memory.openDescriptors(), 0);
}

// Checks that a change shows in the modification time while the inode number stays, and that equal
// contents do not make two files the same.
TEST(MemoryHostTest, IdentitiesMoveWithEveryChange) {
  MemoryHostFiles host;
  host.writeFile("/A", "one");
  struct stat before, after, other;
  ASSERT_EQ(host.stat("/A", &before), 0);
  const int fd = host.open("/A", kWriteFlags, 0);
  // Overwrites one byte of three, so the size stays 3 and cannot reveal the change; the
  // modification time has to.
  ASSERT_EQ(host.write(fd, "x", 1), 1);
  ASSERT_EQ(host.fstat(fd, &after), 0);
  host.close(fd);
  // Same bytes as /A first had, and /A still exists, so the two must have different inode numbers.
  host.writeFile("/B", "one");
  ASSERT_EQ(host.stat("/B", &other), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // Seconds and nanoseconds are joined into one number, so a step in either counts: 1 s and 5 ns
  // make 1'000'000'005.
  EXPECT_NE(before.st_mtim.tv_nsec + before.st_mtim.tv_sec * 1'000'000'000LL,
            after.st_mtim.tv_nsec + after.st_mtim.tv_sec * 1'000'000'000LL);
  EXPECT_NE(before.st_ino, other.st_ino);
  // The write began at offset 0 and kWriteFlags alone does not truncate, so "one" became "xne".
  EXPECT_EQ(host.readFile("/A"), "xne");
  // Also covers the helpers: writeFile and readFile must leave no descriptor behind.
  EXPECT_EQ(host.openDescriptors(), 0);
}

// Permission bits count for a user other than root, as on disk.
TEST(MemoryHostTest, AUserOtherThanRootMeetsThePermissionBits) {
  MemoryHostFiles host;
  // The tree is built before setUser, while the host still acts as root, so root owns it and user
  // 1000 meets the bits for others.
  host.makeFolder("/home/ro", 0555);
  host.writeFile("/home/READONLY.TXT", "x", 0444);
  host.setUser(1000, 1000);
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"write a read-only file", [&] { return host.open("/home/READONLY.TXT", kWriteFlags, 0); },
       EACCES},
      {"create in a read-only folder",
       [&] { return host.open("/home/ro/NEW", kWriteFlags | O_CREAT, 0666); }, EACCES},
      // The folder is root's, 0755: no write for another user.
      {"unlink in a folder of root's", [&] { return host.unlink("/home/READONLY.TXT"); }, EACCES},
  };
  for (const Case& c : cases) {
    // Cleared for each case because all three expect EACCES: a call that returned -1 without
    // setting errno would otherwise pass on the value left by the case before.
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
  // Mode 0444 lets others read, so this open succeeds where the one for writing was refused. It
  // also needs the refused unlink to have left the file in place.
  const int fd = host.open("/home/READONLY.TXT", kReadFlags, 0);
  ASSERT_GE(fd, 0);
  // Giving a file away is a matter of privilege, not of permission bits, hence EPERM and not
  // EACCES.
  EXPECT_EQ(host.fchown(fd, 0, 0), -1);
  EXPECT_EQ(errno, EPERM);
  host.close(fd);
}

TEST(MemoryHostTest, AFullDiskTakesFewerBytesThenNone) {
  MemoryHostFiles host;
  host.writeFile("/OLD", "12345");
  // The limit counts what is already stored: /OLD takes 5 of the 8 bytes, which leaves 3 for /NEW.
  host.limitSpace(8);
  const int fd = host.open("/NEW", kWriteFlags | O_CREAT, 0666);
  // With room for 3 of the 6 bytes, the write reports the part it took and no error. ENOSPC comes
  // with the next write, when nothing fits.
  EXPECT_EQ(host.write(fd, "abcdef", 6), 3);
  EXPECT_EQ(host.write(fd, "g", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  host.close(fd);
  // Holds exactly the bytes that were reported as written; the refused "g" left no trace.
  EXPECT_EQ(host.readFile("/NEW"), "abc");
}

// The fault host wraps the memory host as it wraps the disk.
TEST(MemoryHostTest, FaultsComposeWithTheMemoryHost) {
  // Declared before the fault host that wraps it, so it is destroyed after it.
  MemoryHostFiles memory;
  memory.writeFile("/F", "abcdef");
  FaultHostFiles host(memory);
  host.limitReads(2);
  // Aims at the second read; the reads before and after it go through, each cut to 2 bytes by the
  // limit above.
  host.fail(HostCall::kRead, 2, EIO);
  const int fd = host.open("/F", kReadFlags, 0);
  char buffer[8];
  EXPECT_EQ(host.read(fd, buffer, sizeof buffer), 2);
  EXPECT_EQ(host.read(fd, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
  // The first read moved the position by the 2 bytes it delivered and the failed one not at all,
  // so this read continues with "cd".
  EXPECT_EQ(host.read(fd, buffer, sizeof buffer), 2);
  // read adds no terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(buffer, 2), "cd");
  host.close(fd);
}

}  // namespace
}  // namespace tallidex
