// SPDX-License-Identifier: MIT
#include "report/json_report.h"

#include <cstdio>

#include "textio/utf8_text.h"

namespace tallidex {
namespace {

// Builds the JSON document by appending to one string. jsonReport walks the figures in order and
// drives a JsonWriter, which places commas and indentation from its nesting depth and a flag for a
// bracket that has no element yet. The writer does not check the order of calls, so in an object
// each name must be followed by exactly one value. Texts are escaped by jsonString; the megabytes
// figure goes through jsonMegabytes, whose empty result makes jsonReport compute the number from
// the byte total.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";       // U+2028
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";  // U+2029
constexpr double kBytesPerMegabyte = 1048576.0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a number by the JSON grammar:
// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool isJsonNumber(std::string_view text) {
  std::size_t at = 0;
  // Moves the shared `at` past a run of digits and returns its length; zero means a required digit
  // is missing.
  auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at - start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t integerStart = at;
  const std::size_t integerDigits = digits();
  // The whole run is counted, so "0" and "0.5" pass while "007" is refused.
  if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0')) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

// The megabytes of `bytes` with four decimals, for a figure that is not a number.
std::string megabytesOf(std::int64_t bytes) {
  // Ample room: the largest magnitude, that of the lowest 64-bit value, gives
  // "-8796093022208.0000", 19 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(bytes) / kBytesPerMegabyte);
  return text;
}

class JsonWriter {
 public:
  std::string take() { return std::move(out_); }

  void open(char bracket) {
    out_.push_back(bracket);
    ++depth_;
    first_ = true;
  }
  // The depth drops first so that the bracket lines up with the line that opened it; an empty
  // array stays "[]". Clearing `first_` afterwards lets one flag serve all levels: the closed
  // value was itself an element of the level around it, so the next one there needs a comma.
  void close(char bracket) {
    --depth_;
    if (!first_) newLine();
    out_.push_back(bracket);
    first_ = false;
  }
  // The name of the next member of an object, on a line of its own.
  void name(std::string_view key) {
    element();
    out_ += jsonString(key);
    out_ += ": ";
  }
  // The next element of an array, on a line of its own.
  void element() {
    if (!first_) out_.push_back(',');
    newLine();
    first_ = false;
  }
  // Neither quotes nor checks, so the caller must pass valid JSON.
  void raw(std::string_view text) { out_ += text; }
  void string(std::string_view text) { out_ += jsonString(text); }
  void integer(std::int64_t value) { out_ += std::to_string(value); }

  // {"files": 1, "bytes": 2}, on one line.
  void filesAndBytes(std::string_view key, std::int64_t files, std::int64_t bytes) {
    name(key);
    // The braces bypass open() and close(), so depth and `first_` stay those of the enclosing
    // object.
    out_ += "{\"files\": " + std::to_string(files) + ", \"bytes\": " + std::to_string(bytes) + "}";
  }

 private:
  void newLine() {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Must come before the loop, which copies bytes from 0x80 up unchanged.
  const std::string utf8 = withReplacementCharacters(text);
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const char c = utf8[at];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0x0F]);
      continue;
    }
    const std::string_view rest = std::string_view(utf8).substr(at);
    if (rest.starts_with(kLineSeparator) || rest.starts_with(kParagraphSeparator)) {
      out += rest.starts_with(kLineSeparator) ? "\\u2028" : "\\u2029";
      // Both separators are three bytes long; this skips two and the loop's own step the third.
      at += kLineSeparator.size() - 1;
      continue;
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string jsonMegabytes(std::string_view bulletinFigure) {
  std::string number;
  for (const char c : bulletinFigure) {
    if (c == ' ' || c == '%') continue;
    // Turns a D exponent into the E that JSON knows: "1.5D+10" becomes "1.5E+10".
    number.push_back(c == 'D' || c == 'd' ? 'E' : c);
  }
  const bool negative = number.starts_with('-');
  // The size test keeps "" and "-" from being indexed past their end. "-.0000" gets its zero after
  // the sign: "-0.0000".
  if (number.size() > (negative ? 1u : 0u) && number[negative ? 1 : 0] == '.') {
    number.insert(negative ? 1 : 0, "0");
  }
  return isJsonNumber(number) ? number : std::string();
}

std::string jsonReport(const RunFigures& figures) {
  JsonWriter json;
  json.open('{');
  json.name("format");
  json.string(kJsonReportFormat);
  json.name("version");
  json.integer(kJsonReportVersion);
  json.name("bbs_name");
  json.string(figures.bbsName);
  json.name("sysop_name");
  json.string(figures.sysopName);
  json.name("local_time");
  json.string(figures.localTime);
  json.name("areas");
  json.open('[');
  for (const AreaFigures& area : figures.areas) {
    json.element();
    json.open('{');
    json.name("number");
    json.integer(area.number);
    json.name("list_name");
    json.string(area.listName);
    json.name("description");
    // The member is written even without a description, as null, so an empty text stays distinct
    // from none.
    if (area.description) {
      json.string(*area.description);
    } else {
      json.raw("null");
    }
    json.name("host_path");
    json.string(area.hostPath);
    json.filesAndBytes("previous", area.previousFiles, area.previousBytes);
    json.filesAndBytes("new", area.newFiles, area.newBytes);
    json.filesAndBytes("current", area.files, area.bytes);
    json.close('}');
  }
  json.close(']');
  json.name("totals");
  json.open('{');
  json.name("files");
  json.integer(figures.totalFiles);
  json.name("bytes");
  json.integer(figures.totalBytes);
  json.name("megabytes");
  // The bulletin's own figure; should it ever not read as a number, the
  // same quotient worked out here keeps the document valid.
  const std::string megabytes = jsonMegabytes(figures.totalMegabytes);
  json.raw(megabytes.empty() ? megabytesOf(figures.totalBytes) : megabytes);
  json.close('}');
  json.close('}');
  std::string out = json.take();
  out.push_back('\n');
  return out;
}

}  // namespace tallidex
