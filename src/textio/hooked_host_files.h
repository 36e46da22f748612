// SPDX-License-Identifier: MIT
// A host for tests that runs a hook before chosen opens and reads, from
// whatever thread makes them, and the in-place rewrite such hooks make.
//
// HookedHostFiles passes every call on to the real host. A hook is run once,
// under a lock: before the open of a path that ends in a given text, or
// before the nth read of a descriptor opened from such a path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "textio/host_files.h"

namespace tallidex {

// Writes `bytes` over the file at `path` in place (the same inode), then
// puts its access and modification times back as they were, as `cp -p` or
// `touch -r` would. Returns false on any failure.
inline bool rewriteInPlace(const std::string& path, const std::string& bytes) {
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ok = ::futimens(fd, times) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

class HookedHostFiles final : public HostFiles {
 public:
  // Runs `hook` once, before the first open of a path ending in `suffix`.
  void beforeOpen(std::string suffix, std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    openHook_ = {std::move(suffix), std::move(hook)};
  }
  // Runs `hook` once, before the nth read (from 1) of any descriptor opened
  // from a path ending in `suffix`, counted over all of them.
  void beforeRead(std::string suffix, int nth, std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    readSuffix_ = std::move(suffix);
    readNth_ = nth;
    readHook_ = std::move(hook);
  }

  int open(const std::string& path, int flags, mode_t mode) override {
    std::function<void()> hook;
    {
      const std::lock_guard lock(mutex_);
      if (openHook_.second && path.ends_with(openHook_.first))
        hook = std::exchange(openHook_.second, {});
    }
    if (hook) hook();
    const int fd = real().open(path, flags, mode);
    const std::lock_guard lock(mutex_);
    if (fd >= 0) watched_[fd] = !readSuffix_.empty() && path.ends_with(readSuffix_);
    return fd;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    {
      const std::lock_guard lock(mutex_);
      if (watched_[fd] && readHook_ && ++reads_ == readNth_) std::exchange(readHook_, {})();
    }
    return real().read(fd, buffer, size);
  }
  off_t seek(int fd, off_t offset) override { return real().seek(fd, offset); }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    return real().write(fd, data, size);
  }
  int fsync(int fd) override { return real().fsync(fd); }
  int close(int fd) override {
    {
      const std::lock_guard lock(mutex_);
      watched_.erase(fd);
    }
    return real().close(fd);
  }
  int fstat(int fd, struct stat* info) override { return real().fstat(fd, info); }
  int fchmod(int fd, mode_t mode) override { return real().fchmod(fd, mode); }
  int stat(const std::string& path, struct stat* info) override { return real().stat(path, info); }
  int lstat(const std::string& path, struct stat* info) override {
    return real().lstat(path, info);
  }
  int readLink(const std::string& path, std::string& target) override {
    return real().readLink(path, target);
  }
  int fchown(int fd, uid_t owner, gid_t group) override { return real().fchown(fd, owner, group); }
  int flock(int fd, int operation) override { return real().flock(fd, operation); }
  int rename(const std::string& from, const std::string& to) override {
    return real().rename(from, to);
  }
  int linkUnnamed(int fd, const std::string& path) override { return real().linkUnnamed(fd, path); }
  int link(const std::string& from, const std::string& to) override {
    return real().link(from, to);
  }
  int unlink(const std::string& path) override { return real().unlink(path); }
  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    return real().listDirectory(path, names);
  }
  std::string currentDirectory() override { return real().currentDirectory(); }

 private:
  static HostFiles& real() { return realHostFiles(); }

  std::mutex mutex_;
  std::pair<std::string, std::function<void()>> openHook_;
  std::string readSuffix_;
  int readNth_ = 0;
  int reads_ = 0;
  std::function<void()> readHook_;
  std::map<int, bool> watched_;
};

}  // namespace tallidex
