// SPDX-License-Identifier: MIT
#include "textio/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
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

// In a sticky folder anyone may write in, another user could plant a link
// that leads where that user chooses: such a link is followed only when it
// belongs to the folder's owner or to the process, whatever the kernel's own
// setting for it (which a link to a missing file gets past anyway).
void requireTrustedLink(HostFiles& host, const std::string& link, const struct stat& info) {
  struct stat folder;
  if (host.stat(folderOf(link), &folder) != 0) {
    stopWithHostError(HostOperation::kLookup, errno, folderOf(link));
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (shared && info.st_uid != folder.st_uid && info.st_uid != ::geteuid()) {
    stopWithError(RunError::kAccessDenied, link, EACCES);
  }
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
    requireTrustedLink(host, path, info);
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

// `text` as a C string a signal handler can read.
std::unique_ptr<char[]> cString(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// Writes all of `data`: a short write (a signal, NFS, FUSE) is followed by
// one for the rest. 0 when all is written; otherwise -1 with errno set, to
// ENOSPC when a write took nothing.
int writeAll(HostFiles& host, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = host.write(fd, data, size);
    if (put < 0) return -1;
    if (put == 0) {
      errno = ENOSPC;
      return -1;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// A hidden copy of `from`, where no hard link can be made: same bytes, mode
// and owner. Its descriptor stays open in `lockFd`, holding its shared lock.
std::string copyUnderHiddenName(HostFiles& host, const std::string& from, const std::string& folder,
                                PendingFile& pending, std::unique_ptr<char[]>& published,
                                int& lockFd) {
  const int in = host.open(from, kReadFlags, 0);
  if (in < 0) stopWithHostError(HostOperation::kOpenForReading, errno, from);
  std::string copy;
  int out = -1;
  for (int attempt = 0; out < 0; ++attempt) {
    copy = hiddenName(folder);
    // Published before it is made: a signal handler removes it.
    published = cString(copy);
    pending.oldName.store(published.get());
    out = host.open(copy, kWriteFlags | O_CREAT | O_EXCL, 0600);
    if (out < 0) {
      pending.oldName.store(nullptr);
      if (errno != EEXIST || attempt + 1 == kNameAttempts) {
        const int error = errno;
        host.close(in);
        stopWithHostError(HostOperation::kCreateReplacement, error, copy);
      }
    }
  }
  host.flock(out, LOCK_SH | LOCK_NB);  // where the host cannot lock, unlocked
  auto fail = [&](HostOperation operation, int error) {
    pending.oldName.store(nullptr);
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
    if (writeAll(host, out, block.data(), static_cast<std::size_t>(got)) != 0) {
      fail(HostOperation::kWrite, errno);
    }
  }
  struct stat info;
  if (host.fstat(in, &info) != 0) fail(HostOperation::kRead, errno);
  if (host.fchown(out, info.st_uid, info.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
    fail(HostOperation::kWrite, errno);
  }
  if (host.fchmod(out, info.st_mode & 07777) != 0) fail(HostOperation::kWrite, errno);
  if (host.fsync(out) != 0) fail(HostOperation::kWrite, errno);
  host.close(in);
  lockFd = out;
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

FileReplacement::FileReplacement(HostFiles& host, const HostEntry& entry, PendingFile& pending,
                                 Removal)
    : host_(host), pending_(pending), removal_(true) {
  target_ = entry.found ? followLinks(host, entry.path) : entry.path;
  folder_ = folderOf(target_);
  targetCopy_ = cString(target_);
  struct stat old;
  if (host.stat(target_, &old) != 0)
    stopWithHostError(HostOperation::kOpenForReading, errno, target_);
  if (!S_ISREG(old.st_mode)) stopWithError(RunError::kAccessDenied, entry.path, 0);
  oldExists_ = true;
  pending_.removal.store(true);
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
    // Published before it is made, so that a signal handler removes it.
    publish(hiddenName(folder_));
    fd_ = host_.open(newPath_, kWriteFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd_ < 0) {
      const int error = errno;
      const std::string path = unpublish();
      if (error != EEXIST || attempt + 1 == kNameAttempts) {
        stopWithHostError(HostOperation::kCreateReplacement, error, path);
      }
    }
  }
  holdShared(fd_);
}

// A shared lock on a hidden file's descriptor: the leftover sweep of any
// run leaves the file alone while it is held. A host that cannot lock
// leaves it unlocked.
void FileReplacement::holdShared(int fd) noexcept { host_.flock(fd, LOCK_SH | LOCK_NB); }

std::string FileReplacement::unpublish() noexcept {
  pending_.newName.store(nullptr);
  return std::exchange(newPath_, {});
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

// From here until disarmUndo a signal handler puts the old file back (or,
// before the new file went in, removes the old one's hidden name).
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
    // Only async-signal-safe calls. Whether the new file went in is read
    // from the disk: a removal's target is gone, a new file's identity
    // stands at the target. Before that, the hidden name (a second name or
    // a copy of the old file, or not made yet) just goes.
    struct stat info;
    const bool placed = file.removal.load()
                            ? ::lstat(target, &info) != 0 && errno == ENOENT
                            : ::stat(target, &info) == 0 && file.newInode.load() != 0 &&
                                  info.st_ino == file.newInode.load() &&
                                  info.st_dev == file.newDevice.load();
    if (!placed) {
      if (*old != '\0') ::unlink(old);
    } else if (*old == '\0') {
      ::unlink(target);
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
  closeLocks();
  pending_.newName.store(nullptr);
  if (!newPath_.empty() && !placed_) host_.unlink(newPath_);
  if (!oldPath_.empty()) host_.unlink(oldPath_);
  newPath_.clear();
  oldPath_.clear();
}

void FileReplacement::discard() {
  closeQuietly();
  closeLocks();
  pending_.newName.store(nullptr);
  // An unnamed file goes with its descriptor.
  const std::string path = std::exchange(newPath_, {});
  if (!path.empty() && host_.unlink(path) != 0 && errno != ENOENT) {
    stopWithHostError(HostOperation::kClose, errno, path);
  }
}

// The locks go after the names they guard.
void FileReplacement::closeLocks() noexcept {
  if (newLockFd_ >= 0) host_.close(std::exchange(newLockFd_, -1));
  if (oldLockFd_ >= 0) host_.close(std::exchange(oldLockFd_, -1));
}

void FileReplacement::sync() {
  if (removal_) return;
  if (host_.fsync(fd_) != 0) stopWithHostError(HostOperation::kWrite, errno, target_);
}

// Gives a complete unnamed file its hidden name (a rename needs a name to
// move), published before it is made, and its identity for a signal
// handler. The descriptor stays open, holding the file's shared lock.
void FileReplacement::name() {
  if (removal_) return;
  struct stat info;
  if (host_.fstat(fd_, &info) != 0) stopWithHostError(HostOperation::kWrite, errno, target_);
  pending_.newDevice.store(info.st_dev);
  pending_.newInode.store(info.st_ino);
  for (int attempt = 0; newPath_.empty(); ++attempt) {
    publish(hiddenName(folder_));
    if (host_.linkUnnamed(fd_, newPath_) != 0) {
      const int error = errno;
      const std::string path = unpublish();
      if (error != EEXIST || attempt + 1 == kNameAttempts) {
        stopWithHostError(HostOperation::kCreateReplacement, error, path);
      }
    }
  }
  newLockFd_ = std::exchange(fd_, -1);
}

// The old file under a hidden second name, to go back if the group fails.
// The hidden name is published before it is made (a signal handler that
// meets it before the new file went in removes it), and the old file is
// held under a shared lock first, so that no sweep removes its hidden name.
void FileReplacement::keepOld() {
  oldCopy_ = cString({});
  if (!oldExists_) return;
  pending_.target.store(targetCopy_.get());
  oldLockFd_ = host_.open(target_, kReadFlags, 0);
  if (oldLockFd_ >= 0) holdShared(oldLockFd_);
  for (int attempt = 0;; ++attempt) {
    std::string path = hiddenName(folder_);
    oldCopy_ = cString(path);
    pending_.oldName.store(oldCopy_.get());
    if (host_.link(target_, path) == 0) {
      oldPath_ = std::move(path);
      return;
    }
    const int error = errno;
    pending_.oldName.store(nullptr);
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) break;
    if (error != EEXIST || attempt + 1 == kNameAttempts) {
      stopWithHostError(HostOperation::kCreateReplacement, error, path);
    }
  }
  if (oldLockFd_ >= 0) host_.close(std::exchange(oldLockFd_, -1));
  oldPath_ = copyUnderHiddenName(host_, target_, folder_, pending_, oldCopy_, oldLockFd_);
}

void FileReplacement::putInPlace() {
  if (removal_) {
    if (host_.unlink(target_) != 0) stopWithHostError(HostOperation::kDelete, errno, target_);
    placed_ = true;
    return;
  }
  if (host_.rename(newPath_, target_) != 0) {
    // A new file that went before its rename is missing itself: its own
    // path is the one to name.
    struct stat own;
    if (errno == ENOENT && host_.lstat(newPath_, &own) != 0 && errno == ENOENT) {
      stopWithError(RunError::kFileNotFound, newPath_, ENOENT);
    }
    stopWithHostError(HostOperation::kRename, errno, target_);
  }
  placed_ = true;
  pending_.newName.store(nullptr);
}

// Undoes putInPlace, as far as the host lets it: false when the new file
// stays (the old one, if any, then keeps its hidden name, its one name
// left, rather than be lost).
bool FileReplacement::restoreOld() noexcept {
  if (!placed_) return true;
  bool back = true;
  if (!oldExists_) {
    back = host_.unlink(target_) == 0 || errno == ENOENT;
  } else if (!oldPath_.empty()) {
    back = host_.rename(oldPath_, target_) == 0;
    if (!back) strandedOld_ = oldPath_;
    oldPath_.clear();
  }
  placed_ = false;
  newPath_.clear();
  return back;
}

void FileReplacement::dropOld() {
  placed_ = false;
  newPath_.clear();
  const std::string path = std::exchange(oldPath_, {});
  const bool dropped = path.empty() || host_.unlink(path) == 0;
  const int error = errno;
  closeLocks();
  if (!dropped) stopWithHostError(HostOperation::kClose, error, path);
}

// ---- The group ----------------------------------------------------------------

namespace {

// Holds the ending signals off from the last rename of a commit on, and
// lets them through again as the commit ends unless they are to stay held.
class SignalHolding {
 public:
  explicit SignalHolding(const SignalHold* hold) : hold_(hold) {}
  ~SignalHolding() {
    if (held_ && (failed_ || !hold_->untilExit)) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalHolding(const SignalHolding&) = delete;
  SignalHolding& operator=(const SignalHolding&) = delete;
  void start() {
    if (hold_ != nullptr && !held_)
      held_ = ::pthread_sigmask(SIG_BLOCK, &hold_->signals, &before_) == 0;
  }
  void failed() { failed_ = true; }

 private:
  const SignalHold* hold_;
  sigset_t before_{};
  bool held_ = false;
  bool failed_ = false;
};

}  // namespace

// What a group whose renames back failed leaves: which file is new, which
// old, and what that means for the next run.
std::string mixedGroupAftermath(std::span<FileReplacement* const> group,
                                const std::vector<bool>& stayedNew) {
  std::string newFiles, oldFiles, stranded;
  for (std::size_t i = 0; i < group.size(); ++i) {
    std::string& list = stayedNew[i] ? newFiles : oldFiles;
    if (!list.empty()) list += ", ";
    list += group[i]->target_;
    if (group[i]->removal_ && stayedNew[i]) list += " (removed)";
    if (!group[i]->strandedOld_.empty()) {
      if (!stranded.empty()) stranded += ", ";
      stranded += group[i]->target_ + " as " + group[i]->strandedOld_;
    }
  }
  std::string text = "the disk failed while the files went in place and they could not all be ";
  text += "put back: new " + newFiles;
  if (!oldFiles.empty()) text += "; old " + oldFiles;
  if (!stranded.empty()) text += "; the old files are kept under hidden names (" + stranded + ")";
  if (oldFiles.empty()) {
    text += "; every file is new, and the run's figures stand";
  } else {
    text += "; no count is lost, but until a run completes the bulletin and the history disagree";
    text += " and the next run reports some files as new again";
  }
  return text;
}

// Runs `step` for each member in turn. A failure on a member's hidden file
// is about the file it replaces, the one a SysOp knows by name.
void forEachMember(std::span<FileReplacement* const> group, void (FileReplacement::*step)()) {
  for (FileReplacement* file : group) {
    try {
      (file->*step)();
    } catch (RunTimeFailure& failure) {
      failure.onBehalfOf(file->target_);
      throw;
    }
  }
}

void commitReplacements(std::span<FileReplacement* const> group,
                        const std::function<void()>& beforePlacing, const SignalHold* hold) {
  SignalHolding holding(hold);
  try {
    for (FileReplacement* file : group) file->sync();
    if (beforePlacing) beforePlacing();
    forEachMember(group, &FileReplacement::name);
    forEachMember(group, &FileReplacement::keepOld);
    for (FileReplacement* file : group) file->armUndo();
    // Nothing slow between the renames: the one window left for a mixed
    // group. From the last rename on the ending signals wait: a signal then
    // meets a complete group, never one its handler would call old.
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i + 1 == group.size()) holding.start();
      group[i]->putInPlace();
    }
    std::vector<std::string> folders;
    for (FileReplacement* file : group) {
      if (std::find(folders.begin(), folders.end(), file->folder_) == folders.end()) {
        folders.push_back(file->folder_);
      }
    }
    for (const std::string& folder : folders) syncFolder(group.front()->host_, folder);
  } catch (RunTimeFailure& failure) {
    std::vector<bool> stayedNew(group.size(), false);
    bool mixed = false;
    for (std::size_t i = group.size(); i-- > 0;) {
      stayedNew[i] = !group[i]->restoreOld();  // true only for one placed that stayed
      mixed = mixed || stayedNew[i];
    }
    if (mixed) failure.leftOnDisk(mixedGroupAftermath(group, stayedNew));
    for (FileReplacement* file : group) file->forget();
    holding.failed();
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
    } catch (RunTimeFailure& failure) {
      failure.leftOnDisk("every new file is in place; only the old file's hidden name " +
                         failure.hostPath() + " is left, which the next run removes");
      failure.onBehalfOf(file->target_);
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
    // A file another live run holds stays; one nobody holds goes while this
    // run holds it. Where the host cannot lock, it just goes.
    const int fd = host.open(path, kReadFlags | O_NOFOLLOW, 0);
    if (fd >= 0 && host.flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      host.close(fd);
      continue;
    }
    // One this run may not remove (another user's, in a sticky folder) is
    // not its to remove: it stays.
    const bool removed = host.unlink(path) == 0 || errno == ENOENT;
    const int error = errno;
    if (fd >= 0) host.close(fd);
    if (!removed && error != EPERM && error != EACCES) {
      stopWithHostError(HostOperation::kDelete, error, path);
    }
  }
}

}  // namespace tallidex
