// SPDX-License-Identifier: MIT
#include "console/cp437.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tallidex {
namespace {

// Glyph by code. The first 32 and 127 are the pictures the PC's character
// generator draws for them; 32 to 126 are ASCII.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //   0: _ ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //   8: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //  16: ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //  24: ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //  32: _ ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //  40: ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //  48: 0 1 2 3 4 5 6 7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //  56: 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //  64: @ A B C D E F G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //  72: H I J K L M N O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //  80: P Q R S T U V W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //  88: X Y Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //  96: ` a b c d e f g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104: h i j k l m n o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112: p q r s t u v w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120: x y z { | } ~ ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128: Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136: ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152: ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168: ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176: ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184: ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192: └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200: ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216: ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224: α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232: Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248: ° ∙ · √ ⁿ ² ■ _
};

// (glyph, code) sorted by glyph, for the way back.
constexpr auto kByGlyph = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 256> pairs{};
  for (int code = 0; code < 256; ++code) {
    pairs[code] = {kGlyphs[code], static_cast<std::uint8_t>(code == 0 ? ' ' : code)};
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

// Stand-ins of the glyphs the program draws, and of the blank glyphs.
struct StandIn {
  std::uint8_t code;
  char ascii;
};
constexpr std::array<StandIn, 10> kStandIns = {{
    {0, ' '},    // blank
    {186, '|'},  // double side
    {187, '+'},  // double top-right corner
    {188, '+'},  // double bottom-right corner
    {200, '+'},  // double bottom-left corner
    {201, '+'},  // double top-left corner
    {205, '='},  // double rule
    {250, '.'},  // middle dot
    {254, '#'},  // square
    {255, ' '},  // no-break space
}};
constexpr char kUnknownStandIn = '?';

constexpr auto kAscii = [] {
  std::array<char, 256> ascii{};
  for (int code = 0; code < 256; ++code) {
    ascii[code] =
        kGlyphs[code] < 0x80 && code >= 32 ? static_cast<char>(kGlyphs[code]) : kUnknownStandIn;
  }
  for (const StandIn& s : kStandIns) ascii[s.code] = s.ascii;
  return ascii;
}();

}  // namespace

char32_t glyphOf(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> codeOfGlyph(char32_t glyph) {
  const auto it = std::lower_bound(kByGlyph.begin(), kByGlyph.end(),
                                   std::pair<char32_t, std::uint8_t>{glyph, 0});
  if (it == kByGlyph.end() || it->first != glyph) return std::nullopt;
  return it->second;
}

void appendUtf8(std::string& out, char32_t glyph) {
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else if (glyph < 0x10000) {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (glyph >> 18));
    out += static_cast<char>(0x80 | ((glyph >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

char asciiStandIn(std::uint8_t code) { return kAscii[code]; }

void appendGlyph(std::string& out, std::uint8_t code, GlyphSet glyphs) {
  if (glyphs == GlyphSet::kAscii) {
    out += kAscii[code];
  } else {
    appendUtf8(out, kGlyphs[code]);
  }
}

std::string glyphText(std::string_view codes, GlyphSet glyphs) {
  std::string out;
  out.reserve(codes.size());
  for (const char c : codes) appendGlyph(out, static_cast<std::uint8_t>(c), glyphs);
  return out;
}

GlyphSet glyphSetOfCodeset(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name == "UTF8" ? GlyphSet::kUtf8 : GlyphSet::kAscii;
}

GlyphSet glyphSetOfThisLocale() {
  // A locale object of its own: the process's locale stays as it is.
  const locale_t fromEnvironment = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (fromEnvironment == static_cast<locale_t>(0)) return GlyphSet::kAscii;
  const GlyphSet glyphs = glyphSetOfCodeset(::nl_langinfo_l(CODESET, fromEnvironment));
  ::freelocale(fromEnvironment);
  return glyphs;
}

}  // namespace tallidex
