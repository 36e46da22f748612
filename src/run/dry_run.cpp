// SPDX-License-Identifier: MIT
#include "run/dry_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console/colour_scheme.h"
#include "console/cp437.h"
#include "textio/host_errors.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// Copies the bulletin's bytes while they are printed, fits them to standard output and ends a dry
// run by showing them. CopyingPrintTarget leaves position and width to the inner target and only
// appends to the copy. Both ways of ending close the channels first, then write, then end the
// program.
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kDoubleQuote = '"';
constexpr char kEscape = '\x1B';
constexpr char kControlSequence = '[';
constexpr char kParameterSeparator = ';';
constexpr char kSelectGraphicRendition = 'm';
constexpr char kEraseInLine = 'K';

// The length of the SGR or EL sequence that `bytes` begins with; 0 when it
// begins with none.
std::size_t colourSequenceAt(std::string_view bytes) {
  // The size test comes first, so that both byte reads stay in range.
  if (bytes.size() < 3 || bytes[0] != kEscape || bytes[1] != kControlSequence) return 0;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // The length counts the final letter: in ESC "[0;1;33;44m" the "m" is at index 11, so 12 is
    // returned.
    if (c == kSelectGraphicRendition || c == kEraseInLine) return i + 1;
    if ((c < '0' || c > '9') && c != kParameterSeparator) return 0;
  }
  return 0;
}

}  // namespace

void CopyingPrintTarget::writeItem(std::string_view text) {
  inner_.writeItem(text);
  // Appended after the inner write, so text whose write throws is not in the copy.
  copy_ += text;
}

void CopyingPrintTarget::writeChars(std::string_view text) {
  inner_.writeChars(text);
  copy_ += text;
}

void CopyingPrintTarget::writeQuoted(std::string_view text) {
  // The inner target gets the bare text; the copy needs its quotes added here.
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

std::string bulletinForOutput(std::string_view bytes, bool toTerminal, bool colour,
                              bool coloursShown) {
  if (!toTerminal) return std::string(bytes);
  const GlyphSet glyphs = glyphSetOfThisLocale();
  std::string shown;
  shown.reserve(bytes.size() * 2);
  // A line end is the terminal's own: its output processing adds the CR.
  std::size_t plain = 0;  // where the text not yet shown begins
  auto showPlain = [&](std::size_t end) {
    shown += glyphText(bytes.substr(plain, end - plain), glyphs);
  };
  for (std::size_t i = 0; i < bytes.size();) {
    if (colour) {
      if (const std::size_t length = colourSequenceAt(bytes.substr(i)); length > 0) {
        // The text waiting before the sequence goes out first, or the colour would move ahead of
        // it.
        showPlain(i);
        if (coloursShown) shown += bytes.substr(i, length);
        i += length;
        plain = i;
        continue;
      }
    }
    if (bytes[i] == kLineFeed) {
      std::size_t end = i;
      // Only a CR directly before the LF is dropped; in "a\rb\nc" it stays and shows as a glyph.
      // `end > plain` keeps the index from running below the text still waiting.
      if (end > plain && bytes[end - 1] == kCarriageReturn) --end;
      showPlain(end);
      shown += kLineFeed;
      plain = ++i;
      continue;
    }
    ++i;
  }
  // Shows what follows the last line end or sequence, including an unfinished sequence.
  showPlain(bytes.size());
  return shown;
}

void endDryRun(ChannelTable& channels, std::string_view bulletin, bool colour) {
  channels.closeAllChannels();
  writeToStandardOutput(
      bulletinForOutput(bulletin, ::isatty(STDOUT_FILENO) != 0, colour, !noColourAsked()));
  endProgram(kExitFinished);
}

void endDryRunShowing(ChannelTable& channels, std::string_view standardOutput) {
  channels.closeAllChannels();
  writeToStandardOutput(standardOutput);
  endProgram(kExitFinished);
}

void writeToStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    // A pipe or terminal may take only part of the bytes; the loop sends the rest.
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // This call must not come back: a negative count would become a huge prefix below.
      stopWithHostError(HostOperation::kWrite, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tallidex
