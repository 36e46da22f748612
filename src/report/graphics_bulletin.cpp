// SPDX-License-Identifier: MIT
#include "report/graphics_bulletin.h"

#include "console/terminal_renderer.h"

namespace tallidex {
namespace {

constexpr char kGraphicsMark = 'G';
constexpr char kDot = '.';
constexpr char kBlank = ' ';
// Bold makes a foreground of 30 to 37 bright on a caller's terminal.
constexpr int kBold = 1;
constexpr int kBrightForeground = 8;
constexpr int kDarkHalf = 7;
// What may stand before the last part of a name: a folder or a drive.
constexpr std::string_view kSeparators = "\\/:";
// A file's print position counts the bytes from this code up, modulo 256.
constexpr unsigned char kFirstPrinting = 32;
constexpr int kPositionModulus = 256;

}  // namespace

std::optional<std::string> graphicsBulletinName(std::string_view bulletinName) {
  // Trailing blanks are no part of the name: the mark goes after the last
  // character that is not one.
  const std::size_t last = bulletinName.find_last_not_of(kBlank);
  bulletinName = bulletinName.substr(0, last == std::string_view::npos ? 0 : last + 1);
  const std::size_t separator = bulletinName.find_last_of(kSeparators);
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = bulletinName.find(kDot, start);
  const std::size_t baseEnd = dot == std::string_view::npos ? bulletinName.size() : dot;
  if (baseEnd - start > kLongestGraphicsBase) return std::nullopt;
  std::string name(bulletinName.substr(0, baseEnd));
  name += kGraphicsMark;
  name += bulletinName.substr(baseEnd);
  return name;
}

std::string colourSequence(PartColour colour) {
  std::string sequence = "\x1B[0;";
  if ((colour.foreground & kBrightForeground) != 0) sequence += std::to_string(kBold) + ';';
  sequence += std::to_string(foregroundSgr(colour.foreground & kDarkHalf)) + ';';
  sequence += std::to_string(backgroundSgr(colour.background)) + 'm';
  return sequence;
}

GraphicsBulletinTarget::GraphicsBulletinTarget(PrintTarget& out)
    : out_(out), scheme_(chooseColourScheme(kColourDisplay)) {
  colour_ = colourOfPart(scheme_, ReportPart::kTitle);
}

void GraphicsBulletinTarget::beginPart(ReportPart part) { colour_ = colourOfPart(scheme_, part); }

void GraphicsBulletinTarget::prepareFor(std::string_view text) {
  if (lineEndHeld_) {
    out_.endLine();
    lineEndHeld_ = false;
  }
  if (text.empty() || inForce_ == colour_) return;
  out_.writeChars(colourSequence(colour_));
  inForce_ = colour_;
}

void GraphicsBulletinTarget::advance(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= kFirstPrinting) ++position_;
  }
  position_ %= kPositionModulus;
}

void GraphicsBulletinTarget::writeItem(std::string_view text) {
  prepareFor(text);
  out_.writeItem(text);
  advance(text);
}

void GraphicsBulletinTarget::writeChars(std::string_view text) {
  prepareFor(text);
  out_.writeChars(text);
  advance(text);
}

void GraphicsBulletinTarget::writeQuoted(std::string_view text) {
  // The quotes are characters of the line even around an empty text.
  prepareFor("\"");
  out_.writeQuoted(text);
  advance(text);
  position_ = (position_ + 2) % kPositionModulus;
}

void GraphicsBulletinTarget::endLine() {
  prepareFor("");
  // A colour carried over a line end would colour the whole new line of a
  // terminal that scrolls, and whatever the BBS writes after it.
  // The erase to the end of the line paints the rest of it in the line's
  // background, as the screen shows it, before the reset.
  if (inForce_) {
    out_.writeChars(kEraseToLineEnd);
    out_.writeChars(kResetSequence);
  }
  inForce_.reset();
  // Held back so that finish() can put the reset before the last one.
  lineEndHeld_ = true;
  position_ = 0;
}

void GraphicsBulletinTarget::finish() {
  out_.writeChars(kResetSequence);
  if (lineEndHeld_) out_.endLine();
  lineEndHeld_ = false;
  inForce_.reset();
}

void BulletinPair::writeItem(std::string_view text) {
  plain_.writeItem(text);
  graphics_.writeItem(text);
}

void BulletinPair::writeChars(std::string_view text) {
  plain_.writeChars(text);
  graphics_.writeChars(text);
}

void BulletinPair::writeQuoted(std::string_view text) {
  plain_.writeQuoted(text);
  graphics_.writeQuoted(text);
}

void BulletinPair::endLine() {
  plain_.endLine();
  graphics_.endLine();
}

}  // namespace tallidex
