// SPDX-License-Identifier: MIT
#include "textio/host_errors.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace tallidex {
namespace {

constexpr std::size_t kOperations = 10;

struct Row {
  int hostError;
  // One number per HostOperation, in the order of the enum; 0 takes the
  // operation's default (the last row).
  std::uint16_t number[kOperations];
};

// The numbers, by condition:
//   76 a folder of the path is missing     53 the file is missing
//   75 access refused, a directory where a file is wanted, a loop of links
//   70 a read-only medium, another program holds the file
//   61 the disk takes no more data         67 no file handle or entry left,
//                                             no room for a new file
//   57 the device failed                   64 a name the host cannot take
//   68 a device that does not answer to the name
//
// clang-format off
constexpr Row kTable[] = {
  //             Look Read Exst Crea Repl Blk  Wri  Clos Ren  Del
  {ENOENT,       {76,  53,  76,  76,  76,   0,   0,   0,  76,  53}},
  {ENOTDIR,      {76,  76,  76,  76,  76,   0,   0,   0,  76,  53}},
  {EACCES,       {75,  75,  75,  75,  75,  75,  75,  75,  75,  75}},
  {EPERM,        {75,  75,  75,  75,  75,  75,  75,  75,  75,  75}},
  {EISDIR,       {75,  75,  75,  75,  75,  75,  75,  75,  75,  75}},
  {EROFS,        {70,  70,  70,  70,  70,  70,  70,  70,  70,  70}},
  {ETXTBSY,      {70,  70,  70,  70,  70,  70,  70,  70,  70,  70}},
  {EBUSY,        {70,  70,  70,  70,  70,  70,  70,  70,  70,  70}},
  {EAGAIN,       {70,  70,  70,  70,  70,  70,  70,  70,  70,  70}},
  {ENOSPC,       { 0,   0,  61,  67,  67,  57,  61,  61,  61,   0}},
  {EDQUOT,       { 0,   0,  61,  67,  67,  57,  61,  61,  61,   0}},
  {EFBIG,        { 0,   0,  61,  61,  61,   0,  61,  61,  61,   0}},
  {EMLINK,       { 0,   0,  67,  67,  67,   0,   0,   0,  67,   0}},
  {EMFILE,       {67,  67,  67,  67,  67,  67,  67,  67,  67,  67}},
  {ENFILE,       {67,  67,  67,  67,  67,  67,  67,  67,  67,  67}},
  {EIO,          {57,  57,  57,  57,  57,  57,  57,  57,  57,  57}},
  {ENAMETOOLONG, {64,  64,  64,  64,  64,  64,  64,  64,  64,  64}},
  {ELOOP,        {75,  75,  75,  75,  75,  75,  75,  75,  75,  75}},
  {ENXIO,        {68,  68,  68,  68,  68,  68,  68,  68,  68,  68}},
  {ENODEV,       {68,  68,  68,  68,  68,  68,  68,  68,  68,  68}},
  // Any other errno.
  {0,            {76,  53,  67,  67,  57,  57,  57,  57,  57,  53}},
};
// clang-format on

static_assert(EAGAIN == EWOULDBLOCK, "EWOULDBLOCK needs its own row");
static_assert(static_cast<std::size_t>(HostOperation::kDelete) + 1 == kOperations);

}  // namespace

RunError runErrorFor(HostOperation operation, int hostError) {
  const auto column = static_cast<std::size_t>(operation);
  constexpr const Row& fallback = kTable[std::size(kTable) - 1];
  for (const Row& row : kTable) {
    if (row.hostError == hostError && row.hostError != 0) {
      const std::uint16_t number = row.number[column];
      return static_cast<RunError>(number != 0 ? number : fallback.number[column]);
    }
  }
  return static_cast<RunError>(fallback.number[column]);
}

void stopWithHostError(HostOperation operation, int hostError, std::string_view hostPath,
                       std::source_location where) {
  stopWithError(runErrorFor(operation, hostError), hostPath, hostError, where);
}

}  // namespace tallidex
