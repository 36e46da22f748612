// SPDX-License-Identifier: MIT
#include "textio/file_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
constexpr char kColon = ':';
constexpr char kDot = '.';
constexpr char kAnyOne = '?';
constexpr char kAnyRest = '*';
constexpr char kFieldPad = ' ';
constexpr char kCurrentDrive = 'C';
constexpr std::string_view kOneDot = ".";
constexpr std::string_view kTwoDots = "..";
// Bytes from 32 up that no name may hold.
constexpr std::string_view kForbidden = "\"+,:;<=>[]|\\/";
// Both widths serve twice: shapePart cuts names to them and fieldsOf lays names out in them for
// comparison, so the two must agree.
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
// The longest working directory named by its whole path. Beyond it the
// names below it (folders and entries of up to 255 bytes each) could pass
// the host's 4096-byte path limit.
constexpr std::size_t kLongestWorkingDirectory = 2048;

bool isSeparator(char c) { return c == kBackslash || c == kSlash; }
bool isWildcard(char c) { return c == kAnyOne || c == kAnyRest; }

// The folder above a host path, by its text.
std::string parentOf(const std::string& folder) {
  // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The root is its own parent.
  std::string path = folder;
  while (path.size() > 1 && path.back() == kSlash) path.pop_back();
  const std::size_t slash = path.rfind(kSlash);
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// A name split into its 8-character and 3-character fields, padded with
// blanks; with `expand`, a "*" fills the rest of its field with "?".
std::array<char, kBaseLength + kExtensionLength> fieldsOf(std::string_view name, bool expand) {
  std::array<char, kBaseLength + kExtensionLength> fields;
  fields.fill(kFieldPad);
  const std::size_t dot = name.find(kDot);
  // Without a dot, `dot` is npos and substr takes the whole name as the base.
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto place = [&](std::string_view part, std::size_t offset, std::size_t width) {
    for (std::size_t i = 0; i < std::min(part.size(), width); ++i) {
      if (expand && part[i] == kAnyRest) {
        std::fill(fields.begin() + offset + i, fields.begin() + offset + width, kAnyOne);
        return;
      }
      fields[offset + i] = part[i];
    }
  };
  place(base, 0, kBaseLength);
  place(extension, kBaseLength, kExtensionLength);
  return fields;
}

// A failed search is the host's failure, not a missing folder: only a
// missing entry (or one whose path has a file in it) answers false.
bool isFolder(HostFiles& host, const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a folder counts as a folder.
  if (host.stat(path, &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT && errno != ENOTDIR) stopWithHostError(HostOperation::kLookup, errno, path);
  return false;
}

// The entries of `folder` that answer `shaped`, best first (see findEntryIn).
std::vector<std::string> entriesAnswering(HostFiles& host, const std::string& folder,
                                          std::string_view shaped) {
  std::vector<std::string> names;
  if (host.listDirectory(folder, names) != 0) {
    stopWithHostError(HostOperation::kLookup, errno, folder);
  }
  std::vector<std::pair<int, std::string>> ranked;
  for (std::string& name : names) {
    // Rank 0 is the same bytes, 1 the same after upper-casing, 2 the same after 8.3 shaping; -1
    // leaves the entry out. For "LONGFILE.NAM", "longfile.nam" ranks 1 and "longfilename" ranks 2.
    int rank = -1;
    const std::string upper = upperCaseName(name);
    if (name == shaped) {
      rank = 0;
    } else if (upper == shaped) {
      rank = 1;
    } else if (const auto shapedName = shapePart(upper); shapedName && *shapedName == shaped) {
      rank = 2;
    }
    if (rank >= 0) ranked.emplace_back(rank, std::move(name));
  }
  // Pairs sort by rank and then by name, so the choice does not depend on the order in which the
  // host lists the folder.
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> result;
  for (auto& [rank, name] : ranked) result.push_back(std::move(name));
  return result;
}

// The host name of the folder in `folder` that answers `shaped`.
std::optional<std::string> findFolderIn(HostFiles& host, const std::string& folder,
                                        std::string_view shaped) {
  struct stat info;
  // The shaped name is tried directly first, which spares listing the folder when it fits. If a
  // plain file has that name, the search goes on, since a folder spelled otherwise, such as
  // "games" beside a file "GAMES", may still answer.
  if (host.stat(joinHostPath(folder, shaped), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::string(shaped);
  } else if (errno != ENOENT) {
    stopWithHostError(HostOperation::kLookup, errno, joinHostPath(folder, shaped));
  }
  for (std::string& name : entriesAnswering(host, folder, shaped)) {
    if (isFolder(host, joinHostPath(folder, name))) return std::move(name);
  }
  return std::nullopt;
}

}  // namespace

std::string upperCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    // Only the ASCII letters change, whatever the locale, so the bytes of accented characters
    // compare as they stand.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string joinHostPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (name.empty()) return path;
  // The root already ends in a slash, so "/" and "A" give "/A". An empty folder also gives "/A", a
  // path from the root.
  if (path.empty() || path.back() != kSlash) path += kSlash;
  path += name;
  return path;
}

std::optional<std::string> shapePart(std::string_view part, bool allowWildcards) {
  // This refuses "." and ".." too, so resolveFileName has to deal with those before it calls here.
  if (part.empty() || part.front() == kDot) return std::nullopt;
  for (const char c : part) {
    // Where char is signed, bytes from 128 up are negative and would fail the test for control
    // characters without this cast.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || kForbidden.find(c) != std::string_view::npos) return std::nullopt;
    if (isWildcard(c) && !allowWildcards) return std::nullopt;
  }
  const std::size_t dot = part.find(kDot);
  std::string_view base = part;
  std::string_view extension;
  if (dot != std::string_view::npos) {
    if (part.find(kDot, dot + 1) != std::string_view::npos) return std::nullopt;
    base = part.substr(0, dot);
    extension = part.substr(dot + 1);
  } else if (part.size() > kBaseLength) {
    // Only a part without a dot spills into the extension: "LONGFILENAME" gives "LONGFILE.NAM".
    // With a dot the surplus is dropped: "REPORT1993.TEXT" gives "REPORT19.TEX".
    extension = part.substr(kBaseLength);
  }
  std::string shaped(base.substr(0, kBaseLength));
  // A dot with nothing after it disappears, so "README." and "README" have the same form.
  if (!extension.empty()) {
    shaped += kDot;
    shaped += extension.substr(0, kExtensionLength);
  }
  return shaped;
}

bool matchesWildcards(std::string_view pattern, std::string_view shapedName) {
  // Only the pattern's stars are expanded. The blanks that pad the name are what lets "?" stand
  // for no character: "DOOM?.*" matches "DOOM", while a letter in the pattern never matches a
  // blank.
  const auto want = fieldsOf(pattern, true);
  const auto have = fieldsOf(shapedName, false);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != kAnyOne && want[i] != have[i]) return false;
  }
  return true;
}

ResolvedName resolveFileName(std::string_view name, Wildcards wildcards) {
  if (name.empty()) stopWithError(RunError::kBadNameOrChannel);
  const std::string upper = upperCaseName(name);
  // A view into `upper`, which must stay unchanged while the parts are taken from it.
  std::string_view rest = upper;
  if (rest.size() >= 2 && rest[1] == kColon) {
    if (rest[0] != kCurrentDrive) stopWithError(RunError::kNoSuchDevice);
    rest.remove_prefix(2);
  }
  ResolvedName resolved;
  // The drive is written whether or not the name gave one, so it counts towards the length limit.
  resolved.text = {kCurrentDrive, kColon};
  if (!rest.empty() && isSeparator(rest.front())) {
    resolved.absolute = true;
    resolved.text += kBackslash;
    // Only one separator is taken. A second one leaves an empty first part, which the loop refuses
    // unless the name ends there.
    rest.remove_prefix(1);
  }
  bool first = true;
  for (;;) {
    const std::size_t end = std::find_if(rest.begin(), rest.end(), isSeparator) - rest.begin();
    const std::string_view part = rest.substr(0, end);
    const bool isLast = end == rest.size();
    if (!first) resolved.text += kBackslash;
    first = false;
    if (part == kOneDot || part == kTwoDots) {
      if (part == kTwoDots) {
        // A ".." first cancels a folder already collected, so steps above the start are counted
        // only while `folders` is empty. "A\..\..\B" leaves one step above, no folders and B as
        // the last part; findHostFolder can thus climb first and descend afterwards.
        if (!resolved.folders.empty()) {
          resolved.folders.pop_back();
        } else if (resolved.absolute) {
          stopWithError(RunError::kBadFileName);
        } else {
          ++resolved.stepsAbove;
        }
      }
      // The text keeps the dots although the folders were reduced, so "A\..\B" is measured as
      // "C:A\..\B". A name ending in dots leaves `last` empty and names a folder.
      resolved.text += part;
    } else if (part.empty()) {
      // Only the end of the name may be empty: it then names the folder itself.
      if (!isLast) stopWithError(RunError::kBadFileName);
    } else {
      // In a folder part wild cards are refused even when the caller allows them, because
      // shapePart then gets false.
      const bool wild = isLast && wildcards == Wildcards::kInLastPart;
      const auto shaped = shapePart(part, wild);
      if (!shaped) stopWithError(RunError::kBadFileName);
      resolved.text += *shaped;
      if (isLast) {
        resolved.last = *shaped;
        resolved.hasWildcards = std::any_of(shaped->begin(), shaped->end(), isWildcard);
      } else {
        resolved.folders.push_back(*shaped);
      }
    }
    if (isLast) break;
    rest.remove_prefix(end + 1);
  }
  if (resolved.text.size() > kMaxResolvedNameLength) stopWithError(RunError::kBadFileName);
  return resolved;
}

std::optional<std::string> findHostFolder(HostFiles& host, const ResolvedName& name) {
  std::string folder = "/";
  if (!name.absolute) {
    std::string current = host.currentDirectory();
    if (current.empty()) stopWithError(RunError::kNoSuchDevice);
    // A working directory too long for the host to take in a path is
    // reached relative to itself: "." and ".." are the process's own.
    const bool relative = current.size() > kLongestWorkingDirectory;
    folder = relative ? std::string(kOneDot) : current;
    // `current` climbs by its text in both cases, because "../.." alone would not show when the
    // root is reached. `folder` goes from "." to ".." to "../..".
    for (int step = 0; step < name.stepsAbove; ++step) {
      if (current == "/") stopWithError(RunError::kBadFileName);
      current = parentOf(current);
      if (!relative) {
        folder = current;
      } else {
        folder = folder == kOneDot ? std::string(kTwoDots) : joinHostPath(folder, kTwoDots);
      }
    }
  }
  for (const std::string& part : name.folders) {
    const auto found = findFolderIn(host, folder, part);
    if (!found) return std::nullopt;
    // The host's own spelling is joined on, so the next part is searched for in the folder that
    // was really found.
    folder = joinHostPath(folder, *found);
  }
  return folder;
}

std::optional<std::string> findEntryIn(HostFiles& host, const std::string& folder,
                                       std::string_view shaped) {
  struct stat info;
  // stat follows links, so a link whose target is missing gives ENOENT here and can then be found
  // only through the listing.
  if (host.stat(joinHostPath(folder, shaped), &info) == 0) return std::string(shaped);
  if (errno != ENOENT)
    stopWithHostError(HostOperation::kLookup, errno, joinHostPath(folder, shaped));
  std::vector<std::string> names = entriesAnswering(host, folder, shaped);
  if (names.empty()) return std::nullopt;
  return std::move(names.front());
}

HostEntry findHostEntry(HostFiles& host, const ResolvedName& name) {
  const auto folder = findHostFolder(host, name);
  if (!folder) stopWithError(RunError::kPathNotFound);
  HostEntry entry;
  entry.folder = *folder;
  // The name ends at a folder, which findHostFolder has already found; the entry's own name stays
  // empty.
  if (name.last.empty()) {
    entry.found = true;
    entry.path = entry.folder;
    return entry;
  }
  const auto found = findEntryIn(host, entry.folder, name.last);
  entry.found = found.has_value();
  // For a missing entry the path ends in the shaped name, which is where a new file of that name
  // belongs.
  entry.name = found ? *found : name.last;
  entry.path = joinHostPath(entry.folder, entry.name);
  return entry;
}

std::optional<std::string> exactHostFolder(const ResolvedName& name,
                                           const std::string& workingFolder) {
  // The same climb and descent as in findHostFolder, on text alone: the host is not asked, and the
  // shaped names stand in for whatever spelling it has.
  std::string folder = name.absolute ? std::string("/") : workingFolder;
  if (!name.absolute) {
    for (int step = 0; step < name.stepsAbove; ++step) {
      if (folder == "/") return std::nullopt;
      folder = parentOf(folder);
    }
  }
  for (const std::string& part : name.folders) folder = joinHostPath(folder, part);
  return folder;
}

namespace {

// The first folder on the way to `folder` (a host path from the root) that
// is not there, in words: "the folder daily is missing in /bbs/reports", or
// "/bbs/notes is not a folder"; "" when each is a folder or cannot be told.
std::string missingHostFolder(HostFiles& host, std::string_view folder) {
  // The search starts at 1 to pass the root's slash, and each round tests one part more: "/bbs",
  // then "/bbs/reports". At npos the prefix is the whole path, and that round must return, since
  // npos + 1 would start again at 0.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix(folder.substr(0, end));
    struct stat info;
    if (host.stat(prefix, &info) != 0) {
      if (errno != ENOENT) return "";
      // The shorter prefixes were found to be folders, so the last part of this one is what is
      // missing.
      const std::size_t slash = prefix.rfind('/');
      return "the folder " + prefix.substr(slash + 1) + " is missing in " +
             (slash == 0 ? std::string("/") : prefix.substr(0, slash));
    }
    if (!S_ISDIR(info.st_mode)) return prefix + " is not a folder";
    if (end == std::string_view::npos) return "";
  }
}

// Error 76 for the host path `full`, naming the folder of it that is not there.
[[noreturn]] void stopWithMissingHostFolder(HostFiles& host, const std::string& full,
                                            std::string_view folder, int hostError) {
  // stopWithError builds and throws the failure; it is caught by reference only to add the detail,
  // and the bare throw passes on that same object. `hostError` was taken beforehand, as the
  // look-ups for the detail change errno.
  try {
    stopWithError(RunError::kPathNotFound, full, hostError);
  } catch (RunTimeFailure& failure) {
    failure.aboutDetail(missingHostFolder(host, folder));
    throw;
  }
}

}  // namespace

HostEntry findHostPathEntry(HostFiles& host, std::string_view path) {
  if (path.empty()) stopWithError(RunError::kBadNameOrChannel);
  std::string full(path);
  if (!full.starts_with('/')) {
    const std::string current = host.currentDirectory();
    if (current.empty()) stopWithError(RunError::kNoSuchDevice);
    full = joinHostPath(current, full);
  }
  // A slash is sure to be found, since joinHostPath puts one in. At position 0 the folder is the
  // root, which substr would give as an empty text.
  const std::size_t slash = full.rfind('/');
  HostEntry entry;
  entry.folder = slash == 0 ? std::string("/") : full.substr(0, slash);
  entry.name = full.substr(slash + 1);
  entry.path = full;
  // These endings can only mean a folder, so they are refused before any look-up, with EISDIR
  // given by hand because no host call has failed.
  if (entry.name.empty() || entry.name == "." || entry.name == "..") {
    stopWithError(RunError::kAccessDenied, full, EISDIR);
  }
  struct stat info;
  if (host.stat(entry.folder, &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      stopWithMissingHostFolder(host, full, entry.folder, errno);
    }
    stopWithHostError(HostOperation::kLookup, errno, full);
  }
  // stat succeeded here and left no error of its own, so ENOTDIR is supplied.
  if (!S_ISDIR(info.st_mode)) stopWithMissingHostFolder(host, full, entry.folder, ENOTDIR);
  // lstat looks at the entry itself, so a link whose target is missing still counts as found.
  if (host.lstat(full, &info) == 0) {
    entry.found = true;
  } else if (errno != ENOENT) {
    stopWithHostError(HostOperation::kLookup, errno, full);
  }
  return entry;
}

HostEntry findEntryOf(HostFiles& host, const FileName& name) {
  // A host path skips upper-casing, shaping and the case-blind search. A DOS name is resolved with
  // wild cards refused, the default.
  return name.hostPath ? findHostPathEntry(host, name.text)
                       : findHostEntry(host, resolveFileName(name.text));
}

}  // namespace tallidex
