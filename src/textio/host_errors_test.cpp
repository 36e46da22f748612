// SPDX-License-Identifier: MIT
#include "textio/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace tallidex {
namespace {

using Op = HostOperation;

// One errno met during one operation and the error the pair must give. `want` is checked by name
// here; the numbers themselves are checked in the two later tests.
struct Case {
  Op operation;
  int hostError;
  RunError want;
};

// The conditions by name; the same errno differs by operation where the
// operation gives it another meaning.
constexpr Case kCases[] = {
    {Op::kLookup, ENOENT, RunError::kPathNotFound},
    {Op::kLookup, ENOTDIR, RunError::kPathNotFound},
    {Op::kOpenForReading, ENOENT, RunError::kFileNotFound},
    {Op::kOpenForReading, ENOTDIR, RunError::kPathNotFound},
    {Op::kCreate, ENOENT, RunError::kPathNotFound},
    {Op::kDelete, ENOENT, RunError::kFileNotFound},
    {Op::kOpenForReading, EACCES, RunError::kAccessDenied},
    {Op::kDelete, EPERM, RunError::kAccessDenied},
    {Op::kOpenExisting, EISDIR, RunError::kAccessDenied},
    {Op::kRead, EISDIR, RunError::kAccessDenied},
    {Op::kCreate, EROFS, RunError::kRefused},
    {Op::kOpenExisting, ETXTBSY, RunError::kRefused},
    {Op::kWrite, ENOSPC, RunError::kDiskFull},
    {Op::kWrite, EDQUOT, RunError::kDiskFull},
    {Op::kClose, ENOSPC, RunError::kDiskFull},
    {Op::kRename, ENOSPC, RunError::kDiskFull},
    {Op::kCreateReplacement, ENOSPC, RunError::kTooManyFiles},
    {Op::kCreateReplacement, EDQUOT, RunError::kTooManyFiles},
    {Op::kCreate, ENOSPC, RunError::kTooManyFiles},
    {Op::kOpenForReading, EMFILE, RunError::kTooManyFiles},
    {Op::kCreate, ENFILE, RunError::kTooManyFiles},
    {Op::kRead, EIO, RunError::kDeviceIoError},
    {Op::kRename, EIO, RunError::kDeviceIoError},
    {Op::kOpenForReading, ENAMETOOLONG, RunError::kBadFileName},
    {Op::kLookup, ELOOP, RunError::kAccessDenied},
    // Unlisted errnos take the operation's default.
    {Op::kOpenForReading, EINVAL, RunError::kFileNotFound},
    {Op::kCreate, EINVAL, RunError::kTooManyFiles},
    {Op::kDelete, EINVAL, RunError::kFileNotFound},
    {Op::kWrite, EINVAL, RunError::kDeviceIoError},
    {Op::kLookup, EOVERFLOW, RunError::kPathNotFound},
    // A listed errno that means nothing particular to the operation.
    {Op::kRead, ENOTDIR, RunError::kDeviceIoError},
};

// Walks the table in host_errors.cpp through its three routes: a row's own number, a 0 entry that
// takes the default, and an errno with no row. For example, kRead with ENOTDIR finds a 0 in its
// row and so takes 57 from the last row, while kCreate with EINVAL has no row and takes 67.
TEST(HostErrorsTest, SortsErrnoByConditionAndOperation) {
  for (const Case& c : kCases) {
    // EXPECT_EQ carries on after a mismatch, and all the cases share one line, so the trace is
    // what tells which pair failed.
    SCOPED_TRACE(testing::Message()
                 << "operation " << static_cast<int>(c.operation) << ", errno " << c.hostError);
    EXPECT_EQ(runErrorFor(c.operation, c.hostError), c.want);
  }
}

TEST(HostErrorsTest, EveryErrnoGivesAFileServiceNumber) {
  // The distinct numbers of the table. 0 is not among them, so a 0 entry handed out without its
  // default would fail here.
  const std::set<int> fileNumbers = {53, 57, 61, 64, 67, 68, 70, 75, 76};
  // Ends at kDelete, which must stay the last enumerator for the sweep to cover every operation.
  for (int operation = 0; operation <= static_cast<int>(Op::kDelete); ++operation) {
    // Starts at 0, the value that marks the default row: runErrorFor skips that row in its search
    // and reaches it by the final return.
    for (int error = 0; error < 200; ++error) {
      const auto number = static_cast<int>(runErrorFor(static_cast<Op>(operation), error));
      EXPECT_TRUE(fileNumbers.count(number)) << operation << " " << error << " gave " << number;
    }
  }
}

TEST(HostErrorsTest, StopRaisesTheNumber) {
  try {
    // Column kWrite of the ENOSPC row holds 61. FAIL is reached if the call returns instead of
    // throwing.
    stopWithHostError(Op::kWrite, ENOSPC);
    FAIL() << "no failure";
  } catch (const RunTimeFailure& failure) {
    EXPECT_EQ(failure.number(), 61);
  }
}

}  // namespace
}  // namespace tallidex
