// SPDX-License-Identifier: MIT
#include "textio/fault_host_files.h"

#include <algorithm>
#include <cerrno>

namespace tallidex {

// The counts and faults sit in arrays indexed by the enum's value, so the size must be one past
// the last enumerator: kFlock is 17, the size 18. A kind appended after kFlock has to take its
// place here.
static_assert(static_cast<std::size_t>(HostCall::kFlock) + 1 == kHostCallKinds);

void FaultHostFiles::fail(HostCall call, int nth, int error, bool fromThenOn) {
  // Each kind has one slot, so a second fault for the same kind replaces the first.
  faults_[index(call)] = Fault{nth, error, fromThenOn};
}

void FaultHostFiles::clearFaults() {
  faults_ = {};
  hook_ = {};
  readLimit_ = 0;
  shortWrite_ = 0;
}

bool FaultHostFiles::countAndFail(HostCall call) {
  // Counted before anything is decided, so a failing call uses up a number too. The local copy
  // keeps this call's number even when the hook makes calls of its own.
  const int count = ++counts_[index(call)];
  if (hook_.nth == count && hook_.call == call) {
    // Disarmed before it runs, so one beforeCall gives one run even if the counts start again from
    // 0.
    hook_.nth = 0;
    hook_.run();
  }
  // Looked up after the hook, which can therefore still arm a fault for this very call.
  const Fault& fault = faults_[index(call)];
  if (fault.nth == 0) return false;
  // With nth 3 only call 3 fails; with fromThenOn calls 4, 5 and later ones fail as well.
  if (count == fault.nth || (fault.fromThenOn && count > fault.nth)) {
    errno = fault.error;
    return true;
  }
  return false;
}

int FaultHostFiles::open(const std::string& path, int flags, mode_t mode) {
  if (countAndFail(HostCall::kOpen)) return -1;
  return inner_.open(path, flags, mode);
}

ssize_t FaultHostFiles::read(int fd, void* buffer, std::size_t size) {
  if (countAndFail(HostCall::kRead)) return -1;
  if (readLimit_ != 0) size = std::min(size, readLimit_);
  return inner_.read(fd, buffer, size);
}

ssize_t FaultHostFiles::write(int fd, const void* data, std::size_t size) {
  if (countAndFail(HostCall::kWrite)) return -1;
  // countAndFail has already counted this write, so calls() is its own number, at least 1, and a
  // shortWrite_ of 0 matches none. 5 bytes become 2, and 1 becomes 0.
  if (calls(HostCall::kWrite) == shortWrite_ && size > 0) size = size / 2;
  return inner_.write(fd, data, size);
}

int FaultHostFiles::fsync(int fd) {
  if (countAndFail(HostCall::kFsync)) return -1;
  return inner_.fsync(fd);
}

int FaultHostFiles::close(int fd) {
  if (countAndFail(HostCall::kClose)) {
    // The real close may overwrite errno, so the chosen error is saved across it and put back for
    // the caller.
    const int error = errno;
    inner_.close(fd);
    errno = error;
    return -1;
  }
  return inner_.close(fd);
}

int FaultHostFiles::fstat(int fd, struct stat* info) {
  if (countAndFail(HostCall::kFstat)) return -1;
  return inner_.fstat(fd, info);
}

int FaultHostFiles::fchmod(int fd, mode_t mode) {
  if (countAndFail(HostCall::kFchmod)) return -1;
  return inner_.fchmod(fd, mode);
}

int FaultHostFiles::stat(const std::string& path, struct stat* info) {
  if (countAndFail(HostCall::kStat)) return -1;
  return inner_.stat(path, info);
}

int FaultHostFiles::lstat(const std::string& path, struct stat* info) {
  if (countAndFail(HostCall::kLstat)) return -1;
  return inner_.lstat(path, info);
}

int FaultHostFiles::readLink(const std::string& path, std::string& target) {
  if (countAndFail(HostCall::kReadLink)) return -1;
  return inner_.readLink(path, target);
}

int FaultHostFiles::fchown(int fd, uid_t owner, gid_t group) {
  if (countAndFail(HostCall::kFchown)) return -1;
  return inner_.fchown(fd, owner, group);
}

int FaultHostFiles::flock(int fd, int operation) {
  if (countAndFail(HostCall::kFlock)) return -1;
  return inner_.flock(fd, operation);
}

int FaultHostFiles::link(const std::string& from, const std::string& to) {
  if (countAndFail(HostCall::kHardLink)) return -1;
  return inner_.link(from, to);
}

int FaultHostFiles::rename(const std::string& from, const std::string& to) {
  if (countAndFail(HostCall::kRename)) return -1;
  return inner_.rename(from, to);
}

int FaultHostFiles::linkUnnamed(int fd, const std::string& path) {
  // Counted apart from link(), whose kind is kHardLink.
  if (countAndFail(HostCall::kLink)) return -1;
  return inner_.linkUnnamed(fd, path);
}

int FaultHostFiles::unlink(const std::string& path) {
  if (countAndFail(HostCall::kUnlink)) return -1;
  return inner_.unlink(path);
}

int FaultHostFiles::listDirectory(const std::string& path, std::vector<std::string>& names) {
  if (countAndFail(HostCall::kListDirectory)) return -1;
  return inner_.listDirectory(path, names);
}

std::string FaultHostFiles::currentDirectory() {
  if (countAndFail(HostCall::kCurrentDirectory)) return {};
  return inner_.currentDirectory();
}

}  // namespace tallidex
