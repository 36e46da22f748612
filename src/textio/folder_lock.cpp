// SPDX-License-Identifier: MIT
#include "textio/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {

FolderLock::FolderLock(HostFiles& host, const std::string& folder) : host_(host) {
  fd_ = host.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd_ < 0) stopWithHostError(HostOperation::kLookup, errno, folder);
  if (host.flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  const int error = errno;
  if (error == EWOULDBLOCK) {
    host.close(std::exchange(fd_, -1));
    stopWithError(RunError::kRefused, folder, error);
  }
  // A file system that cannot lock: no lock. NFS takes a flock as a record
  // lock, which a folder opened for reading cannot have (EBADF).
  host.close(std::exchange(fd_, -1));
  if (error != ENOLCK && error != EOPNOTSUPP && error != EINVAL && error != EBADF &&
      error != ENOSYS) {
    stopWithHostError(HostOperation::kLookup, error, folder);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) host_.close(fd_);
}

}  // namespace tallidex
