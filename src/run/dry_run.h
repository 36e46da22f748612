// SPDX-License-Identifier: MIT
// The dry run's bulletin: the bytes the bulletin file would get, kept aside
// and shown on standard output instead.
#pragma once

#include <string>
#include <string_view>

#include "textio/print_statement.h"
#include "textio/text_channels.h"

namespace tallidex {

// A print target that writes through to `inner` and keeps a copy of every
// byte it is given in `copy`, exactly as a file channel would get them.
class CopyingPrintTarget final : public PrintTarget {
 public:
  CopyingPrintTarget(PrintTarget& inner, std::string& copy) : inner_(inner), copy_(copy) {}
  int printPosition() const override { return inner_.printPosition(); }
  int tabWidth() const override { return inner_.tabWidth(); }
  bool hasLineWidth() const override { return inner_.hasLineWidth(); }
  void writeItem(std::string_view text) override;
  void writeChars(std::string_view text) override;
  void writeQuoted(std::string_view text) override;
  void endLine() override;

 private:
  PrintTarget& inner_;
  std::string& copy_;
};

// The bulletin's bytes as they go to standard output: unchanged for a file
// or pipe; for a terminal, each code page 437 byte as the UTF-8 glyph the
// screen shows for it, and each CR LF as the terminal's own line end (LF).
// With `colour` (the graphics bulletin) its SGR colour sequences (ESC "["
// digits and ";" "m") and erases to the line end (ESC "[" "K") reach a
// terminal as they are, or not at all without `coloursShown` (NO_COLOR).
std::string bulletinForOutput(std::string_view bytes, bool toTerminal, bool colour = false,
                              bool coloursShown = true);

// The dry run's end: every channel closed with its new file thrown away,
// `bulletin` shown on standard output (`colour`: the graphics bulletin, its
// colours left out on a terminal under NO_COLOR), the normal end with status 0.
[[noreturn]] void endDryRun(ChannelTable& channels, std::string_view bulletin, bool colour = false);

// The same for text shown as it is (the JSON report, already UTF-8).
[[noreturn]] void endDryRunShowing(ChannelTable& channels, std::string_view standardOutput);

// Writes `bytes` to standard output. Errors: as a block write to a file
// (61 for a full disk, 57 otherwise).
void writeToStandardOutput(std::string_view bytes);

}  // namespace tallidex
