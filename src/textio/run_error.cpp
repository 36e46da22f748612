// SPDX-License-Identifier: MIT
#include "textio/run_error.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tallidex {
namespace {

// Creates run-time failures, settles which call site they are blamed on, and turns them into the
// one-line report. A failure is thrown with the place that raised it; on the way up, outer layers
// may move the place and add details, and the first value set for a detail stays. The report reads
// only the number and the place, so the other details never show in it.
constexpr std::string_view kModuleName = "TALLIDEX";

// The first location number is the same in every report of a run.
constexpr std::uint16_t kProgramSegment = 0x0F6E;

// The numbers the report names; any other is an "Unprintable error".
constexpr std::array<std::uint16_t, 43> kPrintable = {
    2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27, 39, 40, 50, 51, 52,
    53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

// One stable 16-bit value per place of call: the file name and line hashed.
std::uint16_t placeOf(const std::source_location& where) {
  std::uint32_t hash = 2166136261u;
  for (const char* p = where.file_name(); *p != '\0'; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  // The column takes no part, so two calls on one source line share a place. The unsigned products
  // wrap modulo 2^32, which is well defined.
  hash = (hash ^ where.line()) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

std::string reportWith(std::string_view numberText, std::uint16_t place) {
  std::string line = "\r\n";
  line += numberText;
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  appendHex4(line, kProgramSegment);
  line += ':';
  appendHex4(line, place);
  line += "\r\n";
  return line;
}

}  // namespace

void RunTimeFailure::calledFrom(const std::source_location& where) {
  // A program step already set also blocks this, so a service further out cannot replace the
  // step's place.
  if (placeOfCall_ || programStep_) return;
  place_ = placeOf(where);
  placeOfCall_ = true;
}

void RunTimeFailure::atProgramStep(const std::source_location& where) {
  if (programStep_) return;
  place_ = placeOf(where);
  programStep_ = true;
  placeOfCall_ = true;
}

void RunTimeFailure::aboutDosName(std::string_view name) {
  // Empty means unset: passing an empty name leaves the field open for an outer caller.
  if (dosName_.empty()) dosName_ = name;
}

void RunTimeFailure::aboutHostPath(std::string_view path) {
  if (hostPath_.empty()) hostPath_ = path;
}

void RunTimeFailure::aboutHostError(int hostError) {
  if (hostError_ == 0) hostError_ = hostError;
}

void RunTimeFailure::aboutArea(int area) {
  if (area_ == 0) area_ = area;
}

void RunTimeFailure::aboutDetail(std::string_view detail) {
  if (detail_.empty()) detail_ = detail;
}

void stopWithError(RunError error, std::source_location where) {
  throw RunTimeFailure(static_cast<std::uint16_t>(error), placeOf(where));
}

void stopWithError(RunError error, std::string_view hostPath, int hostError,
                   std::source_location where) {
  RunTimeFailure failure(static_cast<std::uint16_t>(error), placeOf(where));
  failure.aboutHostPath(hostPath);
  failure.aboutHostError(hostError);
  throw failure;
}

void endProgram(int exitStatus) { throw ProgramEnd(exitStatus); }

std::string failureReport(const RunTimeFailure& failure) {
  const std::uint16_t n = failure.number();
  if (std::find(kPrintable.begin(), kPrintable.end(), n) == kPrintable.end()) {
    return reportWith("Unprintable error", failure.place());
  }
  // Positions 6 and 7 hold the two zeros. Two digits are enough because the printable numbers end
  // at 76; 5 becomes "05".
  std::string text = "Error 00 occurred";
  text[6] = static_cast<char>('0' + n / 10 % 10);
  text[7] = static_cast<char>('0' + n % 10);
  return reportWith(text, failure.place());
}

std::string internalErrorReport() { return reportWith("Internal error", 0); }

}  // namespace tallidex
