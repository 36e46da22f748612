// SPDX-License-Identifier: MIT
#include "console/key_decoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/cp437.h"

namespace tallidex {
namespace {

constexpr char kEscape = '\x1B';
constexpr char kDelete = '\x7F';
constexpr char kBackspace = '\x08';
constexpr char kCarriageReturn = '\r';
constexpr char kCsiIntroducer = '[';
constexpr char kSs3Introducer = 'O';

// ---------------------------------------------------------------------------
// The key table: every sequence the decoder knows and the scan codes it gives.

enum class Key : std::uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kCentre,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kShiftTab,
};

// PC scan codes of a key alone and with Shift, Ctrl and Alt (0: none, the
// plain code stands in).
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 24> kScanCodes = {{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {77, 77, 116, 157},    // Right
    {75, 75, 115, 155},    // Left
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // Page Up
    {81, 81, 118, 161},    // Page Down
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
    {76, 76, 143, 0},      // keypad 5
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 15, 15},      // Shift-Tab
}};

// Modifier bits as the xterm parameter minus 1 gives them.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;

// The final byte of ESC [ ... letter and ESC O letter.
struct LetterKey {
  char final;
  Key key;
};
constexpr std::array<LetterKey, 13> kLetterKeys = {{
    {'A', Key::kUp},
    {'B', Key::kDown},
    {'C', Key::kRight},
    {'D', Key::kLeft},
    {'H', Key::kHome},
    {'F', Key::kEnd},
    {'E', Key::kCentre},
    {'G', Key::kCentre},
    {'P', Key::kF1},
    {'Q', Key::kF2},
    {'R', Key::kF3},
    {'S', Key::kF4},
    {'Z', Key::kShiftTab},
}};

// The number of ESC [ number ~ (VT220 and its descendants). The Linux
// console sends Shift with F3 to F10 as numbers of their own.
struct NumberKey {
  int number;
  Key key;
  int modifiers;
};
constexpr std::array<NumberKey, 28> kNumberKeys = {{
    {1, Key::kHome, 0},         {2, Key::kInsert, 0},      {3, Key::kDelete, 0},
    {4, Key::kEnd, 0},          {5, Key::kPageUp, 0},      {6, Key::kPageDown, 0},
    {7, Key::kHome, 0},         {8, Key::kEnd, 0},         {11, Key::kF1, 0},
    {12, Key::kF2, 0},          {13, Key::kF3, 0},         {14, Key::kF4, 0},
    {15, Key::kF5, 0},          {17, Key::kF6, 0},         {18, Key::kF7, 0},
    {19, Key::kF8, 0},          {20, Key::kF9, 0},         {21, Key::kF10, 0},
    {23, Key::kF11, 0},         {24, Key::kF12, 0},        {25, Key::kF3, kShiftBit},
    {26, Key::kF4, kShiftBit},  {28, Key::kF5, kShiftBit}, {29, Key::kF6, kShiftBit},
    {31, Key::kF7, kShiftBit},  {32, Key::kF8, kShiftBit}, {33, Key::kF9, kShiftBit},
    {34, Key::kF10, kShiftBit},
}};

// The Linux console's ESC [ [ letter for F1 to F5.
constexpr std::array<LetterKey, 5> kLinuxFunctionKeys = {{
    {'A', Key::kF1},
    {'B', Key::kF2},
    {'C', Key::kF3},
    {'D', Key::kF4},
    {'E', Key::kF5},
}};

// rxvt marks a modified ESC [ number sequence by its final byte.
struct ModifierFinal {
  char final;
  int modifiers;
};
constexpr std::array<ModifierFinal, 4> kNumberFinals = {{
    {'~', 0},
    {'$', kShiftBit},
    {'^', kCtrlBit},
    {'@', kCtrlBit | kShiftBit},
}};

// Alt with a character key: ESC and the character. Each row of the PC
// keyboard gives consecutive scan codes; the shifted sign is the same key.
struct AltRow {
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t firstScanCode;
};
constexpr std::array<AltRow, 4> kAltRows = {{
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    {"1234567890-=", "!@#$%^&*()_+", 120},
}};
constexpr std::uint8_t kAltBackspaceScanCode = 14;
constexpr std::uint8_t kAltEnterScanCode = 28;
// Ctrl with Space or 2 sends NUL; the PC gives it as an extended key.
constexpr std::uint8_t kCtrlTwoScanCode = 3;

// ---------------------------------------------------------------------------

std::string extended(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

std::string keyText(Key key, int modifiers) {
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
  std::uint8_t code = codes.plain;
  if ((modifiers & (kAltBit | kMetaBit)) != 0) {
    code = codes.alt;
  } else if ((modifiers & kCtrlBit) != 0) {
    code = codes.ctrl;
  } else if ((modifiers & kShiftBit) != 0) {
    code = codes.shift;
  }
  return extended(code != 0 ? code : codes.plain);
}

std::optional<std::uint8_t> altScanCode(char c) {
  for (const AltRow& row : kAltRows) {
    for (const std::string_view keys : {row.plain, row.shifted}) {
      const std::size_t at = keys.find(c);
      if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.firstScanCode + at);
    }
  }
  return std::nullopt;
}

template <typename Table>
const LetterKey* findLetter(const Table& table, char final) {
  for (const LetterKey& entry : table) {
    if (entry.final == final) return &entry;
  }
  return nullptr;
}

const NumberKey* findNumber(int number) {
  for (const NumberKey& entry : kNumberKeys) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

// The outcome of looking at the bytes at the front of the buffer.
struct Parse {
  enum class Kind { kKey, kDrop, kIncomplete };
  Kind kind;
  std::size_t length = 0;  // bytes consumed
  std::string key;
};

Parse key(std::size_t length, std::string text) {
  return {Parse::Kind::kKey, length, std::move(text)};
}
Parse drop(std::size_t length) { return {Parse::Kind::kDrop, length, {}}; }
Parse incomplete() { return {Parse::Kind::kIncomplete, 0, {}}; }

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8.
int modifiersOf(const std::vector<int>& params) {
  if (params.size() < 2 || params[1] < 1) return 0;
  return params[1] - 1;
}

std::vector<int> numbersOf(std::string_view params) {
  std::vector<int> numbers{0};
  for (const char c : params) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// ESC [ parameters intermediates final.
Parse parseCsi(std::string_view bytes, bool force) {
  constexpr std::size_t kStart = 2;
  if (bytes.size() == kStart)
    return force ? key(kStart, extended(*altScanCode('['))) : incomplete();
  if (bytes[kStart] == kCsiIntroducer) {
    if (bytes.size() == kStart + 1) return force ? drop(bytes.size()) : incomplete();
    const LetterKey* entry = findLetter(kLinuxFunctionKeys, bytes[kStart + 1]);
    return entry ? key(kStart + 2, keyText(entry->key, 0)) : drop(kStart + 2);
  }
  std::size_t at = kStart;
  while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
  const std::string_view params = bytes.substr(kStart, at - kStart);
  const bool numberFirst = !params.empty() && params[0] >= '0' && params[0] <= '9';
  // rxvt's "$" is an intermediate byte to ECMA-48, yet it ends the sequence.
  if (!(numberFirst && at < bytes.size() && bytes[at] == '$')) {
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
  }
  if (at == bytes.size()) return force ? drop(at) : incomplete();
  const char final = bytes[at];
  const std::size_t length = at + 1;
  if (final != '$' && (final < 0x40 || final > 0x7E)) return drop(at);
  const bool privateParams = !params.empty() && params[0] >= '<';
  if (privateParams || length - kStart != params.size() + 1) return drop(length);

  const std::vector<int> numbers = numbersOf(params);
  for (const ModifierFinal& marked : kNumberFinals) {
    if (marked.final != final) continue;
    const NumberKey* entry = findNumber(numbers[0]);
    if (entry == nullptr) return drop(length);
    return key(length,
               keyText(entry->key, entry->modifiers | marked.modifiers | modifiersOf(numbers)));
  }
  const LetterKey* entry = findLetter(kLetterKeys, final);
  if (entry == nullptr) return drop(length);
  return key(length, keyText(entry->key, modifiersOf(numbers)));
}

// ESC O letter, with a modifier digit between them from some terminals.
Parse parseSs3(std::string_view bytes, bool force) {
  constexpr std::size_t kStart = 2;
  if (bytes.size() == kStart)
    return force ? key(kStart, extended(*altScanCode('o'))) : incomplete();
  std::size_t at = kStart;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
  if (at == bytes.size()) return force ? drop(at) : incomplete();
  const int modifier = at > kStart ? numbersOf(bytes.substr(kStart, at - kStart))[0] - 1 : 0;
  const LetterKey* entry = findLetter(kLetterKeys, bytes[at]);
  if (entry == nullptr) return drop(at + 1);
  return key(at + 1, keyText(entry->key, modifier > 0 ? modifier : 0));
}

Parse parseEscape(std::string_view bytes, bool force) {
  const std::string escape(1, kEscape);
  if (bytes.size() == 1) return force ? key(1, escape) : incomplete();
  const char second = bytes[1];
  if (second == kCsiIntroducer) return parseCsi(bytes, force);
  if (second == kSs3Introducer) return parseSs3(bytes, force);
  if (second == kDelete) return key(2, extended(kAltBackspaceScanCode));
  if (second == kCarriageReturn) return key(2, extended(kAltEnterScanCode));
  if (const auto scanCode = altScanCode(second)) return key(2, extended(*scanCode));
  // Escape before Escape, a control key or a character without an Alt code:
  // Escape on its own, and the next byte decoded afresh.
  return key(1, escape);
}

// A UTF-8 character: its code page 437 code, or dropped.
Parse parseUtf8(std::string_view bytes, bool force) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t glyph = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    glyph = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    glyph = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    glyph = lead & 0x07;
  } else {
    return drop(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return force ? drop(i) : incomplete();
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return drop(i);
    glyph = (glyph << 6) | (next & 0x3F);
  }
  const std::optional<std::uint8_t> code = codeOfGlyph(glyph);
  if (!code) return drop(length);
  return key(length, std::string(1, static_cast<char>(*code)));
}

Parse parse(std::string_view bytes, bool force) {
  const char first = bytes[0];
  if (first == kEscape) return parseEscape(bytes, force);
  if (static_cast<unsigned char>(first) >= 0x80) return parseUtf8(bytes, force);
  if (first == kDelete) return key(1, std::string(1, kBackspace));
  if (first == '\0') return key(1, extended(kCtrlTwoScanCode));
  return key(1, std::string(1, first));
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  bytes_.append(bytes);
  lastArrival_ = now;
}

DecodeStep KeyDecoder::next(double now) {
  const double deadline = lastArrival_ + kEscapeWaitSeconds;
  while (!bytes_.empty()) {
    const Parse step = parse(bytes_, now >= deadline);
    if (step.kind == Parse::Kind::kIncomplete) return {DecodeStep::Kind::kPending, {}, deadline};
    bytes_.erase(0, step.length);
    if (step.kind == Parse::Kind::kKey) return {DecodeStep::Kind::kKey, step.key, 0};
  }
  return {};
}

}  // namespace tallidex
