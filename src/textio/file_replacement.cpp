// SPDX-License-Identifier: MIT
#include "textio/file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// What a new file takes of the old one's mode: setuid, setgid and sticky stay off.
constexpr mode_t kKeptPermissionBits = 0777;
constexpr std::size_t kHexDigits = 16;
constexpr int kNameAttempts = 16;
// Links followed before the name counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// Naming an unnamed file goes through /proc, which a chroot may lack.
constexpr char kOwnDescriptors[] = "/proc/self/fd";
constexpr std::size_t kCopyBlock = 64 * 1024;

// Sixteen hex digits nobody can guess (the clock only when the host gives no randomness).
std::string randomHex() {
  std::uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 40);
  }
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string hex(kHexDigits, '0');
  for (char& digit : hex) {
    digit = kDigits[value & 0xF];
    value >>= 4;
  }
  return hex;
}

std::string hiddenName(const std::string& folder) {
  return joinHostPath(
      folder, std::string(kHiddenFilePrefix) + randomHex() + std::string(kHiddenFileSuffix));
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file `path` leads to, its symbolic links followed one by one; a link
// that leads nowhere gives the missing file it names.
std::string followLinks(HostFiles& host, std::string path) {
  for (int hop = 0;; ++hop) {
    struct stat info;
    if (host.lstat(path, &info) != 0) {
      if (errno == ENOENT) return path;
      stopWithHostError(HostOperation::kLookup, errno, path);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (hop == kMaxLinks) stopWithHostError(HostOperation::kLookup, ELOOP, path);
    std::string target;
    if (host.readLink(path, target) != 0) stopWithHostError(HostOperation::kLookup, errno, path);
    path = !target.empty() && target.front() == '/' ? target : joinHostPath(folderOf(path), target);
  }
}

// Makes a rename durable by syncing the folder that holds the name.
void syncFolder(HostFiles& host, const std::string& folder) {
  const int fd = host.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) stopWithHostError(HostOperation::kRename, errno, folder);
  // Some file systems cannot sync a folder (EINVAL); their renames are as durable as they get.
  if (host.fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    host.close(fd);
    stopWithHostError(HostOperation::kRename, error, folder);
  }
  if (host.close(fd) != 0) stopWithHostError(HostOperation::kRename, errno, folder);
}

// A hidden copy of `from`, where no hard link can be made: same bytes, mode and owner.
std::string copyUnderHiddenName(HostFiles& host, const std::string& from,
                                const std::string& folder) {
  const int in = host.open(from, kReadFlags, 0);
  if (in < 0) stopWithHostError(HostOperation::kOpenForReading, errno, from);
  std::string copy;
  int out = -1;
  for (int attempt = 0; out < 0; ++attempt) {
    copy = hiddenName(folder);
    out = host.open(copy, kWriteFlags | O_CREAT | O_EXCL, 0600);
    if (out < 0 && (errno != EEXIST || attempt + 1 == kNameAttempts)) {
      const int error = errno;
      host.close(in);
      stopWithHostError(HostOperation::kCreateReplacement, error, copy);
    }
  }
  auto fail = [&](HostOperation operation, int error) {
    host.close(in);
    host.close(out);
    host.unlink(copy);
    stopWithHostError(operation, error, copy);
  };
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = host.read(in, block.data(), block.size());
    if (got < 0) fail(HostOperation::kRead, errno);
    if (got == 0) break;
    const ssize_t put = host.write(out, block.data(), static_cast<std::size_t>(got));
    if (put < 0) fail(HostOperation::kWrite, errno);
    if (put != got) fail(HostOperation::kWrite, ENOSPC);
  }
  struct stat info;
  if (host.fstat(in, &info) != 0) fail(HostOperation::kRead, errno);
  if (host.fchown(out, info.st_uid, info.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
    fail(HostOperation::kWrite, errno);
  }
  if (host.fchmod(out, info.st_mode & 07777) != 0) fail(HostOperation::kWrite, errno);
  host.close(in);
  if (host.close(out) != 0) {
    const int error = errno;
    host.unlink(copy);
    stopWithHostError(HostOperation::kClose, error, copy);
  }
  return copy;
}

// `text` as a C string a signal handler can read.
std::unique_ptr<char[]> cString(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

bool isHiddenFileName(std::string_view name) {
  if (name.size() != kHiddenFilePrefix.size() + kHexDigits + kHiddenFileSuffix.size()) return false;
  if (!name.starts_with(kHiddenFilePrefix) || !name.ends_with(kHiddenFileSuffix)) return false;
  const std::string_view digits = name.substr(kHiddenFilePrefix.size(), kHexDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string replacedPath(HostFiles& host, const HostEntry& entry) {
  return entry.found ? followLinks(host, entry.path) : entry.path;
}

std::string replacedFolder(HostFiles& host, const HostEntry& entry) {
  return folderOf(entry.found ? followLinks(host, entry.path) : entry.path);
}

// ---- One replacement ----------------------------------------------------------

FileReplacement::FileReplacement(HostFiles& host, const HostEntry& entry, PendingFile& pending)
    : host_(host), pending_(pending) {
  target_ = entry.found ? followLinks(host, entry.path) : entry.path;
  folder_ = folderOf(target_);
  targetCopy_ = cString(target_);
  const std::optional<struct stat> old = checkOldFile(entry);
  oldExists_ = old.has_value();
  createNewFile();
  if (!old) return;
  try {
    takeOldOwnerAndMode(*old);
  } catch (const RunTimeFailure&) {
    forget();
    throw;
  }
}

// The old file, when there is one, as opened for writing through the name
// given. Only an ordinary file is replaced: a FIFO, socket or device would
// be swapped for a file, a folder is no file to write. The old file must be
// one the program could write in place; opening it through the name given
// lets the kernel's rules for links in shared folders have their say.
std::optional<struct stat> FileReplacement::checkOldFile(const HostEntry& entry) {
  struct stat old;
  if (host_.stat(entry.path, &old) != 0) {
    if (errno != ENOENT) stopWithHostError(HostOperation::kLookup, errno, entry.path);
    return std::nullopt;
  }
  if (!S_ISREG(old.st_mode)) stopWithError(RunError::kAccessDenied, entry.path, 0);
  const int fd = host_.open(entry.path, kWriteFlags, 0);
  if (fd < 0) stopWithHostError(HostOperation::kOpenExisting, errno, entry.path);
  struct stat opened;
  const bool known = host_.fstat(fd, &opened) == 0;
  const int error = errno;
  host_.close(fd);
  if (!known) stopWithHostError(HostOperation::kOpenExisting, error, entry.path);
  return opened;
}

// The new file has no name until it is complete, so that nothing is left
// of it when the process is killed. A file system that cannot make an
// unnamed file gets a hidden named one instead.
void FileReplacement::createNewFile() {
  struct stat procInfo;
  if (host_.stat(kOwnDescriptors, &procInfo) == 0) {
    fd_ = host_.open(folder_, O_TMPFILE | kWriteFlags, kNewFileMode);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      stopWithHostError(HostOperation::kCreateReplacement, errno, folder_);
    }
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string path = hiddenName(folder_);
    fd_ = host_.open(path, kWriteFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd_ >= 0) {
      publish(std::move(path));
    } else if (errno != EEXIST || attempt + 1 == kNameAttempts) {
      stopWithHostError(HostOperation::kCreateReplacement, errno, path);
    }
  }
}

// Owner and group first: a change of owner clears the mode's special bits.
void FileReplacement::takeOldOwnerAndMode(const struct stat& old) {
  if (host_.fchown(fd_, old.st_uid, old.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
    stopWithHostError(HostOperation::kWrite, errno, target_);
  }
  if (host_.fchmod(fd_, old.st_mode & kKeptPermissionBits) != 0) {
    stopWithHostError(HostOperation::kWrite, errno, target_);
  }
}

FileReplacement::~FileReplacement() {
  restoreOld();
  forget();
}

void FileReplacement::publish(std::string path) {
  newPath_ = std::move(path);
  signalCopy_ = cString(newPath_);
  pending_.newName.store(signalCopy_.get());
}

// From here until disarmUndo a signal handler puts the old file back.
void FileReplacement::armUndo() noexcept {
  pending_.target.store(targetCopy_.get());
  pending_.oldName.store(oldCopy_.get());
}

void FileReplacement::disarmUndo() noexcept {
  pending_.oldName.store(nullptr);
  pending_.target.store(nullptr);
}

void undoFromSignal(std::span<PendingFile> pending) noexcept {
  for (PendingFile& file : pending) {
    const char* old = file.oldName.exchange(nullptr);
    if (old == nullptr) continue;
    const char* target = file.target.load();
    if (target == nullptr) continue;
    // Only async-signal-safe calls. Before the new file went in, the hidden
    // name is a second name of the old file itself, and just goes.
    struct stat oldInfo, targetInfo;
    if (*old == '\0') {
      ::unlink(target);
    } else if (::stat(old, &oldInfo) == 0 && ::stat(target, &targetInfo) == 0 &&
               oldInfo.st_dev == targetInfo.st_dev && oldInfo.st_ino == targetInfo.st_ino) {
      ::unlink(old);
    } else {
      ::rename(old, target);
    }
  }
  for (PendingFile& file : pending) {
    const char* name = file.newName.exchange(nullptr);
    if (name != nullptr) ::unlink(name);
  }
}

void FileReplacement::closeQuietly() noexcept {
  if (fd_ >= 0) host_.close(fd_);
  fd_ = -1;
}

void FileReplacement::forget() noexcept {
  disarmUndo();
  closeQuietly();
  pending_.newName.store(nullptr);
  if (!newPath_.empty() && !placed_) host_.unlink(newPath_);
  if (!oldPath_.empty()) host_.unlink(oldPath_);
  newPath_.clear();
  oldPath_.clear();
}

void FileReplacement::discard() {
  closeQuietly();
  pending_.newName.store(nullptr);
  // An unnamed file goes with its descriptor.
  const std::string path = std::exchange(newPath_, {});
  if (!path.empty() && host_.unlink(path) != 0 && errno != ENOENT) {
    stopWithHostError(HostOperation::kClose, errno, path);
  }
}

void FileReplacement::sync() {
  if (host_.fsync(fd_) != 0) stopWithHostError(HostOperation::kWrite, errno, target_);
}

// Gives a complete unnamed file its hidden name (a rename needs a name to
// move), then lets the descriptor go.
void FileReplacement::name() {
  for (int attempt = 0; newPath_.empty(); ++attempt) {
    std::string path = hiddenName(folder_);
    if (host_.linkUnnamed(fd_, path) == 0) {
      publish(std::move(path));
    } else if (errno != EEXIST || attempt + 1 == kNameAttempts) {
      stopWithHostError(HostOperation::kCreateReplacement, errno, path);
    }
  }
  const int fd = std::exchange(fd_, -1);
  if (host_.close(fd) != 0) stopWithHostError(HostOperation::kClose, errno, target_);
}

// The old file under a hidden second name, to go back if the group fails.
void FileReplacement::keepOld() {
  oldCopy_ = cString({});
  if (!oldExists_) return;
  for (int attempt = 0;; ++attempt) {
    std::string path = hiddenName(folder_);
    if (host_.link(target_, path) == 0) {
      oldPath_ = std::move(path);
      oldCopy_ = cString(oldPath_);
      return;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) break;
    if (errno != EEXIST || attempt + 1 == kNameAttempts) {
      stopWithHostError(HostOperation::kCreateReplacement, errno, path);
    }
  }
  oldPath_ = copyUnderHiddenName(host_, target_, folder_);
  oldCopy_ = cString(oldPath_);
}

void FileReplacement::putInPlace() {
  if (host_.rename(newPath_, target_) != 0) {
    stopWithHostError(HostOperation::kRename, errno, target_);
  }
  placed_ = true;
  pending_.newName.store(nullptr);
}

// Undoes putInPlace, as far as the host lets it.
void FileReplacement::restoreOld() noexcept {
  if (!placed_) return;
  if (!oldExists_) {
    host_.unlink(target_);
  } else {
    // When the old file cannot go back, its hidden name is its one name left:
    // it stays on disk rather than be lost.
    if (!oldPath_.empty()) host_.rename(oldPath_, target_);
    oldPath_.clear();
  }
  placed_ = false;
  newPath_.clear();
}

void FileReplacement::dropOld() {
  placed_ = false;
  newPath_.clear();
  const std::string path = std::exchange(oldPath_, {});
  if (!path.empty() && host_.unlink(path) != 0) {
    stopWithHostError(HostOperation::kClose, errno, path);
  }
}

// ---- The group ----------------------------------------------------------------

void commitReplacements(std::span<FileReplacement* const> group,
                        const std::function<void()>& beforePlacing) {
  try {
    for (FileReplacement* file : group) file->sync();
    if (beforePlacing) beforePlacing();
    for (FileReplacement* file : group) file->name();
    for (FileReplacement* file : group) file->keepOld();
    for (FileReplacement* file : group) file->armUndo();
    // Nothing slow between the renames: the one window left for a mixed group.
    for (FileReplacement* file : group) file->putInPlace();
    std::vector<std::string> folders;
    for (FileReplacement* file : group) {
      if (std::find(folders.begin(), folders.end(), file->folder_) == folders.end()) {
        folders.push_back(file->folder_);
      }
    }
    for (const std::string& folder : folders) syncFolder(group.front()->host_, folder);
  } catch (const RunTimeFailure&) {
    for (auto file = group.rbegin(); file != group.rend(); ++file) (*file)->restoreOld();
    for (FileReplacement* file : group) file->forget();
    throw;
  }
  for (FileReplacement* file : group) file->disarmUndo();
  // Every new file is in place: the old ones' hidden names can go. A failure
  // here is reported, though the group is whole; what it leaves is removed
  // as a leftover by the next run.
  std::exception_ptr first;
  for (FileReplacement* file : group) {
    try {
      file->dropOld();
    } catch (const RunTimeFailure&) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---- Leftovers -------------------------------------------------------------

void removeLeftovers(HostFiles& host, const std::string& folder) {
  std::vector<std::string> names;
  if (host.listDirectory(folder, names) != 0) {
    stopWithHostError(HostOperation::kLookup, errno, folder);
  }
  for (const std::string& name : names) {
    if (!isHiddenFileName(name)) continue;
    const std::string path = joinHostPath(folder, name);
    struct stat info;
    if (host.lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (host.unlink(path) != 0 && errno != ENOENT) {
      stopWithHostError(HostOperation::kDelete, errno, path);
    }
  }
}

}  // namespace tallidex
