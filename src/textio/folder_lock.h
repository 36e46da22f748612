// SPDX-License-Identifier: MIT
// One run at a time in a folder.
#pragma once

#include <string>

#include "textio/host_files.h"

namespace tallidex {

// An exclusive lock on a folder for as long as the object lives: flock(2) on
// the folder itself, so no file is made for it.
class FolderLock {
 public:
  // Error 70 when another process holds it; a folder whose file system
  // cannot lock is left unlocked. Errors otherwise as opening the folder.
  FolderLock(HostFiles& host, const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  HostFiles& host_;
  int fd_ = -1;
};

}  // namespace tallidex
