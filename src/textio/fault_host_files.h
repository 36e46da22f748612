// SPDX-License-Identifier: MIT
// A host for tests that fails chosen calls.
//
// FaultHostFiles passes every call on to another host (the real one unless
// told otherwise) and counts the calls of each kind. A test makes the n-th
// call of a kind fail with a chosen errno, once or from then on, cuts reads
// short to put block edges anywhere, or makes a write take fewer bytes than
// it is given.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "textio/host_files.h"

namespace tallidex {

// The kinds of host call, as FaultHostFiles counts them.
enum class HostCall {
  kOpen,
  kRead,
  kWrite,
  kFsync,
  kClose,
  kFstat,
  kFchmod,
  kStat,
  kRename,
  kLink,
  kUnlink,
  kListDirectory,
  kCurrentDirectory,
  kLstat,
  kReadLink,
  kHardLink,
  kFchown,
  kFlock,
};
inline constexpr std::size_t kHostCallKinds = 18;

class FaultHostFiles final : public HostFiles {
 public:
  explicit FaultHostFiles(HostFiles& inner = realHostFiles()) : inner_(inner) {}

  // The nth call of `call` (counting from 1 over this object's life) fails
  // with `error`; with `fromThenOn` every later one fails too. A failing call
  // is not passed on, except close, which is (the descriptor is gone either
  // way, as on Linux). currentDirectory fails by giving an empty text.
  void fail(HostCall call, int nth, int error, bool fromThenOn = false);
  // The next call of `call` fails with `error`.
  void failNext(HostCall call, int error, bool fromThenOn = false) {
    fail(call, calls(call) + 1, error, fromThenOn);
  }
  // Runs `hook` just before the nth call of `call` (counting from 1) goes
  // on, as a signal arriving there would.
  void beforeCall(HostCall call, int nth, std::function<void()> hook) {
    hook_ = Hook{call, nth, std::move(hook)};
  }
  // Every read delivers at most `bytes` bytes (0: no limit).
  void limitReads(std::size_t bytes) { readLimit_ = bytes; }
  // The nth write takes only half of its bytes (at least one fewer).
  void shortenWrite(int nth) { shortWrite_ = nth; }
  // Forgets every fault; the counts stay.
  void clearFaults();
  // Counts every kind of call from 0 again.
  void clearCounts() { counts_ = {}; }

  // How many calls of `call` were made, failed ones included.
  int calls(HostCall call) const { return counts_[index(call)]; }

  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int fstat(int fd, struct stat* info) override;
  int fchmod(int fd, mode_t mode) override;
  int stat(const std::string& path, struct stat* info) override;
  int lstat(const std::string& path, struct stat* info) override;
  int readLink(const std::string& path, std::string& target) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int flock(int fd, int operation) override;
  int rename(const std::string& from, const std::string& to) override;
  int link(const std::string& from, const std::string& to) override;
  int linkUnnamed(int fd, const std::string& path) override;
  int unlink(const std::string& path) override;
  int listDirectory(const std::string& path, std::vector<std::string>& names) override;
  std::string currentDirectory() override;

 private:
  struct Fault {
    int nth = 0;  // 0: none
    int error = 0;
    bool fromThenOn = false;
  };
  static std::size_t index(HostCall call) { return static_cast<std::size_t>(call); }
  // Counts the call; true (with errno set) when it is to fail.
  bool countAndFail(HostCall call);

  struct Hook {
    HostCall call = HostCall::kOpen;
    int nth = 0;  // 0: none
    std::function<void()> run;
  };

  HostFiles& inner_;
  Hook hook_;
  std::array<int, kHostCallKinds> counts_{};
  std::array<Fault, kHostCallKinds> faults_{};
  std::size_t readLimit_ = 0;
  int shortWrite_ = 0;
};

}  // namespace tallidex
