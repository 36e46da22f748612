// SPDX-License-Identifier: MIT
// File names: the DOS-style name rules and their place on the host.
//
// A name is upper-cased and brought to 8.3 form part by part. There is one
// drive, C:, whose root is the host's "/" and whose current directory is
// the process's working directory; "\" and "/" both separate parts. The
// host is searched case-blind: an entry answers a shaped part when its name
// is the same bytes, or else its upper-case form is, or else the 8.3
// shaping of its upper-case form is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/host_files.h"

namespace tallidex {

inline constexpr std::size_t kMaxResolvedNameLength = 129;

// Whether a name may hold the wild cards * and ? (in its last part only).
enum class Wildcards { kRefused, kInLastPart };

// A name after the name rules, not yet looked up on the host.
struct ResolvedName {
  bool absolute = false;  // from the root; otherwise from the working directory
  int stepsAbove = 0;     // ".." parts that climb above the working directory (relative only)
  std::vector<std::string> folders;  // shaped folder parts below the start
  std::string last;                  // the shaped last part; empty when the name ends at a folder
  std::string text;  // the resolved name as counted by the length rule, e.g. "C:\BBS\FILEBULL"
  bool hasWildcards = false;
};

// Applies the name rules to `name`. Errors: 52 for an empty name, 68 for a
// drive other than C:, 64 for a name that breaks the rules (a bad part, a
// forbidden byte, a wild card where refused, more than 129 characters).
ResolvedName resolveFileName(std::string_view name, Wildcards wildcards = Wildcards::kRefused);

// The 8.3 form of one upper-case part ("DOWNLOADS" gives "DOWNLOAD.S"), or
// nothing when the part cannot have one (a leading or second dot, a
// forbidden byte, a separator, a wild card unless allowed, an empty part).
std::optional<std::string> shapePart(std::string_view part, bool allowWildcards = false);

// True when the shaped name matches the shaped pattern, DOS-style: name and
// extension are compared as fields of 8 and 3, "?" takes any character or
// none and "*" takes the rest of its field.
bool matchesWildcards(std::string_view pattern, std::string_view shapedName);

// Where a resolved name lies on the host.
struct HostEntry {
  std::string folder;  // the host path of the folder holding the entry
  std::string name;    // the entry's own host name; the shaped last part when missing
  bool found = false;  // an entry answers the name (or the name is a folder itself)
  std::string path;    // folder and name joined: the file's one host path
};

// The host path of the folder that `name` lies in, its folders looked up
// case-blind; nothing when one of them is missing. Errors: 64 for a ".."
// above the host's root, 68 when the host gives no working directory, and
// host failures of the search as their errno says.
std::optional<std::string> findHostFolder(HostFiles& host, const ResolvedName& name);

// The host name of the entry in `folder` that answers the shaped part, of
// any type; nothing when none does. Among several of one class the lowest
// name wins. Errors: host failures of the search as their errno says.
std::optional<std::string> findEntryIn(HostFiles& host, const std::string& folder,
                                       std::string_view shaped);

// findHostFolder, then findEntryIn for the last part (which may be missing:
// found is false). A missing folder fails with 76.
HostEntry findHostEntry(HostFiles& host, const ResolvedName& name);

// The host path of the folder that `name` lies in when every folder part
// is found under its own shaped name, working directory `workingFolder`
// (for a relative name): the path that findHostFolder gives whenever those
// folders exist. Looks nothing up; nothing when a ".." climbs above the root.
std::optional<std::string> exactHostFolder(const ResolvedName& name,
                                           const std::string& workingFolder);

// A file as the program is told of it: by a DOS name (the names in
// TALLIDX.CFG and the program's own), under the name rules and found
// case-blind; or by a host path given on the command line, taken exactly as
// it is, a relative one from the working folder.
struct FileName {
  std::string text;
  bool hostPath = false;
};
inline FileName dosFileName(std::string name) { return FileName{std::move(name), false}; }
inline FileName hostFileName(std::string path) { return FileName{std::move(path), true}; }

// Where a host path from the command line lies: the path joined to the
// working directory when relative, its folder and last part as given. The
// folder must be there (else 76), the file need not be. Errors: 52 for an
// empty path, 68 when the host gives no working directory, 75 for a path
// that ends in "/", "." or "..", host failures of the look-up.
HostEntry findHostPathEntry(HostFiles& host, std::string_view path);

// findHostEntry for a DOS name, findHostPathEntry for a host path.
HostEntry findEntryOf(HostFiles& host, const FileName& name);

// Letters a to z become A to Z; every other byte stays.
std::string upperCaseName(std::string_view name);

// `folder` and `name` joined with one "/"; `folder` alone when `name` is empty.
std::string joinHostPath(std::string_view folder, std::string_view name);

}  // namespace tallidex
