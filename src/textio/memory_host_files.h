// SPDX-License-Identifier: MIT
// A host for tests whose files live in memory.
//
// MemoryHostFiles keeps folders, ordinary files and symbolic links in a tree
// of its own and answers every host call as Linux does for a local file
// system: the same return values and errno values for missing entries, a
// file where a folder is needed, a folder where a file is needed, names
// taken, links that lead nowhere or in a circle, descriptors that are not
// open or not open for that. Each entry has an inode number, a link count
// and a modification time that moves at every change, so identities behave
// as on disk; flock locks exclude each other; O_TMPFILE files have no name
// until linkUnnamed gives them one. Permission bits are honoured for a user
// other than root (setUser). A test fails calls on purpose by wrapping the
// host in a FaultHostFiles.
//
// It is safe to use from several threads at once (one lock around every
// call). MemoryFolder is the working folder of a test on such a host, with
// the helpers ScratchFolder gives for one on disk.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "textio/host_files.h"

namespace tallidex {

class MemoryHostFiles final : public HostFiles {
 public:
  // A tree holding only "/", which is also the working directory.
  MemoryHostFiles();
  ~MemoryHostFiles() override;
  MemoryHostFiles(const MemoryHostFiles&) = delete;
  MemoryHostFiles& operator=(const MemoryHostFiles&) = delete;

  // ---- Setting the tree up (throws std::runtime_error when it cannot) ----

  // The folder `path` and every folder above it that is missing.
  void makeFolder(const std::string& path, mode_t mode = 0755);
  // The file `path` with exactly `bytes`, made or overwritten; missing
  // folders above it are made.
  void writeFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
  // A symbolic link at `path` holding `target`.
  void makeLink(const std::string& path, const std::string& target);
  // The bytes of the file `path` leads to.
  std::string readFile(const std::string& path) const;
  // Whether an entry of any type is at `path` (a link itself counts).
  bool exists(const std::string& path) const;
  // The names in folder `path`, sorted.
  std::vector<std::string> names(const std::string& path) const;
  // The working directory; an empty text gives a host without one (as when
  // the folder was removed), whose currentDirectory() is empty.
  void setCurrentDirectory(const std::string& path);
  // The calls after this one act as user `uid` (0: root, who may do
  // anything). New entries get that owner.
  void setUser(uid_t uid, gid_t gid);
  // Writes beyond this many bytes in all take fewer bytes, then fail with ENOSPC.
  void limitSpace(std::int64_t bytes);
  // How many descriptors are open.
  int openDescriptors() const;

  // ---- HostFiles ----

  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  off_t seek(int fd, off_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int fstat(int fd, struct stat* info) override;
  int fchmod(int fd, mode_t mode) override;
  int stat(const std::string& path, struct stat* info) override;
  int lstat(const std::string& path, struct stat* info) override;
  int readLink(const std::string& path, std::string& target) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int flock(int fd, int operation) override;
  int rename(const std::string& from, const std::string& to) override;
  int linkUnnamed(int fd, const std::string& path) override;
  int link(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int listDirectory(const std::string& path, std::vector<std::string>& names) override;
  std::string currentDirectory() override;

  struct Node;
  struct Description;
  struct Place;

 private:
  Node& node(ino_t inode) const;
  ino_t newNode(int type, mode_t mode);
  int find(const std::string& path, bool followLast, Place& place, int depth = 0) const;
  Description* described(int fd);
  bool may(const Node& entry, int access) const;
  void touch(Node& entry);
  void release(ino_t inode);
  void statOf(ino_t inode, struct stat* info) const;
  // stat (followLast) or lstat of `path`.
  int statAt(const std::string& path, bool followLast, struct stat* info);
  int removeEntry(const Place& place);
  // The same calls without the lock, for the set-up helpers.
  int openLocked(const std::string& path, int flags, mode_t mode);
  int makeFolderLocked(const std::string& path, mode_t mode);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Node>> nodes_;        // [inode - 1]; empty once gone
  std::vector<std::unique_ptr<Description>> open_;  // [descriptor]
  ino_t root_ = 0;
  std::string workingPath_;  // as given; empty when there is none
  ino_t working_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::int64_t clock_ = 0;       // nanoseconds of the modification times
  std::int64_t spaceLeft_ = -1;  // -1: no limit
};

// A test's working folder on a MemoryHostFiles, with small helpers to write
// and read its files, as ScratchFolder gives one on disk. Relative names are
// taken within the folder.
class MemoryFolder {
 public:
  // The folder /tmp/tallidex-test, the host's working directory.
  MemoryFolder();

  MemoryHostFiles& host() { return host_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to `name` (relative to the folder), creating folders.
  void write(const std::string& name, const std::string& bytes) {
    host_.writeFile(full(name), bytes);
  }
  void makeFolder(const std::string& name) { host_.makeFolder(full(name)); }
  std::string read(const std::string& name) const { return host_.readFile(full(name)); }
  bool exists(const std::string& name) const { return host_.exists(full(name)); }
  // The names in the folder (not recursive), sorted.
  std::vector<std::string> names(const std::string& folder = ".") const {
    return host_.names(full(folder));
  }

 private:
  std::string full(const std::string& name) const { return (path_ / name).string(); }

  std::filesystem::path path_;
  MemoryHostFiles host_;
};

}  // namespace tallidex
