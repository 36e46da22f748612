// SPDX-License-Identifier: MIT
// The graphics bulletin: the bulletin in colour for callers with ANSI
// terminals.
//
// The BBS sends a caller in graphics mode the file whose base name is the
// bulletin's with a "G" appended, and the plain bulletin to everyone else.
// The graphics bulletin holds the same lines as the plain one, character for
// character, with SGR colour sequences (ESC "[" ... "m") and nothing else
// added: each line that holds characters begins with its part's colour and
// ends with an erase to the end of the line (EL, so the line's background
// reaches the right margin as on the screen) and a reset, so no colour
// reaches past a line end (a terminal that scrolls would fill the new line
// with it, and the BBS's own page prompt between two lines would take it
// on), and a reset stands before the last line end. Only the classic codes
// are used (0, 1, 30 to 37, 40 to 47). Removing the SGR and EL sequences
// gives the plain bulletin byte for byte. The colours are those of the
// colour scheme, whatever display the run itself has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/report_parts.h"

namespace tallidex {

// The longest base name that leaves room for the "G" under the 8.3 rule.
inline constexpr std::size_t kLongestGraphicsBase = 7;

// The graphics bulletin's name for the bulletin named `bulletinName`: "G"
// appended to the base name of its last part, before any extension ("BLT"
// gives "BLTG", "BLT.TXT" gives "BLTG.TXT", "SUB\BLT" gives "SUB\BLTG"),
// after the last character that is not a blank ("BLT " gives "BLTG").
// None when that base name has more than kLongestGraphicsBase characters.
std::optional<std::string> graphicsBulletinName(std::string_view bulletinName);

// The SGR sequence that sets `colour` in the classic codes of the callers'
// terminals: "ESC[0;fg;bgm" with fg 30 to 37 and bg 40 to 47, and "1;"
// before fg for a bright foreground (yellow on blue is "ESC[0;1;33;44m").
std::string colourSequence(PartColour colour);
// The SGR sequence that gives the terminal back its own colours.
inline constexpr std::string_view kResetSequence = "\x1B[0m";
// EL: erases from the cursor to the end of the line in the colour in force.
inline constexpr std::string_view kEraseToLineEnd = "\x1B[K";

// Writes the graphics bulletin to `out`, a target that takes bytes as they
// come (a file channel, standard output). The print position is that of the
// plain bulletin, so tabs fall where they fall there.
class GraphicsBulletinTarget final : public PartAwareTarget {
 public:
  explicit GraphicsBulletinTarget(PrintTarget& out);

  void beginPart(ReportPart part) override;
  int printPosition() const override { return position_; }
  int tabWidth() const override { return out_.tabWidth(); }
  bool hasLineWidth() const override { return false; }
  void writeItem(std::string_view text) override;
  void writeChars(std::string_view text) override;
  void writeQuoted(std::string_view text) override;
  void endLine() override;
  // Writes the reset and the last line end; call it once, after the report.
  void finish();

 private:
  // Brings the output up to the point where `text` goes: the line end held
  // back, then the colour when `text` is the first of a line or the part's
  // colour is not in force.
  void prepareFor(std::string_view text);
  void advance(std::string_view text);

  PrintTarget& out_;
  ColourScheme scheme_;
  PartColour colour_;
  std::optional<PartColour> inForce_;  // the colour set on the current line
  bool lineEndHeld_ = false;           // a line end not yet written out
  int position_ = 0;
};

// The plain and the graphics bulletin as one target: everything goes to
// both, and the parts reach the graphics one.
class BulletinPair final : public PartAwareTarget {
 public:
  BulletinPair(PrintTarget& plain, GraphicsBulletinTarget& graphics)
      : plain_(plain), graphics_(graphics) {}

  void beginPart(ReportPart part) override { graphics_.beginPart(part); }
  int printPosition() const override { return plain_.printPosition(); }
  int tabWidth() const override { return plain_.tabWidth(); }
  bool hasLineWidth() const override { return plain_.hasLineWidth(); }
  void writeItem(std::string_view text) override;
  void writeChars(std::string_view text) override;
  void writeQuoted(std::string_view text) override;
  void endLine() override;

 private:
  PrintTarget& plain_;
  GraphicsBulletinTarget& graphics_;
};

}  // namespace tallidex
