// SPDX-License-Identifier: MIT
// Questions about files by their names, asked without a channel: the
// file-exists test (and the file it keeps open for the read that follows),
// whether an entry or a folder is there, where a name lies on the host,
// whether two names are one file, and deletion. The channel table owns one
// and answers its public calls through it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textio/file_names.h"
#include "textio/host_files.h"

namespace tallidex {

// Error 75 when `path`, whose opening failed with `openError`, is no
// ordinary file (a socket, a FIFO, a device, a loop of links): a file that
// exists but cannot be used. Returns otherwise.
void requireOrdinaryFile(HostFiles& host, const std::string& path, int openError);

class FileQueries {
 public:
  explicit FileQueries(HostFiles& host) : host_(host) {}
  ~FileQueries();  // Lets a held file go.
  FileQueries(const FileQueries&) = delete;
  FileQueries& operator=(const FileQueries&) = delete;

  // The file FEXIST last found present, still open.
  struct HeldFile {
    std::string name;  // the resolved name
    HostEntry entry;
    int fd = -1;
    struct stat info;
  };
  // The held file when it was found for `resolvedText`, handed over with
  // its descriptor; otherwise a held file is let go and nothing is given.
  std::optional<HeldFile> takeHeld(const std::string& resolvedText);
  // Lets a held file go: only read through, closing it can lose nothing.
  void releaseHeld();

  // As ChannelTable's calls of the same names (text_channels.h).
  std::int16_t FEXIST(std::string_view name);
  bool entryExists(std::string_view path);
  bool directoryExists(std::string_view path);
  std::optional<HostEntry> hostEntryOf(std::string_view name);
  void requireDistinctFile(const FileName& name, std::span<const FileName> others);
  // The host path of the held file; empty when none is held.
  std::string heldFilePath() const { return held_.fd >= 0 ? held_.entry.path : std::string(); }
  // `isOpen` tells a host path open on a channel, which is not deleted (55).
  void deleteFiles(std::string_view name, const std::function<bool(const std::string&)>& isOpen);

 private:
  int openHeld(const ResolvedName& resolved, HostEntry& entry, struct stat& info);

  HostFiles& host_;
  // The file FEXIST last found present, for the openForReading of the same
  // name that follows it (a list's scan after its test): one look-up and
  // one open for both. Let go at any other operation on names.
  HeldFile held_;
  // The working directory as the host last gave it, for the first look-up
  // of a name by its exact host path (the program never changes it; a
  // look-up that fails there takes the search, which asks the host again).
  std::string workingFolder_;
};

}  // namespace tallidex
