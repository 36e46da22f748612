// SPDX-License-Identifier: MIT
// Whole-file replacement: new files that take the place of old ones only
// when they are complete, several together, all of them or none.
//
// A new file is made in the folder of the file it replaces; when that file
// is reached through symbolic links, the file they lead to (followed as
// open(2) follows them) is the one replaced, in its own folder, and the
// links stay; a link in a sticky folder anyone may write in is followed
// only when it belongs to the folder's owner or to the process (error 75,
// naming the link, otherwise). The new file has no name while it is written where the host
// can make unnamed files, and otherwise a hidden one, ".TALLIDEX-" and 16
// hex digits and ".tmp", that no directory search of the program meets. It
// gets the old file's permission bits, never the setuid or setgid bit, and
// the old owner and group where the process may set them.
//
// commitReplacements puts a group in place: every new file is synced once,
// every old one kept under a hidden hard link (a hidden copy where the file
// system has no hard links), then the new files are renamed over the old
// ones one right after the other, and each folder is synced once. When a
// step fails, the files already renamed get their old files back and every
// hidden file goes, so the group stays as it was. A signal handler can do
// the same (PendingFile); the ending signals a commit is given are held off
// from its last rename on, so a signal meets either a group it can put back
// or a complete one. A member of a group may also be a removal: the old
// file goes when the others go in place, and comes back with them.
//
// Every hidden file is held under a shared flock(2) while the run that made
// it lives; the leftover sweep removes only those it can lock exclusively,
// so runs that share a folder never remove each other's files, and passes
// over those it may not remove (another user's, in a sticky folder).
//
// Only a kill that no handler sees (SIGKILL, a power cut) between two of
// the renames, or a disk that fails for good after the first rename (so
// that the renames back fail too), leaves some files new and the rest old;
// the failure then says which.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_names.h"
#include "textio/host_files.h"

namespace tallidex {

inline constexpr std::string_view kHiddenFilePrefix = ".TALLIDEX-";
inline constexpr std::string_view kHiddenFileSuffix = ".tmp";

// True for a name of the program's own hidden files: the prefix, 16
// upper-case hex digits, the suffix.
bool isHiddenFileName(std::string_view name);

// What a signal handler must undo for one replacement when the process is
// ended midway: the new file's hidden name, while it has one, and while its
// group is being put in place, the old file to put back. The texts are the
// replacement's own; a handler only reads them.
struct PendingFile {
  std::atomic<const char*> newName{nullptr};
  std::atomic<const char*> target{nullptr};
  // The new file's identity once it is complete: found at `target`, it
  // tells the handler that the new file is in place.
  std::atomic<dev_t> newDevice{0};
  std::atomic<ino_t> newInode{0};
  // A removal: no new file, and a missing `target` means the old file went.
  std::atomic<bool> removal{false};
  // The old file's hidden name (published before it is made); "" when there
  // was no old file. Set last, cleared first: a handler that sees it may
  // rely on `target` and the new file's identity.
  std::atomic<const char*> oldName{nullptr};
};

// The ending signals a commit holds off from its last rename on; with
// `untilExit` they stay held once the commit succeeded (a run whose commit
// is its last step then ends as complete; another caller lets them through
// when what a signal would report is true), otherwise they are let through
// when the commit ends. A failed commit always lets them through.
struct SignalHold {
  sigset_t signals;
  bool untilExit = false;
};

// For a signal handler, with only async-signal-safe calls: puts back the old
// files of a group being put in place, then removes the new files' hidden
// names. Afterwards the replacements are unusable.
void undoFromSignal(std::span<PendingFile> pending) noexcept;

// The host path a replacement of `entry` puts its new file at: the file its
// symbolic links lead to, which may be missing. Errors: 57, 64, 75.
std::string replacedPath(HostFiles& host, const HostEntry& entry);

// The host folder a replacement of `entry` writes in: the folder of the file
// its symbolic links lead to. Errors: 57, 64, 75.
std::string replacedFolder(HostFiles& host, const HostEntry& entry);

// The new file of one replacement, from its creation to its commit.
class FileReplacement {
 public:
  // Starts replacing `entry` (which may be missing), published in `pending`
  // for a signal handler. Errors: 57, 64, 67, 68, 70, 75 (the old file cannot be
  // written, or is a FIFO, socket or device), 76.
  FileReplacement(HostFiles& host, const HostEntry& entry, PendingFile& pending);
  // The kind of member that only removes: `entry`, which must be there,
  // goes when its group goes in place. Errors: 53 (it is not there), 57,
  // 64, 75 (not an ordinary file), 76.
  struct Removal {};
  FileReplacement(HostFiles& host, const HostEntry& entry, PendingFile& pending, Removal);
  // Throws a new file that was not committed away, quietly.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The descriptor the new bytes are written to.
  int fd() const { return fd_; }
  // The host path of the file replaced, after any symbolic links.
  const std::string& target() const { return target_; }

  // Throws the new file away. Errors: 57, 75 (its hidden name cannot be removed).
  void discard();

 private:
  friend void commitReplacements(std::span<FileReplacement* const> group,
                                 const std::function<void()>& beforePlacing,
                                 const SignalHold* hold);
  std::optional<struct stat> checkOldFile(const HostEntry& entry);
  void createNewFile();
  void takeOldOwnerAndMode(const struct stat& old);
  void sync();
  void name();
  void keepOld();
  void putInPlace();
  bool restoreOld() noexcept;
  void dropOld();
  void forget() noexcept;
  void publish(std::string path);
  void holdShared(int fd) noexcept;
  void armUndo() noexcept;
  void disarmUndo() noexcept;
  void closeQuietly() noexcept;
  void closeLocks() noexcept;
  std::string unpublish() noexcept;
  friend void forEachMember(std::span<FileReplacement* const> group,
                            void (FileReplacement::*step)());
  friend std::string mixedGroupAftermath(std::span<FileReplacement* const> group,
                                         const std::vector<bool>& stayedNew);

  HostFiles& host_;
  PendingFile& pending_;
  std::string target_;                  // the file replaced
  std::string folder_;                  // its folder
  std::string newPath_;                 // the new file's hidden name; empty while it is unnamed
  std::string oldPath_;                 // the old file's hidden name during a commit
  std::string strandedOld_;             // the old file's hidden name when it could not go back
  std::unique_ptr<char[]> signalCopy_;  // newPath_ as a C string, for pending_
  std::unique_ptr<char[]> oldCopy_;     // oldPath_ as a C string, for pending_
  std::unique_ptr<char[]> targetCopy_;  // target_ as a C string, for pending_
  bool oldExists_ = false;
  bool removal_ = false;
  bool placed_ = false;
  int fd_ = -1;
  // Descriptors that hold the shared locks on the hidden files: the new
  // file's once its own descriptor is let go, the old file's.
  int newLockFd_ = -1;
  int oldLockFd_ = -1;
};

// Puts every replacement of `group` in place, in the order given, all or
// none (see above); afterwards each is done with, committed or thrown away.
// `beforePlacing`, when given, runs once every new file is synced, before
// anything is renamed; `hold`, when given, names the signals held off from
// the last rename on. Errors: 57, 61, 67, 70, 75, and those of
// `beforePlacing`. A failure whose renames back failed too says in its
// aftermath which files are new and which old.
void commitReplacements(std::span<FileReplacement* const> group,
                        const std::function<void()>& beforePlacing = {},
                        const SignalHold* hold = nullptr);

// Removes the program's hidden files (isHiddenFileName) that a killed run
// left in `folder`; ordinary files only, links are not followed, and a
// file another live run holds (its shared lock) or one this process may not
// remove stays. Errors: 57, 75.
void removeLeftovers(HostFiles& host, const std::string& folder);

}  // namespace tallidex
