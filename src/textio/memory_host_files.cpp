// SPDX-License-Identifier: MIT
#include "textio/memory_host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tallidex {
namespace {

// Linux's limits: symbolic links followed on one path, a part's length, a path's.
constexpr int kMaxLinkHops = 40;
// NAME_MAX leaves out the terminating null and PATH_MAX counts it. So find refuses a part only
// above its limit, but a path already at its limit: a part of 255 bytes passes, a path of 4096
// does not.
constexpr std::size_t kMaxPart = NAME_MAX;
constexpr std::size_t kMaxPath = PATH_MAX;
// 0, 1 and 2 are by convention the standard streams, so openLocked starts its search for a free
// number here.
constexpr int kFirstDescriptor = 3;
// statOf reports this one device for every node, so the inode number alone tells two nodes apart.
constexpr dev_t kDevice = 0x6d68;
// Modification times start in 2024 and move on a microsecond at each change.
constexpr std::int64_t kFirstTime = 1'700'000'000'000'000'000;
constexpr std::int64_t kTimeStep = 1000;

// The host calls fail as system calls do, with -1 and the code in errno. find and makeFolderLocked
// differ: they return the code itself, 0 for success, and their callers pass it on through here or
// throw.
int fail(int error) {
  errno = error;
  return -1;
}

// Empty parts vanish: "/srv//bbs/" gives srv and bbs, and "/" gives no part at all. A caller that
// cares about a leading or trailing slash must look at the path itself. After the last part `at`
// is one past the size, which ends the loop.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// umask returns the old mask only while it sets a new one, so the mask is set to 0 and then put
// back. It belongs to the whole process, which is why openLocked calls this once and keeps the
// result.
mode_t processUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// One file, folder or symbolic link. It lives as long as a name or a descriptor refers to it:
// release frees it once `links` and `opens` are both 0. A hard link adds to `links`, an open adds
// to `opens`. A folder has one link, for its single name; the count that statOf reports for it is
// worked out separately.
struct MemoryHostFiles::Node {
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;                     // names in folders
  int opens = 0;                         // descriptors
  std::string data;                      // a file's bytes; a link's target
  std::map<std::string, ino_t> entries;  // a folder's
  // Used for "..", and by rename to climb to the root, which is its own parent.
  ino_t parent = 0;                      // a folder's
  std::int64_t modified = 0;
};

// What one open made. Each open has its own offset and lock, so two descriptors on the same file
// move and lock independently. The lock ends when close destroys the description.
struct MemoryHostFiles::Description {
  ino_t inode = 0;
  int access = O_RDONLY;
  std::size_t offset = 0;
  int lock = 0;  // 0, LOCK_SH or LOCK_EX
};

// Where a path leads: the folder that holds (or would hold) its last part,
// that part's name, and its entry (0 when missing).
struct MemoryHostFiles::Place {
  // After a followed link this is the folder of the link's target, not the one that holds the
  // link.
  ino_t folder = 0;
  std::string name;
  ino_t inode = 0;
};

namespace {

// Set-up helpers act as root whoever the user is.
struct AsRoot {
  // Holds a reference to the caller's uid_, and the destructor puts the old value back even when a
  // helper throws. It must be created after the lock is taken, so that it is undone before the
  // lock is released. The group stays as it is, so new nodes belong to user 0 and the current
  // group.
  explicit AsRoot(uid_t& uid) : uid_(uid), saved_(uid) { uid = 0; }
  ~AsRoot() { uid_ = saved_; }
  AsRoot(const AsRoot&) = delete;
  AsRoot& operator=(const AsRoot&) = delete;
  uid_t& uid_;
  uid_t saved_;
};

}  // namespace

MemoryHostFiles::MemoryHostFiles() {
  uid_ = ::geteuid();
  gid_ = ::getegid();
  clock_ = kFirstTime;
  // newNode reads uid_, gid_ and clock_, so they are set before this. The root's one link stands
  // for no name; it keeps release from freeing the root when a descriptor on it is closed.
  root_ = newNode(S_IFDIR, 0755);
  node(root_).parent = root_;
  node(root_).links = 1;
  working_ = root_;
  workingPath_ = "/";
}

// Defined here because destroying the owning pointers needs the complete Node and Description
// types.
MemoryHostFiles::~MemoryHostFiles() = default;

// Inode n lies at nodes_[n - 1], which leaves 0 free to mean "none"; asked for 0, the index wraps
// and at() throws. The inode must be live, since a freed slot holds a null pointer. newNode only
// appends, so a freed number is not handed out again.
MemoryHostFiles::Node& MemoryHostFiles::node(ino_t inode) const { return *nodes_.at(inode - 1); }

// The new node has no name and no links; the caller enters it in a folder and sets `links`. Nodes
// are held by pointer, so a Node& taken before this call stays valid when nodes_ grows. The mask
// keeps `mode` from disturbing the type bits.
ino_t MemoryHostFiles::newNode(int type, mode_t mode) {
  auto entry = std::make_unique<Node>();
  entry->mode = static_cast<mode_t>(type) | (mode & 07777);
  entry->uid = uid_;
  entry->gid = gid_;
  entry->modified = clock_;
  nodes_.push_back(std::move(entry));
  const auto inode = static_cast<ino_t>(nodes_.size());
  return inode;
}

// Each change gets a later time than the one before, so two changes in a row can be told apart by
// their modification times.
void MemoryHostFiles::touch(Node& entry) {
  clock_ += kTimeStep;
  entry.modified = clock_;
}

// User 0 passes every check. For others one group of bits counts, the first that fits: with mode
// 0077 the owner is refused although everyone else is let in. R_OK, W_OK and X_OK are 4, 2 and 1
// like the bits themselves, and all that are asked for must be set: mode 0640 gives the group 4,
// so asking for 4 passes and for 6 fails.
bool MemoryHostFiles::may(const Node& entry, int access) const {
  if (uid_ == 0) return true;
  const mode_t bits = entry.uid == uid_   ? (entry.mode >> 6) & 7
                      : entry.gid == gid_ ? (entry.mode >> 3) & 7
                                          : entry.mode & 7;
  return (static_cast<int>(bits) & access) == access;
}

// To be called after a link or a descriptor has been taken away. A file unlinked while open keeps
// its bytes until its last close; after that its inode must not be passed to node() again.
void MemoryHostFiles::release(ino_t inode) {
  Node& entry = node(inode);
  if (entry.links == 0 && entry.opens == 0) nodes_[inode - 1].reset();
}

// Follows `path` from the root or the working directory, and a symbolic
// link's target from the folder that holds the link. Returns 0 or an errno.
int MemoryHostFiles::find(const std::string& path, bool followLast, Place& place, int depth) const {
  struct Walk {
    const MemoryHostFiles& host;
    // Shared by the nested calls of go, so links met inside a link's target count against the same
    // limit as those on the path.
    int hops = 0;
    int go(const std::string& text, ino_t at, bool followLast, Place& place) {
      if (text.empty()) return ENOENT;
      if (text.size() >= kMaxPath) return ENAMETOOLONG;
      if (text.front() == '/') at = host.root_;
      if (at == 0) return ENOENT;
      const std::vector<std::string> parts = partsOf(text);
      // A trailing slash asks for a folder, and makes a link in last place be followed even when
      // followLast is false.
      const bool trailing = text.back() == '/';
      // A path of slashes alone is the root. The name "." lets rename recognise and refuse it.
      if (parts.empty()) {
        place = Place{host.node(at).parent, ".", at};
        return 0;
      }
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        const Node& folder = host.node(at);
        if (!S_ISDIR(folder.mode)) return ENOTDIR;
        // Passing through a folder needs execute permission on it, for "." and ".." too.
        if (!host.may(folder, X_OK)) return EACCES;
        if (part.size() > kMaxPart) return ENAMETOOLONG;
        ino_t next = 0;
        if (part == ".") {
          next = at;
        } else if (part == "..") {
          // Taken from the folder reached, not from the text: if /a/link leads to /b/c, then
          // /a/link/.. is /b.
          next = folder.parent;
        } else if (const auto found = folder.entries.find(part); found != folder.entries.end()) {
          next = found->second;
        }
        if (next == 0) {
          // Only a missing last part counts as success, with inode 0, so that a caller can create
          // it there. Every caller must test for that 0 before it uses the inode.
          if (!last) return ENOENT;
          place = Place{at, part, 0};
          return 0;
        }
        const Node& entry = host.node(next);
        if (S_ISLNK(entry.mode) && (!last || followLast || trailing)) {
          // Also ends links that lead to each other in a circle: counting from 0, 40 links pass
          // and the 41st fails.
          if (++hops > kMaxLinkHops) return ELOOP;
          Place target;
          // A relative target starts at `at`, the folder that holds the link; one with a leading
          // slash starts at the root.
          if (const int error = go(entry.data, at, true, target); error != 0) return error;
          if (!last) {
            if (target.inode == 0) return ENOENT;
            next = target.inode;
          } else {
            // For a link that leads to a missing name this is the place of the target, with inode
            // 0. An open with O_CREAT therefore creates the target and leaves the link alone.
            place = target;
            if (trailing && place.inode != 0 && !S_ISDIR(host.node(place.inode).mode)) {
              return ENOTDIR;
            }
            return 0;
          }
        }
        if (last) {
          place = Place{at, part, next};
          if (trailing && !S_ISDIR(host.node(next).mode)) return ENOTDIR;
          return 0;
        }
        at = next;
      }
      return 0;
    }
  } walk{*this, depth};
  return walk.go(path, working_, followLast, place);
}

// Null stands for a negative number, one beyond the table and a closed one alike; the callers turn
// it into EBADF.
MemoryHostFiles::Description* MemoryHostFiles::described(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= open_.size()) return nullptr;
  return open_[static_cast<std::size_t>(fd)].get();
}

void MemoryHostFiles::statOf(ino_t inode, struct stat* info) const {
  const Node& entry = node(inode);
  std::memset(info, 0, sizeof *info);
  info->st_dev = kDevice;
  info->st_ino = inode;
  info->st_mode = entry.mode;
  info->st_uid = entry.uid;
  info->st_gid = entry.gid;
  if (S_ISDIR(entry.mode)) {
    // The usual Unix count for a folder: its name, its own "." and the ".." of each subfolder. Two
    // subfolders and five files give 4.
    info->st_nlink = 2 + static_cast<nlink_t>(std::count_if(
                             entry.entries.begin(), entry.entries.end(),
                             [&](const auto& named) { return S_ISDIR(node(named.second).mode); }));
    info->st_size = 4096;
  } else {
    info->st_nlink = entry.links;
    info->st_size = static_cast<off_t>(entry.data.size());
  }
  info->st_blksize = 4096;
  // Rounded up to blocks of 512 bytes: 513 bytes take 2, an empty file 0.
  info->st_blocks = (info->st_size + 511) / 512;
  info->st_mtim.tv_sec = static_cast<time_t>(entry.modified / 1'000'000'000);
  info->st_mtim.tv_nsec = static_cast<long>(entry.modified % 1'000'000'000);
  info->st_ctim = info->st_mtim;
  info->st_atim = info->st_mtim;
}

// Checks nothing: the caller has made sure of permission and of an inode that is not 0. The node
// may be gone on return, unless another name or a descriptor still holds it.
int MemoryHostFiles::removeEntry(const Place& place) {
  Node& folder = node(place.folder);
  folder.entries.erase(place.name);
  touch(folder);
  Node& entry = node(place.inode);
  --entry.links;
  release(place.inode);
  return 0;
}

// ---- Setting up ------------------------------------------------------------

int MemoryHostFiles::makeFolderLocked(const std::string& path, mode_t mode) {
  // The caller holds mutex_. Each longer prefix is looked up from its start: "/srv/bbs" tries
  // "/srv", then "/srv/bbs". Folders already there are accepted and keep their mode; `mode` goes
  // to the new ones. After an error the folders made so far remain.
  std::string prefix = !path.empty() && path.front() == '/' ? "/" : "";
  for (const std::string& part : partsOf(path)) {
    prefix += part;
    Place place;
    if (const int error = find(prefix, true, place); error != 0) return error;
    if (place.inode == 0) {
      const ino_t folder = newNode(S_IFDIR, mode);
      node(folder).parent = place.folder;
      node(folder).links = 1;
      node(place.folder).entries.emplace(place.name, folder);
      touch(node(place.folder));
    } else if (!S_ISDIR(node(place.inode).mode)) {
      return ENOTDIR;
    }
    prefix += '/';
  }
  return 0;
}

void MemoryHostFiles::makeFolder(const std::string& path, mode_t mode) {
  const std::lock_guard lock(mutex_);
  const AsRoot root(uid_);
  if (makeFolderLocked(path, mode) != 0) throw std::runtime_error("cannot make folder " + path);
}

void MemoryHostFiles::writeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::lock_guard lock(mutex_);
  const AsRoot root(uid_);
  const std::size_t slash = path.rfind('/');
  // A slash at position 0 is the root, which is there from the start, so "/a" needs no folder
  // made.
  if (slash != std::string::npos && slash > 0 && makeFolderLocked(path.substr(0, slash), 0755)) {
    throw std::runtime_error("cannot make the folder of " + path);
  }
  Place place;
  if (find(path, true, place) != 0) throw std::runtime_error("cannot write " + path);
  if (place.inode == 0) {
    place.inode = newNode(S_IFREG, mode);
    node(place.inode).links = 1;
    node(place.folder).entries.emplace(place.name, place.inode);
    touch(node(place.folder));
  }
  Node& file = node(place.inode);
  if (!S_ISREG(file.mode)) throw std::runtime_error("not a file: " + path);
  // An existing file keeps its inode, owner and mode. Descriptors open on it see the new bytes.
  file.data.assign(bytes);
  touch(file);
}

void MemoryHostFiles::makeLink(const std::string& path, const std::string& target) {
  const std::lock_guard lock(mutex_);
  const AsRoot root(uid_);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && makeFolderLocked(path.substr(0, slash), 0755)) {
    throw std::runtime_error("cannot make the folder of " + path);
  }
  Place place;
  // The last link is not followed, so even a link that leads nowhere counts as a name already
  // taken.
  if (find(path, false, place) != 0 || place.inode != 0) {
    throw std::runtime_error("cannot make link " + path);
  }
  place.inode = newNode(S_IFLNK, 0777);
  node(place.inode).links = 1;
  // Kept as text and resolved by find at each use, so the target may be made later.
  node(place.inode).data = target;
  node(place.folder).entries.emplace(place.name, place.inode);
  touch(node(place.folder));
}

// The folders on the way are passed with the current user's permissions; the file's own mode is
// not asked.
std::string MemoryHostFiles::readFile(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  Place place;
  if (find(path, true, place) != 0 || place.inode == 0 || !S_ISREG(node(place.inode).mode)) {
    throw std::runtime_error("cannot read " + path);
  }
  return node(place.inode).data;
}

// A link counts even when its target is missing. Any error on the way, such as a folder that may
// not be passed, gives false.
bool MemoryHostFiles::exists(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  Place place;
  return find(path, false, place) == 0 && place.inode != 0;
}

std::vector<std::string> MemoryHostFiles::names(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  Place place;
  if (find(path, true, place) != 0 || place.inode == 0 || !S_ISDIR(node(place.inode).mode)) {
    throw std::runtime_error("no folder " + path);
  }
  std::vector<std::string> result;
  for (const auto& [name, inode] : node(place.inode).entries) result.push_back(name);
  return result;
}

void MemoryHostFiles::setCurrentDirectory(const std::string& path) {
  const std::lock_guard lock(mutex_);
  // An empty path takes the working directory away: relative paths then fail with ENOENT, and
  // currentDirectory returns an empty string.
  if (path.empty()) {
    working_ = 0;
    workingPath_.clear();
    return;
  }
  Place place;
  if (path.front() != '/' || find(path, true, place) != 0 || place.inode == 0 ||
      !S_ISDIR(node(place.inode).mode)) {
    throw std::runtime_error("no folder " + path);
  }
  working_ = place.inode;
  // Kept as given, with any links or dots in it, for currentDirectory to return. Relative paths
  // start from working_ instead.
  workingPath_ = path;
}

// Acts on the calls that follow. Descriptors already open go on working, since read and write look
// at the access they were opened with, not at the user.
void MemoryHostFiles::setUser(uid_t uid, gid_t gid) {
  const std::lock_guard lock(mutex_);
  uid_ = uid;
  gid_ = gid;
}

// `bytes` is a total that the files already there use up in part: 100 with 30 in use leaves 70,
// and 20 leaves 0. Unnamed files still open count too, folders and links do not. openLocked and
// write take a negative spaceLeft_ as no limit, so the result is held at 0 or above.
void MemoryHostFiles::limitSpace(std::int64_t bytes) {
  const std::lock_guard lock(mutex_);
  std::int64_t used = 0;
  for (const auto& entry : nodes_) {
    if (entry && S_ISREG(entry->mode)) used += static_cast<std::int64_t>(entry->data.size());
  }
  spaceLeft_ = std::max<std::int64_t>(0, bytes - used);
}

int MemoryHostFiles::openDescriptors() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(open_.begin(), open_.end(), [](const auto& d) { return d != nullptr; }));
}

// ---- The host calls ----------------------------------------------------------

int MemoryHostFiles::open(const std::string& path, int flags, mode_t mode) {
  const std::lock_guard lock(mutex_);
  return openLocked(path, flags, mode);
}

int MemoryHostFiles::openLocked(const std::string& path, int flags, mode_t mode) {
  // Read at the first open and kept: a later change of the process's mask has no effect here.
  static const mode_t mask = processUmask();
  const int access = flags & O_ACCMODE;
  if (access == O_ACCMODE) return fail(EINVAL);
  Place place;
  ino_t inode = 0;
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole pattern is compared; a plain test for a
  // common bit would also match O_DIRECTORY alone. Here the path names the folder. The file gets
  // no name and no link, so close frees it unless linkUnnamed has named it first.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (const int error = find(path, true, place); error != 0) return fail(error);
    if (place.inode == 0) return fail(ENOENT);
    const Node& folder = node(place.inode);
    if (!S_ISDIR(folder.mode)) return fail(ENOTDIR);
    if (access == O_RDONLY) return fail(EINVAL);
    if (!may(folder, W_OK | X_OK)) return fail(EACCES);
    inode = newNode(S_IFREG, mode & ~mask);
  } else {
    const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
    // With O_CREAT and O_EXCL a link in last place is not followed, so even one that leads nowhere
    // gives EEXIST.
    const bool follow = !(flags & O_NOFOLLOW) && !exclusive;
    if (const int error = find(path, follow, place); error != 0) return fail(error);
    if (place.inode == 0) {
      if (!(flags & O_CREAT)) return fail(ENOENT);
      // find has already refused an empty path, so there is a last character to read.
      if (path.back() == '/') return fail(EISDIR);
      Node& folder = node(place.folder);
      if (!may(folder, W_OK | X_OK)) return fail(EACCES);
      // The new file's mode is not checked against the access asked for: creating a file with mode
      // 0400 for writing succeeds, and only later opens are refused.
      inode = newNode(S_IFREG, mode & ~mask);
      node(inode).links = 1;
      folder.entries.emplace(place.name, inode);
      touch(folder);
    } else {
      inode = place.inode;
      Node& entry = node(inode);
      if (exclusive) return fail(EEXIST);
      // A link gets this far only with O_NOFOLLOW; otherwise find has followed it, or O_EXCL has
      // ended the call above.
      if (S_ISLNK(entry.mode)) return fail(ELOOP);
      if ((flags & O_DIRECTORY) && !S_ISDIR(entry.mode)) return fail(ENOTDIR);
      if (S_ISDIR(entry.mode) && access != O_RDONLY) return fail(EISDIR);
      const int wanted = access == O_RDONLY ? R_OK : access == O_WRONLY ? W_OK : R_OK | W_OK;
      if (!may(entry, wanted)) return fail(EACCES);
      if ((flags & O_TRUNC) && S_ISREG(entry.mode) && access != O_RDONLY) {
        // The space is given back before clear(), while the size is still known.
        if (spaceLeft_ >= 0) spaceLeft_ += static_cast<std::int64_t>(entry.data.size());
        entry.data.clear();
        touch(entry);
      }
    }
  }
  // The lowest free number is taken: with 3, 4 and 5 open, closing 4 makes 4 the next one. The
  // first open grows the table to four slots, of which 0 to 2 stay null.
  std::size_t fd = kFirstDescriptor;
  while (fd < open_.size() && open_[fd] != nullptr) ++fd;
  if (fd >= open_.size()) open_.resize(fd + 1);
  open_[fd] = std::make_unique<Description>();
  open_[fd]->inode = inode;
  open_[fd]->access = access;
  ++node(inode).opens;
  return static_cast<int>(fd);
}

ssize_t MemoryHostFiles::read(int fd, void* buffer, std::size_t size) {
  const std::lock_guard lock(mutex_);
  Description* description = described(fd);
  if (description == nullptr || description->access == O_WRONLY) return fail(EBADF);
  const Node& entry = node(description->inode);
  if (S_ISDIR(entry.mode)) return fail(EISDIR);
  // seek may have set an offset past the end, which reads as end of file. The test also keeps the
  // subtraction below from wrapping.
  if (description->offset >= entry.data.size()) return 0;
  const std::size_t got = std::min(size, entry.data.size() - description->offset);
  std::memcpy(buffer, entry.data.data() + description->offset, got);
  description->offset += got;
  return static_cast<ssize_t>(got);
}

// Counts from the start of the file. A position past the end is accepted and changes nothing until
// something is written there.
off_t MemoryHostFiles::seek(int fd, off_t offset) {
  const std::lock_guard lock(mutex_);
  Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  if (offset < 0) return fail(EINVAL);
  description->offset = static_cast<std::size_t>(offset);
  return offset;
}

ssize_t MemoryHostFiles::write(int fd, const void* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  Description* description = described(fd);
  if (description == nullptr || description->access == O_RDONLY) return fail(EBADF);
  Node& entry = node(description->inode);
  const std::size_t end = description->offset + size;
  if (spaceLeft_ >= 0 && end > entry.data.size()) {
    const auto growth = static_cast<std::int64_t>(end - entry.data.size());
    if (growth > spaceLeft_) {
      size -= static_cast<std::size_t>(growth - spaceLeft_);
      if (size == 0) return fail(ENOSPC);
    }
  }
  // Returns before the resize, so an empty write neither lengthens the file nor changes its time.
  if (size == 0) return 0;
  const std::size_t before = entry.data.size();
  // The new bytes are zero, which fills the gap when the offset lies past the end: writing at 10
  // in a file of 4 bytes leaves 4 to 9 zero.
  if (description->offset + size > entry.data.size()) entry.data.resize(description->offset + size);
  std::memcpy(entry.data.data() + description->offset, data, size);
  description->offset += size;
  // Only growth uses up space; bytes written over old ones cost nothing.
  if (spaceLeft_ >= 0) spaceLeft_ -= static_cast<std::int64_t>(entry.data.size() - before);
  touch(entry);
  return static_cast<ssize_t>(size);
}

int MemoryHostFiles::fsync(int fd) {
  const std::lock_guard lock(mutex_);
  // Written bytes are in the node at once, so only the descriptor is left to check.
  return described(fd) == nullptr ? fail(EBADF) : 0;
}

int MemoryHostFiles::close(int fd) {
  const std::lock_guard lock(mutex_);
  const Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  // Copied first, because the reset destroys the description. The count must drop before release,
  // which frees an unlinked file only when `opens` is 0.
  const ino_t inode = description->inode;
  open_[static_cast<std::size_t>(fd)].reset();
  --node(inode).opens;
  release(inode);
  return 0;
}

int MemoryHostFiles::fstat(int fd, struct stat* info) {
  const std::lock_guard lock(mutex_);
  const Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  statOf(description->inode, info);
  return 0;
}

int MemoryHostFiles::fchmod(int fd, mode_t mode) {
  const std::lock_guard lock(mutex_);
  const Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  Node& entry = node(description->inode);
  if (uid_ != 0 && entry.uid != uid_) return fail(EPERM);
  // The type bits come from the old mode, so a caller cannot turn a file into a folder. The
  // modification time stays.
  entry.mode = (entry.mode & S_IFMT) | (mode & 07777);
  return 0;
}

// Takes the lock for stat and lstat, which differ only in whether a link in last place is
// followed.
int MemoryHostFiles::statAt(const std::string& path, bool followLast, struct stat* info) {
  const std::lock_guard lock(mutex_);
  Place place;
  if (const int error = find(path, followLast, place); error != 0) return fail(error);
  if (place.inode == 0) return fail(ENOENT);
  statOf(place.inode, info);
  return 0;
}

int MemoryHostFiles::stat(const std::string& path, struct stat* info) {
  return statAt(path, true, info);
}

int MemoryHostFiles::lstat(const std::string& path, struct stat* info) {
  return statAt(path, false, info);
}

int MemoryHostFiles::readLink(const std::string& path, std::string& target) {
  const std::lock_guard lock(mutex_);
  Place place;
  if (const int error = find(path, false, place); error != 0) return fail(error);
  if (place.inode == 0) return fail(ENOENT);
  const Node& entry = node(place.inode);
  if (!S_ISLNK(entry.mode)) return fail(EINVAL);
  // The text as makeLink stored it, not resolved.
  target = entry.data;
  return 0;
}

int MemoryHostFiles::fchown(int fd, uid_t owner, gid_t group) {
  const std::lock_guard lock(mutex_);
  const Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  Node& entry = node(description->inode);
  // An id of -1 means "leave as it is", as in chown.
  const uid_t newOwner = owner == static_cast<uid_t>(-1) ? entry.uid : owner;
  const gid_t newGroup = group == static_cast<gid_t>(-1) ? entry.gid : group;
  // A user other than 0 must own the file, cannot give it away, and can move it only to their
  // current group.
  if (uid_ != 0 &&
      (entry.uid != uid_ || newOwner != entry.uid || (newGroup != entry.gid && newGroup != gid_))) {
    return fail(EPERM);
  }
  entry.uid = newOwner;
  entry.gid = newGroup;
  return 0;
}

int MemoryHostFiles::flock(int fd, int operation) {
  const std::lock_guard lock(mutex_);
  Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  const bool wait = !(operation & LOCK_NB);
  const int kind = operation & ~LOCK_NB;
  if (kind == LOCK_UN) {
    description->lock = 0;
    return 0;
  }
  if (kind != LOCK_SH && kind != LOCK_EX) return fail(EINVAL);
  // Locks belong to descriptions, so two opens of one file can conflict even within one process,
  // while a description never conflicts with itself and may change its lock from shared to
  // exclusive. Shared locks go together; any pair with an exclusive one does not. After a conflict
  // the caller keeps the lock it had.
  for (const auto& other : open_) {
    if (other == nullptr || other.get() == description || other->inode != description->inode ||
        other->lock == 0) {
      continue;
    }
    if (kind == LOCK_EX || other->lock == LOCK_EX) {
      // Nobody else can let go while the caller waits: waiting would never end.
      return fail(wait ? EDEADLK : EWOULDBLOCK);
    }
  }
  description->lock = kind;
  return 0;
}

// All checks come before the first change, so a failed rename leaves both names as they were. A
// link in last place is itself moved or replaced, not its target.
int MemoryHostFiles::rename(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  Place source, target;
  if (const int error = find(from, false, source); error != 0) return fail(error);
  if (source.inode == 0) return fail(ENOENT);
  if (const int error = find(to, false, target); error != 0) return fail(error);
  if (source.name == "." || source.name == ".." || target.name == "." || target.name == "..") {
    return fail(EBUSY);
  }
  // Two names of one file, or the same name twice: nothing is done and both names stay.
  if (target.inode == source.inode) return 0;
  if (!may(node(source.folder), W_OK | X_OK) || !may(node(target.folder), W_OK | X_OK)) {
    return fail(EACCES);
  }
  const bool isFolder = S_ISDIR(node(source.inode).mode);
  if (target.inode != 0) {
    const Node& old = node(target.inode);
    if (isFolder && !S_ISDIR(old.mode)) return fail(ENOTDIR);
    if (!isFolder && S_ISDIR(old.mode)) return fail(EISDIR);
    if (S_ISDIR(old.mode) && !old.entries.empty()) return fail(ENOTEMPTY);
  }
  if (isFolder) {
    // Climbs from the new place to the root. Moving /a to /a/b/c meets /a on the way and is
    // refused, since the folder would end up inside itself, cut off from the root.
    for (ino_t at = target.folder;; at = node(at).parent) {
      if (at == source.inode) return fail(EINVAL);
      if (at == root_) break;
    }
  }
  // Must come before the new entry is set, because removeEntry erases by name and would take the
  // moved entry away. The source's `links` stays the same, as one name goes and one comes.
  if (target.inode != 0) removeEntry(target);
  node(target.folder).entries[target.name] = source.inode;
  node(source.folder).entries.erase(source.name);
  if (isFolder) node(source.inode).parent = target.folder;
  touch(node(source.folder));
  touch(node(target.folder));
  return 0;
}

// Names a file opened with O_TMPFILE. Its link count rises from 0 to 1, so the file outlives its
// close. A name already taken, even by a link that leads nowhere, is not replaced.
int MemoryHostFiles::linkUnnamed(int fd, const std::string& path) {
  const std::lock_guard lock(mutex_);
  const Description* description = described(fd);
  if (description == nullptr) return fail(EBADF);
  Place place;
  if (const int error = find(path, false, place); error != 0) return fail(error);
  if (place.inode != 0) return fail(EEXIST);
  Node& folder = node(place.folder);
  if (!may(folder, W_OK | X_OK)) return fail(EACCES);
  folder.entries.emplace(place.name, description->inode);
  ++node(description->inode).links;
  touch(folder);
  return 0;
}

int MemoryHostFiles::link(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  Place source, target;
  if (const int error = find(from, false, source); error != 0) return fail(error);
  if (source.inode == 0) return fail(ENOENT);
  // A folder has a single parent, so a second name would leave ".." with two answers.
  if (S_ISDIR(node(source.inode).mode)) return fail(EPERM);
  if (const int error = find(to, false, target); error != 0) return fail(error);
  if (target.inode != 0) return fail(EEXIST);
  Node& folder = node(target.folder);
  if (!may(folder, W_OK | X_OK)) return fail(EACCES);
  folder.entries.emplace(target.name, source.inode);
  // Both names now lead to one node, with the same bytes, mode and owner; the data goes only after
  // both are removed and no descriptor is open.
  ++node(source.inode).links;
  touch(folder);
  return 0;
}

int MemoryHostFiles::unlink(const std::string& path) {
  const std::lock_guard lock(mutex_);
  Place place;
  if (const int error = find(path, false, place); error != 0) return fail(error);
  if (place.inode == 0) return fail(ENOENT);
  if (S_ISDIR(node(place.inode).mode)) return fail(EISDIR);
  // The permission asked for is the folder's, not the file's: a read-only file can be removed from
  // a folder the user may write to.
  if (!may(node(place.folder), W_OK | X_OK)) return fail(EACCES);
  return removeEntry(place);
}

int MemoryHostFiles::listDirectory(const std::string& path, std::vector<std::string>& names) {
  const std::lock_guard lock(mutex_);
  // Emptied before any check, so a failed call leaves no names from an earlier one.
  names.clear();
  Place place;
  if (const int error = find(path, true, place); error != 0) return fail(error);
  if (place.inode == 0) return fail(ENOENT);
  const Node& folder = node(place.inode);
  if (!S_ISDIR(folder.mode)) return fail(ENOTDIR);
  if (!may(folder, R_OK)) return fail(EACCES);
  // The map gives the names in sorted order; "." and ".." are not among its entries.
  for (const auto& [name, inode] : folder.entries) names.push_back(name);
  return 0;
}

std::string MemoryHostFiles::currentDirectory() {
  const std::lock_guard lock(mutex_);
  return workingPath_;
}

// ---- A test's folder -------------------------------------------------------

MemoryFolder::MemoryFolder() : path_("/tmp/tallidex-test") {
  // Made first, because setCurrentDirectory throws for a missing folder. The folders above it are
  // made along with it, and relative paths then lead into it.
  host_.makeFolder(path_.string());
  host_.setCurrentDirectory(path_.string());
}

}  // namespace tallidex
