// SPDX-License-Identifier: MIT
#include "textio/run_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace tallidex {
namespace {

// Checks failures and their report line by throwing real ones, catching them and matching the text
// against the full expected form. Tests of format and numbering build a failure with a chosen
// place, since the place of a thrown one is a hash of file name and line that changes when this
// file is edited. For the same reason, places from thrown failures are compared with one another
// and not with fixed values.
constexpr std::string_view kLineEnd = "\r\n";

RunTimeFailure failureFrom(RunError error) {
  try {
    // The default `where` is this very line, so all failures from this helper share one place,
    // whatever the error and whoever calls it.
    stopWithError(error);
  } catch (const RunTimeFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "stopWithError returned";
  return RunTimeFailure(0, 0);
}

// The two location numbers of a report line, or {-1, -1} when its form is wrong.
std::pair<int, int> locationOf(const std::string& report, std::string_view numberText) {
  // `numberText` goes into the pattern unescaped, so it must hold no regex signs; the texts used
  // here are letters, digits and spaces.
  const std::regex form("\r\n" + std::string(numberText) +
                        " in module TALLIDEX at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n");
  std::smatch match;
  // Four hex digits give 0 to 65535, so -1 cannot be mistaken for a parsed location, not even for
  // 0000.
  if (!std::regex_match(report, match, form)) return {-1, -1};
  return {std::stoi(match[1].str(), nullptr, 16), std::stoi(match[2].str(), nullptr, 16)};
}

TEST(FailureReport, TheWholeLineForError5) {
  const RunTimeFailure failure = failureFrom(RunError::kBadArgument);
  EXPECT_EQ(failure.number(), 5);
  const std::string report = failureReport(failure);
  EXPECT_NE(locationOf(report, "Error 05 occurred").first, -1) << report;
  // 17 characters of number text, 31 for " in module TALLIDEX at address " and 9 for the two
  // locations make 57, with CR LF on both sides.
  EXPECT_EQ(report.size(), kLineEnd.size() * 2 + 57);
}

TEST(FailureReport, LocationsAreFourUpperCaseHexDigits) {
  const std::string low = failureReport(RunTimeFailure(53, 0x0D9B));
  const std::string high = failureReport(RunTimeFailure(53, 0xFFFF));
  const std::string zero = failureReport(RunTimeFailure(53, 0));
  EXPECT_EQ(locationOf(low, "Error 53 occurred").second, 0x0D9B);
  EXPECT_EQ(locationOf(high, "Error 53 occurred").second, 0xFFFF);
  EXPECT_EQ(locationOf(zero, "Error 53 occurred").second, 0);
  EXPECT_TRUE(low.ends_with(":0D9B\r\n")) << low;
  EXPECT_TRUE(zero.ends_with(":0000\r\n")) << zero;
}

TEST(FailureReport, NamesThePrintableNumbersOnly) {
  constexpr std::uint16_t kPrintable[] = {
      2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27, 39, 40, 50, 51, 52,
      53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};
  const std::set<std::uint16_t> printable(std::begin(kPrintable), std::end(kPrintable));
  // Runs through the gaps as well, such as 8 and 12, so a number wrongly added to the printable
  // table fails here too.
  for (int n = 0; n <= 100; ++n) {
    SCOPED_TRACE(n);
    const auto number = static_cast<std::uint16_t>(n);
    const std::string report = failureReport(RunTimeFailure(number, 0x1234));
    std::string text = "Unprintable error";
    if (printable.count(number) != 0) {
      text = "Error " + std::to_string(n / 10) + std::to_string(n % 10) + " occurred";
    }
    EXPECT_EQ(locationOf(report, text).second, 0x1234) << report;
  }
  // 105 and 253 end in 05 and 53, both printable: a lookup by the last two digits alone would
  // wrongly name them.
  for (std::uint16_t n : {std::uint16_t{105}, std::uint16_t{253}, std::uint16_t{65535}}) {
    EXPECT_NE(locationOf(failureReport(RunTimeFailure(n, 1)), "Unprintable error").first, -1);
  }
}

TEST(FailureReport, EveryErrorTheProgramRaisesIsPrintable) {
  // Kept by hand: a new RunError value is tested only once it is added to this list as well.
  constexpr RunError kRaised[] = {
      RunError::kBadArgument,      RunError::kOverflow,       RunError::kBadIndex,
      RunError::kTypeMismatch,     RunError::kOutOfTextSpace, RunError::kDeviceNotReady,
      RunError::kDeviceWriteFault, RunError::kOutOfPaper,     RunError::kBadNameOrChannel,
      RunError::kFileNotFound,     RunError::kBadChannelMode, RunError::kChannelInUse,
      RunError::kDeviceIoError,    RunError::kDiskFull,       RunError::kInputPastEnd,
      RunError::kBadFileName,      RunError::kTooManyFiles,   RunError::kNoSuchDevice,
      RunError::kRefused,          RunError::kDiskNotReady,   RunError::kUnknownMedium,
      RunError::kAccessDenied,     RunError::kPathNotFound,
  };
  for (RunError error : kRaised) {
    const RunTimeFailure failure = failureFrom(error);
    SCOPED_TRACE(failure.number());
    EXPECT_EQ(failure.number(), static_cast<std::uint16_t>(error));
    EXPECT_EQ(failureReport(failure).find("Unprintable"), std::string::npos);
  }
}

TEST(FailureReport, OneFirstNumberPerRunAndOneSecondNumberPerPlace) {
  RunTimeFailure first = failureFrom(RunError::kFileNotFound);
  RunTimeFailure again = failureFrom(RunError::kOverflow);  // the same place of call
  // Placeholder to be overwritten in the catch below. The calls are written out here because
  // failureFrom would give its own line both times and the places could not differ.
  RunTimeFailure elsewhere(0, 0);
  try {
    stopWithError(RunError::kFileNotFound);
  } catch (const RunTimeFailure& failure) {
    elsewhere = failure;
  }
  RunTimeFailure yetElsewhere(0, 0);
  try {
    stopWithError(RunError::kFileNotFound);
  } catch (const RunTimeFailure& failure) {
    yetElsewhere = failure;
  }
  EXPECT_EQ(first.place(), again.place());
  EXPECT_NE(first.place(), elsewhere.place());
  EXPECT_NE(elsewhere.place(), yetElsewhere.place());

  const auto a = locationOf(failureReport(first), "Error 53 occurred");
  const auto b = locationOf(failureReport(elsewhere), "Error 53 occurred");
  const auto c = locationOf(internalErrorReport(), "Internal error");
  // Needed before the comparisons: malformed reports all give -1, and the first numbers would then
  // be equal for the wrong reason.
  ASSERT_NE(a.first, -1);
  EXPECT_EQ(a.first, b.first);
  // Only the first number is compared; the internal report has no place of call and shows 0000 as
  // its second.
  EXPECT_EQ(a.first, c.first);
  EXPECT_NE(a.second, b.second);
}

TEST(FailureReport, InternalError) {
  const std::string report = internalErrorReport();
  EXPECT_NE(locationOf(report, "Internal error").first, -1) << report;
  EXPECT_TRUE(report.starts_with("\r\nInternal error in module TALLIDEX at address "));
}

TEST(EndProgram, CarriesTheExitStatus) {
  try {
    // Called without an argument to test the default status as well. The line after it is reached
    // only if nothing was thrown; without it such a return would pass unnoticed.
    endProgram();
    ADD_FAILURE() << "endProgram returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitStatus(), kExitFinished);
  }
  try {
    endProgram(kExitStopped);
    ADD_FAILURE() << "endProgram returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitStatus(), kExitStopped);
  }
}

}  // namespace
}  // namespace tallidex
