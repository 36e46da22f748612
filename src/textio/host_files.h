// SPDX-License-Identifier: MIT
// The host's file operations, as the text-file service uses them.
//
// This is the one seam between the service and the operating system: the
// real side calls POSIX, a test side can fail any call with a chosen error
// number. Every call keeps the POSIX contract: on failure it returns -1 and
// leaves the reason in errno.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace tallidex {

// How the program opens its files: never blocking on a FIFO, never taking a
// terminal over.
inline constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
inline constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// A new file's mode before the umask (and before an old file's bits are copied).
inline constexpr mode_t kNewFileMode = 0666;

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  virtual int open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  // Sets where the next read of `fd` begins. A host that cannot fails with
  // ESPIPE, and a reader that needs it then reads the file from its start.
  virtual off_t seek(int fd, off_t offset) {
    (void)fd;
    (void)offset;
    errno = ESPIPE;
    return -1;
  }
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int fstat(int fd, struct stat* info) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int stat(const std::string& path, struct stat* info) = 0;
  // stat of the entry itself: a symbolic link is not followed.
  virtual int lstat(const std::string& path, struct stat* info) = 0;
  // The text a symbolic link holds.
  virtual int readLink(const std::string& path, std::string& target) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
  // flock(2) on an open descriptor.
  virtual int flock(int fd, int operation) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Gives the unnamed file open on `fd` (opened with O_TMPFILE) the name `path`.
  virtual int linkUnnamed(int fd, const std::string& path) = 0;
  // A second name `to` for the file named `from` (a hard link).
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The names in directory `path` ("." and ".." left out), in the host's order.
  virtual int listDirectory(const std::string& path, std::vector<std::string>& names) = 0;
  // The process's working directory, as the host gives it.
  virtual std::string currentDirectory() = 0;
};

// The real host: POSIX calls, retried on EINTR.
HostFiles& realHostFiles();

}  // namespace tallidex
