// SPDX-License-Identifier: MIT
#include "run/dry_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console/cp437.h"
#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kDoubleQuote = '"';

}  // namespace

void CopyingPrintTarget::writeItem(std::string_view text) {
  inner_.writeItem(text);
  copy_ += text;
}

void CopyingPrintTarget::writeChars(std::string_view text) {
  inner_.writeChars(text);
  copy_ += text;
}

void CopyingPrintTarget::writeQuoted(std::string_view text) {
  inner_.writeQuoted(text);
  copy_ += kDoubleQuote;
  copy_ += text;
  copy_ += kDoubleQuote;
}

void CopyingPrintTarget::endLine() {
  inner_.endLine();
  copy_ += kCarriageReturn;
  copy_ += kLineFeed;
}

std::string bulletinForOutput(std::string_view bytes, bool toTerminal) {
  if (!toTerminal) return std::string(bytes);
  const GlyphSet glyphs = glyphSetOfThisLocale();
  std::string shown;
  shown.reserve(bytes.size() * 2);
  // A line end is the terminal's own: its output processing adds the CR.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kLineFeed);
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && line.ends_with(kCarriageReturn)) line.remove_suffix(1);
    shown += glyphText(line, glyphs);
    if (end == std::string_view::npos) break;
    shown += kLineFeed;
    bytes.remove_prefix(end + 1);
  }
  return shown;
}

void endDryRun(ChannelTable& channels, std::string_view bulletin) {
  channels.closeAllChannels();
  writeToStandardOutput(bulletinForOutput(bulletin, ::isatty(STDOUT_FILENO) != 0));
  endProgram(kExitFinished);
}

void writeToStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      stopWithHostError(HostOperation::kWrite, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tallidex
