// SPDX-License-Identifier: MIT
// How host failures become run-time error numbers.
//
// The one place where an errno from the host is sorted into the numbered
// failures of the text-file service. The same errno can mean different
// things to different operations (ENOENT is a missing file to a read, a
// missing folder to a create), so the table has a column per operation.
#pragma once

#include <source_location>
#include <string_view>

#include "textio/run_error.h"

namespace tallidex {

// What the service was doing when the host refused.
enum class HostOperation {
  kLookup,             // searching a folder of the path, stat of an entry
  kOpenForReading,     // opening an existing file to read it
  kOpenExisting,       // opening an existing file to write it
  kCreate,             // creating a missing file to write it
  kCreateReplacement,  // creating the new file of a whole-file replacement
  kRead,               // a block read
  kWrite,              // a block write, fsync, cutting off old content, fchmod
  kClose,              // closing a file; throwing a pending new file away
  kRename,             // putting a replacement in place, syncing its folder
  kDelete,             // deleting a file for deleteFiles
};

// The run-time error for `hostError` (an errno value) met during `operation`.
// Every errno gives a number: those the table does not list get the
// operation's own default.
RunError runErrorFor(HostOperation operation, int hostError);

// stopWithError(runErrorFor(operation, hostError)), the failure carrying
// the errno and, when given, the host path of the failing call. Never returns.
[[noreturn]] void stopWithHostError(HostOperation operation, int hostError,
                                    std::string_view hostPath = {},
                                    std::source_location where = std::source_location::current());

}  // namespace tallidex
