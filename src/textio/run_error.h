// SPDX-License-Identifier: MIT
// Run-time failures and the two ways the process ends.
//
// No operation of the program returns an error code. A service that cannot do
// its work calls stopWithError() with a numbered run-time error; the failure
// travels as an exception up to the run sequence, which writes the one-line
// report and carries out the closing steps. endProgram() is the normal end,
// which travels the same way without a report.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace tallidex {

// The run-time error numbers the program can raise.
enum class RunError : std::uint16_t {
  kBadArgument = 5,        // count, start, code, colour, cursor, region or tone outside limits
  kOverflow = 6,           // a number does not fit the integer it becomes
  kBadIndex = 9,           // an area slot outside 1 to 40
  kTypeMismatch = 13,      // a type mark the number does not satisfy
  kOutOfTextSpace = 14,    // no storage left for texts
  kDeviceNotReady = 24,    // a character device is not ready
  kDeviceWriteFault = 25,  // a device reports a write fault
  kOutOfPaper = 27,        // a printer is out of paper
  kBadNameOrChannel = 52,  // empty name, channel outside 1..255, nothing open on it
  kFileNotFound = 53,      // file to read missing; deletion matched nothing
  kBadChannelMode = 54,    // print statement begun on a reading channel
  kChannelInUse = 55,      // channel in use, or the file is open on another channel
  kDeviceIoError = 57,     // a device reports an error not listed elsewhere
  kDiskFull = 61,          // the disk took fewer bytes than it was given
  kInputPastEnd = 62,      // no data left where a field or a line must begin
  kBadFileName = 64,       // the name breaks the name rules
  kTooManyFiles = 67,      // no room for a new file; no file handle left
  kNoSuchDevice = 68,      // a drive that does not exist
  kRefused = 70,           // another program's lock; a write-protected medium
  kDiskNotReady = 71,      // a disk drive is not ready
  kUnknownMedium = 72,     // a medium the drive does not recognise
  kAccessDenied = 75,      // access refused otherwise (read-only file, directory)
  kPathNotFound = 76,      // a directory named in the path does not exist
};

// A run-time error on its way to the report. `place` tells where in the
// program the failing service was called: one value for each place of call.
// What the failure is about travels with it for the words of a diagnostic:
// the DOS name the program gave, the host path involved and the errno of the
// host call that failed (each empty or 0 when there is none).
class RunTimeFailure : public std::exception {
 public:
  RunTimeFailure(std::uint16_t number, std::uint16_t place) : number_(number), place_(place) {}
  std::uint16_t number() const { return number_; }
  std::uint16_t place() const { return place_; }
  const std::string& dosName() const { return dosName_; }
  const std::string& hostPath() const { return hostPath_; }
  int hostError() const { return hostError_; }
  // The area whose list was being read (0: none), and what else a SysOp
  // needs to mend the cause, in words ("" when nothing).
  int area() const { return area_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return "run-time error"; }

  // The place of call becomes `where`: a service calls this as the failure
  // leaves it, so that the report names its caller's line. The first call
  // holds: a service called back from inside another (a commit's step
  // before placing) keeps its own caller's line.
  void calledFrom(const std::source_location& where);
  // The place of call becomes `where` whatever place was set below it: a
  // step of the program's own sequence (the configuration read, the scan of
  // one area's list) gives one place however deep the failure arose. The
  // first step holds, the one nearest the failing call.
  void atProgramStep(const std::source_location& where);
  // Each of these keeps a value already set, the one nearest the failing call.
  void aboutDosName(std::string_view name);
  void aboutHostPath(std::string_view path);
  void aboutHostError(int hostError);
  // The failing call was on a hidden file standing in for the file at
  // `path` (a whole-file replacement's new or old file): the failure is
  // about that file, whatever host path it had.
  void onBehalfOf(std::string_view path) { hostPath_ = path; }
  // What the failure left on disk when the program could not undo its
  // steps: a sentence for the SysOp; empty when every file is as it was.
  void leftOnDisk(std::string text) { aftermath_ = std::move(text); }
  const std::string& aftermath() const { return aftermath_; }
  void aboutArea(int area);
  void aboutDetail(std::string_view detail);

 private:
  std::uint16_t number_;
  std::uint16_t place_;
  std::string dosName_;
  std::string hostPath_;
  int hostError_ = 0;
  std::string aftermath_;
  int area_ = 0;
  std::string detail_;
  bool placeOfCall_ = false;  // `place_` names a place of call, not the raising line
  bool programStep_ = false;  // `place_` names a step of the program's sequence
};

// Runs `service` (a callable); a run-time failure leaving it is marked as
// called from `where` and, unless already named, as about `dosName`.
template <typename Service>
decltype(auto) asCalledFrom(const std::source_location& where, std::string_view dosName,
                            Service&& service) {
  try {
    return service();
  } catch (RunTimeFailure& failure) {
    failure.calledFrom(where);
    failure.aboutDosName(dosName);
    throw;
  }
}

// Runs `step` (a callable), one step of the program's own sequence called
// from `where`: a run-time failure leaving it, from wherever below, gives
// that one place of call.
template <typename Step>
decltype(auto) asProgramStep(const std::source_location& where, Step&& step) {
  try {
    return step();
  } catch (RunTimeFailure& failure) {
    failure.atProgramStep(where);
    throw;
  }
}

// The normal end of the program on its way out, with the exit status the
// process gives: 0 after a finished run or Escape on the first set-up screen,
// 1 after the missing-list message or when keyboard input from a file ends.
class ProgramEnd : public std::exception {
 public:
  explicit ProgramEnd(int exitStatus) : exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }
  const char* what() const noexcept override { return "program end"; }

 private:
  int exitStatus_;
};

// Exit statuses of the process.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitStopped = 1;

// Raises run-time error `error`. Never returns.
[[noreturn]] void stopWithError(RunError error,
                                std::source_location where = std::source_location::current());
// Raises `error` about the host path `hostPath`, whose host call failed with
// errno `hostError` (0 when no host call failed). Never returns.
[[noreturn]] void stopWithError(RunError error, std::string_view hostPath, int hostError,
                                std::source_location where = std::source_location::current());

// Ends the program normally with `exitStatus`. Never returns.
[[noreturn]] void endProgram(int exitStatus = kExitFinished);

// The report line for a failure, as written to standard output:
// CR LF, "Error 53 occurred in module TALLIDEX at address 0F6E:1A2B", CR LF.
// Numbers outside the printable set give "Unprintable error".
std::string failureReport(const RunTimeFailure& failure);

// The report line for a failure of the program's own machinery that has no
// number: "Internal error" in place of the number text.
std::string internalErrorReport();

}  // namespace tallidex
