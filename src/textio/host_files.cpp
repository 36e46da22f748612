// SPDX-License-Identifier: MIT
#include "textio/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace tallidex {
namespace {

// Repeats a call that a signal interrupted.
template <typename Call>
auto retried(Call call) {
  // errno is looked at only after a -1, since a call that succeeds may leave an old EINTR there.
  // Any other failure goes back with errno as the call set it.
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Holds no state, so one object can serve all callers. Calls that a signal can interrupt go
// through retried; close and the calls that grow a buffer have their own handling.
class PosixHostFiles final : public HostFiles {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    return retried([&] { return ::open(path.c_str(), flags, mode); });
  }
  // A short count is returned as it is: EINTR means nothing was transferred, so a repeat loses no
  // bytes, but filling the buffer is up to the caller.
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return retried([&] { return ::read(fd, buffer, size); });
  }
  off_t seek(int fd, off_t offset) override { return ::lseek(fd, offset, SEEK_SET); }
  // May write fewer bytes than `size`; the caller has to send the rest.
  ssize_t write(int fd, const void* data, std::size_t size) override {
    return retried([&] { return ::write(fd, data, size); });
  }
  int fsync(int fd) override {
    return retried([&] { return ::fsync(fd); });
  }
  // Linux frees the descriptor even when close reports EINTR, so a retry
  // could close a descriptor opened meanwhile: an interrupted close counts as done.
  int close(int fd) override {
    const int result = ::close(fd);
    return result == -1 && errno == EINTR ? 0 : result;
  }
  int fstat(int fd, struct stat* info) override {
    return retried([&] { return ::fstat(fd, info); });
  }
  int fchmod(int fd, mode_t mode) override {
    return retried([&] { return ::fchmod(fd, mode); });
  }
  int stat(const std::string& path, struct stat* info) override {
    return retried([&] { return ::stat(path.c_str(), info); });
  }
  int lstat(const std::string& path, struct stat* info) override {
    return retried([&] { return ::lstat(path.c_str(), info); });
  }
  // `target` is set on success and left alone on failure.
  int readLink(const std::string& path, std::string& target) override {
    std::string text(PATH_MAX, '\0');
    for (;;) {
      const ssize_t size = ::readlink(path.c_str(), text.data(), text.size());
      if (size < 0) return -1;
      // readlink cuts a long text silently and adds no terminator, so a result that fills the
      // buffer may be incomplete. With 4096 bytes of room, 4095 is accepted, while 4096 doubles
      // the buffer and reads again.
      if (static_cast<std::size_t>(size) < text.size()) {
        text.resize(static_cast<std::size_t>(size));
        target = std::move(text);
        return 0;
      }
      text.resize(text.size() * 2);
    }
  }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return retried([&] { return ::fchown(fd, owner, group); });
  }
  int flock(int fd, int operation) override {
    return retried([&] { return ::flock(fd, operation); });
  }
  int rename(const std::string& from, const std::string& to) override {
    return retried([&] { return std::rename(from.c_str(), to.c_str()); });
  }
  int linkUnnamed(int fd, const std::string& path) override {
    // Linking through the /proc entry, with AT_SYMLINK_FOLLOW to reach the open file behind it,
    // needs no special privilege, unlike AT_EMPTY_PATH. It does need /proc mounted, and fails with
    // EEXIST when `path` is taken.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return retried([&] {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    });
  }
  int link(const std::string& from, const std::string& to) override {
    return retried([&] { return ::link(from.c_str(), to.c_str()); });
  }
  int unlink(const std::string& path) override {
    return retried([&] { return ::unlink(path.c_str()); });
  }
  // After a failure partway, `names` keeps the entries read so far, so the result must be checked
  // before they are used.
  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* folder = nullptr;
    do {
      folder = ::opendir(path.c_str());
    } while (folder == nullptr && errno == EINTR);
    if (folder == nullptr) return -1;
    int error = 0;
    for (;;) {
      // readdir returns null both at the end and on failure, and errno alone tells them apart. It
      // is cleared each round because the work in between may change it.
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    // Set after closedir, which could overwrite the reason that readdir gave.
    errno = error;
    return error == 0 ? 0 : -1;
  }
  // Returns an empty string on failure, with the reason in errno, as there is no -1 to give.
  std::string currentDirectory() override {
    std::string path(256, '\0');
    for (;;) {
      if (::getcwd(path.data(), path.size()) != nullptr) {
        path.resize(path.find('\0'));
        return path;
      }
      if (errno != ERANGE) return {};
      // ERANGE means the path and its terminator did not fit: 256 bytes become 512, and so on.
      path.resize(path.size() * 2);
    }
  }
};

}  // namespace

// The object is made on the first call, and the language makes that safe when threads race to it.
HostFiles& realHostFiles() {
  static PosixHostFiles host;
  return host;
}

}  // namespace tallidex
