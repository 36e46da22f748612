// SPDX-License-Identifier: MIT
#include "textio/file_queries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "textio/file_replacement.h"
#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// True when two host paths of files that need not be there name one entry:
// the same last part, case-blind as the directory search finds it, in the
// same folder however it is reached.
bool sameEntry(HostFiles& host, const std::string& one, const std::string& other) {
  auto split = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::pair<std::string, std::string>(".", path);
    return std::pair(path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1));
  };
  const auto [oneFolder, oneName] = split(one);
  const auto [otherFolder, otherName] = split(other);
  if (upperCaseName(oneName) != upperCaseName(otherName)) return false;
  struct stat oneInfo, otherInfo;
  return host.stat(oneFolder, &oneInfo) == 0 && host.stat(otherFolder, &otherInfo) == 0 &&
         oneInfo.st_dev == otherInfo.st_dev && oneInfo.st_ino == otherInfo.st_ino;
}

}  // namespace

void requireOrdinaryFile(HostFiles& host, const std::string& path, int openError) {
  struct stat info;
  const bool known = host.stat(path, &info) == 0;
  if ((!known && errno == ELOOP) || (known && !S_ISREG(info.st_mode))) {
    stopWithError(RunError::kAccessDenied, path, known ? openError : ELOOP);
  }
}

FileQueries::~FileQueries() { releaseHeld(); }

std::optional<FileQueries::HeldFile> FileQueries::takeHeld(const std::string& resolvedText) {
  if (held_.fd >= 0 && held_.name == resolvedText) {
    HeldFile taken = held_;
    held_.fd = -1;
    return taken;
  }
  releaseHeld();
  return std::nullopt;
}

void FileQueries::requireDistinctFile(const FileName& name, std::span<const FileName> others) {
  releaseHeld();
  const HostEntry entry = findEntryOf(host_, name);
  struct stat info;
  const bool present = entry.found && host_.stat(entry.path, &info) == 0;
  // A file not there yet is made where its links lead, perhaps where another
  // of these files would be made too.
  const std::string target = present ? std::string() : replacedPath(host_, entry);
  for (const FileName& other : others) {
    std::string path;
    struct stat thatInfo;
    bool known = false;  // thatInfo holds the other file's identity
    bool sameTarget = false;
    try {
      std::optional<ResolvedName> resolved;
      if (!other.hostPath) resolved = resolveFileName(other.text);
      // Most names lie under their exact host path, which a stat confirms;
      // the search is asked only for the others.
      if (present && resolved && !resolved->last.empty() &&
          (resolved->absolute || !workingFolder_.empty())) {
        if (const auto folder = exactHostFolder(*resolved, workingFolder_)) {
          path = joinHostPath(*folder, resolved->last);
          known = host_.stat(path, &thatInfo) == 0;
        }
      }
      if (!known) {
        const HostEntry that =
            resolved ? findHostEntry(host_, *resolved) : findHostPathEntry(host_, other.text);
        path = that.path;
        known = present && that.found && host_.stat(path, &thatInfo) == 0;
        sameTarget = !present && sameEntry(host_, target, replacedPath(host_, that));
      }
    } catch (const RunTimeFailure&) {
      continue;  // a name that cannot be found names no file here
    }
    const bool same = path == entry.path || sameTarget ||
                      (known && thatInfo.st_dev == info.st_dev && thatInfo.st_ino == info.st_ino);
    if (same) {
      RunTimeFailure failure(static_cast<std::uint16_t>(RunError::kChannelInUse), 0);
      failure.aboutHostPath(entry.path);
      std::string detail = "it would replace " + other.text;
      if (!path.empty() && path != entry.path) detail += " (" + path + ")";
      failure.aboutDetail(detail);
      throw failure;
    }
  }
}

std::int16_t FileQueries::FEXIST(std::string_view name) {
  releaseHeld();
  const ResolvedName resolved = resolveFileName(name);
  HostEntry entry;
  struct stat info;
  const int fd = openHeld(resolved, entry, info);
  if (fd < 0) return 0;
  // Only an ordinary file holds data to read: a folder, FIFO, socket or
  // device where a file is wanted is a file that cannot be used.
  if (!S_ISREG(info.st_mode)) {
    host_.close(fd);
    stopWithError(RunError::kAccessDenied, entry.path, 0);
  }
  if (info.st_size == 0) {
    host_.close(fd);
    return 0;
  }
  held_.name = resolved.text;
  held_.entry = std::move(entry);
  held_.fd = fd;
  held_.info = info;
  return -1;
}

// Opens the file `resolved` names for reading and gives its descriptor and
// fstat, or -1 when it is missing. Most names are found at once under their
// exact host path; any other outcome takes the case-blind search, which
// raises what a failure means.
int FileQueries::openHeld(const ResolvedName& resolved, HostEntry& entry, struct stat& info) {
  if (!resolved.last.empty() && (resolved.absolute || !workingFolder_.empty())) {
    const std::optional<std::string> folder = exactHostFolder(resolved, workingFolder_);
    if (folder) {
      const std::string path = joinHostPath(*folder, resolved.last);
      const int fd = host_.open(path, kReadFlags, 0);
      if (fd >= 0) {
        if (host_.fstat(fd, &info) != 0) {
          const int error = errno;
          host_.close(fd);
          stopWithHostError(HostOperation::kOpenForReading, error, path);
        }
        entry = HostEntry{*folder, resolved.last, true, path};
        return fd;
      }
    }
  }
  entry = findHostEntry(host_, resolved);
  if (!resolved.absolute) workingFolder_ = host_.currentDirectory();
  if (!entry.found) return -1;
  const int fd = host_.open(entry.path, kReadFlags, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return -1;
    requireOrdinaryFile(host_, entry.path, error);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  const bool known = host_.fstat(fd, &info) == 0;
  const int error = errno;
  if (!known) {
    host_.close(fd);
    stopWithHostError(HostOperation::kOpenForReading, error, entry.path);
  }
  return fd;
}

void FileQueries::releaseHeld() {
  // Only read through, never written: closing it can lose nothing.
  if (held_.fd >= 0) host_.close(std::exchange(held_.fd, -1));
}

bool FileQueries::entryExists(std::string_view path) {
  releaseHeld();
  if (path.empty()) return false;
  try {
    return findHostEntry(host_, resolveFileName(path)).found;
  } catch (const RunTimeFailure&) {
    return false;
  }
}

bool FileQueries::directoryExists(std::string_view path) {
  const std::optional<HostEntry> entry = hostEntryOf(path);
  struct stat info;
  return entry && entry->found && host_.stat(entry->path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<HostEntry> FileQueries::hostEntryOf(std::string_view name) {
  if (name.empty()) return std::nullopt;
  try {
    return findHostEntry(host_, resolveFileName(name));
  } catch (const RunTimeFailure&) {
    return std::nullopt;
  }
}

void FileQueries::deleteFiles(std::string_view name,
                              const std::function<bool(const std::string&)>& isOpen) {
  releaseHeld();
  if (name.empty()) stopWithError(RunError::kFileNotFound);
  const ResolvedName resolved = resolveFileName(name, Wildcards::kInLastPart);
  const auto folder = findHostFolder(host_, resolved);
  if (!folder || resolved.last.empty()) stopWithError(RunError::kFileNotFound);

  auto isOrdinaryFile = [&](const std::string& path) {
    struct stat info;
    return host_.stat(path, &info) == 0 && S_ISREG(info.st_mode);
  };
  std::vector<std::string> matches;
  if (!resolved.hasWildcards) {
    const auto found = findEntryIn(host_, *folder, resolved.last);
    if (found && isOrdinaryFile(joinHostPath(*folder, *found))) matches.push_back(*found);
  } else {
    std::vector<std::string> names;
    if (host_.listDirectory(*folder, names) != 0)
      stopWithHostError(HostOperation::kDelete, errno, *folder);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
      const auto shaped = shapePart(upperCaseName(entry));
      if (shaped && matchesWildcards(resolved.last, *shaped) &&
          isOrdinaryFile(joinHostPath(*folder, entry))) {
        matches.push_back(entry);
      }
    }
  }
  if (matches.empty()) stopWithError(RunError::kFileNotFound);
  for (const std::string& entry : matches) {
    const std::string path = joinHostPath(*folder, entry);
    if (isOpen(path)) stopWithError(RunError::kChannelInUse);
    if (host_.unlink(path) != 0) stopWithHostError(HostOperation::kDelete, errno, path);
  }
}

}  // namespace tallidex
