// SPDX-License-Identifier: MIT
#include "report/web_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "count/run_history.h"
#include "report/json_report.h"
#include "textio/utf8_text.h"

namespace tallidex {
namespace {

constexpr std::int64_t kBytesPerMegabyte = 1048576;

// The page's styles. Colours are custom properties so that the dark scheme
// and print change them in one place; the charts take theirs from the same
// properties. On screens below 48rem the table's rows become cards, two figures a
// line, each labelled, so that nothing is wider than a phone.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light dark;--bg:#fff;--fg:#1b1f24;--muted:#57606a;--rule:#d0d7de;--head:#eef1f4;--old:#2f6db5;--new:#a34f00;--new-bg:#fde7cf;--line:#2f6db5;--grid:#d8dee4}
@media (prefers-color-scheme:dark){:root{--bg:#11161c;--fg:#e6e8ea;--muted:#a3acb5;--rule:#39424b;--head:#1d252d;--old:#74a9f7;--new:#f3a65a;--new-bg:#3d2a17;--line:#74a9f7;--grid:#323a42}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
header,main,footer{max-width:64rem;margin:0 auto;padding:0 1rem}
header{padding-top:1rem}
h1{font-size:1.55rem;line-height:1.2;margin:.25rem 0 .5rem;overflow-wrap:anywhere}
h2{font-size:1.2rem;margin:2rem 0 .5rem}
header p{margin:0;color:var(--muted);overflow-wrap:anywhere}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
caption{text-align:left;font-weight:600;padding:0 0 .5rem}
th,td{padding:.3rem .5rem;border-bottom:1px solid var(--rule);vertical-align:top}
thead th{background:var(--head);text-align:right;font-weight:600}
thead th.left{text-align:left}
thead th.group{text-align:center}
td{text-align:right;white-space:nowrap}
td.dir{text-align:left}
th.area{text-align:left;overflow-wrap:anywhere;min-width:9rem}
.desc{display:block;font-weight:400;color:var(--muted)}
tfoot th,tfoot td{font-weight:700;border-top:2px solid var(--fg);border-bottom:0}
.totals{font-weight:600}
.day{white-space:nowrap}
figure{margin:0}
figcaption{color:var(--muted);margin:.25rem 0 .5rem}
svg{display:block}
svg text{fill:var(--fg);font-size:12px;font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
.old{fill:var(--old)}
.new{fill:url(#hatch);stroke:var(--new);stroke-width:1}
.hatch-bg{fill:var(--new-bg)}
.hatch-line{stroke:var(--new);stroke-width:3}
.grid{stroke:var(--grid);stroke-width:1}
.axis{stroke:var(--muted);stroke-width:1}
.trend{fill:none;stroke:var(--line);stroke-width:2;stroke-linejoin:round}
.legend{list-style:none;padding:0;margin:.5rem 0;display:flex;flex-wrap:wrap;gap:.25rem 1.5rem}
.legend li{display:flex;align-items:center;gap:.4rem}
.legend svg{flex:none}
details{margin:.5rem 0}
summary{cursor:pointer}
.runs{max-width:36rem}
.runs td:first-child{text-align:left}
footer{color:var(--muted);font-size:.85rem;padding-top:1rem;padding-bottom:1rem}
@media screen and (max-width:47.99rem){
thead{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap}
table.areas,table.areas tbody,table.areas tfoot{display:block}
table.areas caption{display:block}
table.areas tr{display:flex;flex-wrap:wrap;border-bottom:1px solid var(--rule);padding:.4rem 0}
table.areas tfoot tr{border-top:2px solid var(--fg);border-bottom:0}
table.areas th,table.areas td{border:0;padding:.1rem .25rem}
table.areas td.dir{flex:0 0 2.5rem}
table.areas th.area{flex:1 1 calc(100% - 2.5rem);min-width:0}
table.areas tfoot th{flex-basis:100%}
table.areas td.fig{flex:0 0 50%;text-align:left;white-space:normal;overflow-wrap:anywhere}
table.areas td.fig::before{content:attr(data-label);display:block;font-size:.75rem;font-weight:400;color:var(--muted)}
.minor{display:none}
}
@media print{
:root{--bg:#fff;--fg:#000;--muted:#333;--rule:#999;--head:#eee;--old:#355f9a;--new:#000;--new-bg:#fff;--line:#000;--grid:#bbb}
body{font-size:10pt}
header,main,footer{max-width:none;padding:0}
th,td{padding:.15rem .3rem}
h2,h3{break-after:avoid}
tr,figure{break-inside:avoid}
details>summary{display:none}
}
)css";

// The code point of the well-formed character of `length` bytes at the
// start of `text`.
char32_t codePointOf(std::string_view text, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (length == 1) return byte(0);
  char32_t value = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return value;
}

// Whether HTML allows `c` in a document's text: not a control other than
// tab, line feed and carriage return, not a noncharacter.
bool allowedInHtml(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0x7F && c <= 0x9F) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  return (c & 0xFFFE) != 0xFFFE;
}

// The text as HTML, shortened to at most `limit` code points with an
// ellipsis when it is longer.
std::string htmlTextCut(std::string_view given, std::size_t limit) {
  // Ill-formed parts become U+FFFD first, by the rule the other outputs use.
  const std::string whole = withReplacementCharacters(given);
  std::string_view text = whole;
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t count = 0;
  const auto plain = [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  };
  while (!text.empty()) {
    // A run of printable ASCII that needs no reference goes in as it is.
    std::size_t run = 0;
    while (run < text.size() && run < limit - count && plain(text[run])) ++run;
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    count += run;
    if (text.empty()) break;
    if (count == limit) {
      out += "\xE2\x80\xA6";  // U+2026
      break;
    }
    const std::size_t length = utf8CharacterLength(text, 0);
    const char32_t c = codePointOf(text, length);
    ++count;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (allowedInHtml(c))
          out.append(text.substr(0, length));
        else
          out += kReplacementCharacter;
    }
    text.remove_prefix(length);
  }
  return out;
}

// Digits of a magnitude up to 2^128 with commas every three.
std::string groupedDigits(unsigned __int128 magnitude) {
  char digits[64];
  char* end = digits + sizeof digits;
  char* at = end;
  int count = 0;
  // 64-bit division while the number fits: the 128-bit one is a library call.
  const auto put = [&](auto& n) {
    if (count > 0 && count % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
    ++count;
  };
  while (magnitude > UINT64_MAX) put(magnitude);
  auto small = static_cast<std::uint64_t>(magnitude);
  do put(small);
  while (small != 0);
  return std::string(at, end);
}

std::string groupedWide(__int128 n) {
  if (n < 0) return "-" + groupedDigits(static_cast<unsigned __int128>(-n));
  return groupedDigits(static_cast<unsigned __int128>(n));
}

// Bytes as megabytes of 1048576 bytes with four decimals, rounded half
// away from zero, computed exactly: 1,234.5678.
std::string megabytesText(std::int64_t bytes) {
  const bool negative = bytes < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-static_cast<__int128>(bytes))
               : static_cast<unsigned __int128>(bytes);
  const unsigned __int128 tenThousandths =
      (magnitude * 10000 + kBytesPerMegabyte / 2) / kBytesPerMegabyte;
  const auto fraction = static_cast<int>(tenThousandths % 10000);
  std::string text = negative ? "-" : "";
  text += groupedDigits(tenThousandths / 10000);
  text += '.';
  for (int unit = 1000; unit > 0; unit /= 10) text += static_cast<char>('0' + fraction / unit % 10);
  return text;
}

// The run's total megabytes: the bulletin's own figure as the JSON report
// gives it (without the mark of a figure wider than its column), with its
// whole part grouped; worked out from the bytes should it not be a plain
// number.
std::string totalMegabytesText(const RunFigures& figures) {
  const std::string given = jsonMegabytes(figures.totalMegabytes);
  const std::size_t dot = given.find('.');
  const bool plain = !given.empty() && std::count(given.begin(), given.end(), '.') == 1 &&
                     dot != 0 && dot != given.size() - 1 &&
                     std::all_of(given.begin(), given.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  if (!plain) return megabytesText(figures.totalBytes);
  unsigned __int128 whole = 0;
  for (char c : given.substr(0, dot)) whole = whole * 10 + static_cast<unsigned>(c - '0');
  return groupedDigits(whole) + given.substr(dot);
}

// Whether `t` is a date and time with its offset as HTML's datetime
// attribute takes it: 2027-01-04T01:38:59+01:00 (or Z). A run time may
// name a leap second (:60), which HTML refuses.
bool isGlobalDateTime(std::string_view t) { return isRunTime(t) && t.substr(17, 2) != "60"; }

// Seconds since 1970 of a time isGlobalDateTime accepts.
std::int64_t epochSeconds(std::string_view t) {
  const auto number = [&](std::size_t from, std::size_t n) {
    std::int64_t v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  std::int64_t y = number(0, 4);
  const std::int64_t m = number(5, 2), d = number(8, 2);
  // Days from the civil date (H. Hinnant's algorithm).
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  std::int64_t seconds = days * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
  if (t.size() > 20) {
    const std::int64_t offset = number(20, 2) * 3600 + number(23, 2) * 60;
    seconds += t[19] == '+' ? -offset : offset;
  }
  return seconds;
}

// The date and the time of day of a run's time for people: "2027-01-04"
// and "01:38:59", or the text itself when it is not of that form.
std::string dateOf(std::string_view t) {
  return htmlText(isGlobalDateTime(t) ? t.substr(0, 10) : t);
}

std::string whenText(std::string_view t) {
  if (!isGlobalDateTime(t)) return htmlText(t);
  const std::string_view zone = t.substr(19);
  return std::string(t.substr(0, 10)) + " " + std::string(t.substr(11, 8)) + " (UTC" +
         (zone == "Z" ? std::string() : std::string(zone)) + ")";
}

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f%%", std::clamp(fraction, 0.0, 1.0) * 100.0);
  return text;
}

std::string fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// `v` (0 to about 1000) with one decimal, for the charts' coordinates:
// thousands of them, where snprintf would be most of the page's time.
void appendTenths(std::string& out, double v) {
  const long long tenths = std::llround(v * 10);
  if (tenths < 0) {
    out += '-';
    appendTenths(out, -v);
    return;
  }
  out += std::to_string(tenths / 10);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
  return groupedNumber(n) + " " + std::string(n == 1 ? one : many);
}

// --- The header -----------------------------------------------------------

void appendHead(std::string& out, const RunFigures& f) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  // Nothing but the page's own styles may load, should a name ever get
  // past the escaping.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n";
  const std::string title =
      f.bbsName.empty() ? "File area Totals" : "File area Totals for " + htmlText(f.bbsName);
  out += "<title>" + title + "</title>\n";
  out += "<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  out += "<header>\n<h1>" + title + "</h1>\n";
  out += "<p>Sysop " + htmlText(f.sysopName) + "</p>\n<p>";
  if (isGlobalDateTime(f.localTime))
    out += "Run of <time datetime=\"" + htmlText(f.localTime) + "\">" + whenText(f.localTime) +
           "</time>";
  else
    out += "Run of " + htmlText(f.localTime);
  out += "</p>\n</header>\n<main>\n";
}

// --- The table ------------------------------------------------------------

struct ColumnTotals {
  __int128 previousFiles = 0, previousBytes = 0, newFiles = 0, newBytes = 0;
};

void appendFigureCell(std::string& out, std::string_view label, const std::string& value) {
  out += "<td class=\"fig\" data-label=\"";
  out += label;
  out += "\">" + value + "</td>";
}

void appendTable(std::string& out, const RunFigures& f) {
  out += "<h2>The file areas</h2>\n<table class=\"areas\">\n";
  out +=
      "<caption>Files and bytes of each area: at the previous run, new since then, and now"
      "</caption>\n";
  out +=
      "<colgroup span=\"2\"></colgroup><colgroup span=\"2\"></colgroup>"
      "<colgroup span=\"2\"></colgroup><colgroup span=\"2\"></colgroup>\n";
  out +=
      "<thead>\n<tr><th scope=\"col\" rowspan=\"2\" class=\"left\">Dir</th>"
      "<th scope=\"col\" rowspan=\"2\" class=\"left\">File area</th>"
      "<th scope=\"colgroup\" colspan=\"2\" class=\"group\">Previous</th>"
      "<th scope=\"colgroup\" colspan=\"2\" class=\"group\">New</th>"
      "<th scope=\"colgroup\" colspan=\"2\" class=\"group\">Totals</th></tr>\n<tr>";
  for (int i = 0; i < 3; ++i) out += "<th scope=\"col\">Files</th><th scope=\"col\">Bytes</th>";
  out += "</tr>\n</thead>\n<tbody>\n";
  ColumnTotals sums;
  for (const AreaFigures& a : f.areas) {
    out += "<tr><td class=\"dir\">" + std::to_string(a.number) + "</td><th scope=\"row\" " +
           "class=\"area\">" + htmlText(a.listName);
    if (a.description) out += "<span class=\"desc\">" + htmlText(*a.description) + "</span>";
    out += "</th>";
    appendFigureCell(out, "Previous files", groupedNumber(a.previousFiles));
    appendFigureCell(out, "Previous bytes", groupedNumber(a.previousBytes));
    appendFigureCell(out, "New files", groupedNumber(a.newFiles));
    appendFigureCell(out, "New bytes", groupedNumber(a.newBytes));
    appendFigureCell(out, "Total files", groupedNumber(a.files));
    appendFigureCell(out, "Total bytes", groupedNumber(a.bytes));
    out += "</tr>\n";
    sums.previousFiles += a.previousFiles;
    sums.previousBytes += a.previousBytes;
    sums.newFiles += a.newFiles;
    sums.newBytes += a.newBytes;
  }
  out += "</tbody>\n<tfoot>\n<tr><th scope=\"row\" colspan=\"2\" class=\"area\">System totals</th>";
  appendFigureCell(out, "Previous files", groupedWide(sums.previousFiles));
  appendFigureCell(out, "Previous bytes", groupedWide(sums.previousBytes));
  appendFigureCell(out, "New files", groupedWide(sums.newFiles));
  appendFigureCell(out, "New bytes", groupedWide(sums.newBytes));
  appendFigureCell(out, "Total files", groupedNumber(f.totalFiles));
  appendFigureCell(out, "Total bytes", groupedNumber(f.totalBytes));
  out += "</tr>\n</tfoot>\n</table>\n";
  out += "<p class=\"totals\">System totals: " + plural(f.totalFiles, "file", "files") + ", " +
         totalMegabytesText(f) + " megabytes</p>\n";
}

// --- The bar chart ----------------------------------------------------------

constexpr int kBarRow = 20;                  // px from one area's bar to the next
constexpr int kBarHeight = 14;               // px
constexpr std::size_t kBarLabelLength = 14;  // code points of a name beside its bar

// The hatching that marks new bytes, defined once and used by the bar
// chart and its legend.
constexpr std::string_view kHatch =
    "<defs><pattern id=\"hatch\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" "
    "patternTransform=\"rotate(45)\"><rect class=\"hatch-bg\" width=\"6\" height=\"6\"/>"
    "<line class=\"hatch-line\" x1=\"1.5\" y1=\"0\" x2=\"1.5\" y2=\"6\"/></pattern></defs>";

void appendBarChart(std::string& out, const RunFigures& f) {
  out += "<h2>Bytes in each area</h2>\n";
  if (f.areas.empty()) {
    out += "<p>No file areas are configured.</p>\n";
    return;
  }
  std::int64_t most = 0;
  for (const AreaFigures& a : f.areas) most = std::max(most, a.bytes);
  const int height = static_cast<int>(f.areas.size()) * kBarRow;

  out +=
      "<figure>\n<figcaption id=\"bars-caption\">Each bar is an area's bytes now; its hatched "
      "end, the bytes new since the previous run.</figcaption>\n";
  out +=
      "<ul class=\"legend\"><li><svg width=\"24\" height=\"14\" aria-hidden=\"true\">"
      "<rect class=\"old\" width=\"24\" height=\"14\"/></svg>Bytes there before</li>"
      "<li><svg width=\"24\" height=\"14\" aria-hidden=\"true\">"
      "<rect class=\"new\" x=\"0.5\" y=\"0.5\" width=\"23\" height=\"13\"/></svg>"
      "New since the previous run</li></ul>\n";
  out +=
      "<svg class=\"bars\" role=\"img\" aria-labelledby=\"bars-title bars-desc\" width=\"100%\" "
      "height=\"" +
      std::to_string(height) + "\">\n<title id=\"bars-title\">Bytes in each file area</title>\n";
  out += "<desc id=\"bars-desc\">";
  for (std::size_t i = 0; i < f.areas.size(); ++i) {
    const AreaFigures& a = f.areas[i];
    if (i > 0) out += "; ";
    out += "Area " + std::to_string(a.number) + " " + htmlText(a.listName) + ": " +
           plural(a.bytes, "byte", "bytes") + ", " + groupedNumber(a.newBytes) + " of them new";
  }
  out += ".</desc>\n";
  out += kHatch;
  out += "\n";
  for (std::size_t i = 0; i < f.areas.size(); ++i) {
    const AreaFigures& a = f.areas[i];
    out += "<text x=\"0\" y=\"" + std::to_string(static_cast<int>(i) * kBarRow + 12) + "\">" +
           std::to_string(a.number) + " " + htmlTextCut(a.listName, kBarLabelLength) + "</text>\n";
  }
  // The bars in a viewport of their own, so that their lengths are
  // fractions of its width at any width of the page.
  out += "<svg class=\"bar-area\" x=\"30%\" y=\"0\" width=\"70%\" height=\"" +
         std::to_string(height) + "\">\n";
  for (std::size_t i = 0; i < f.areas.size(); ++i) {
    const AreaFigures& a = f.areas[i];
    const std::int64_t bytes = std::max<std::int64_t>(a.bytes, 0);
    const std::int64_t fresh = std::clamp<std::int64_t>(a.newBytes, 0, bytes);
    const double scale = most > 0 ? 1.0 / static_cast<double>(most) : 0.0;
    const double oldPart = static_cast<double>(bytes - fresh) * scale;
    const double newPart = static_cast<double>(fresh) * scale;
    const std::string y = std::to_string(static_cast<int>(i) * kBarRow + 1);
    out += "<rect class=\"old\" x=\"0\" y=\"" + y + "\" width=\"" + percent(oldPart) +
           "\" height=\"" + std::to_string(kBarHeight) + "\"/>";
    out += "<rect class=\"new\" x=\"" + percent(oldPart) + "\" y=\"" + y + "\" width=\"" +
           percent(newPart) + "\" height=\"" + std::to_string(kBarHeight) + "\"/>\n";
  }
  out += "</svg>\n</svg>\n</figure>\n";
}

// --- The history charts -----------------------------------------------------

// A step for an axis from 0 to about `most` in four steps: 1, 2, 2.5 or 5
// times a power of ten.
double niceStep(double most) {
  if (!(most > 0)) return 1;
  const double raw = most / 4;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-12)) return m * power;
  return 10 * power;
}

// An axis label: grouped, with the decimals the step needs; millions and
// more as "M", to keep the label column narrow.
std::string tickText(double v, double step) {
  if (step >= 1e6) {
    const double m = v / 1e6;
    const double mstep = step / 1e6;
    const int decimals =
        mstep >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(mstep))));
    return fixed(m, decimals) + "M";
  }
  if (step >= 1) return groupedNumber(static_cast<std::int64_t>(std::llround(v)));
  const int decimals = std::min(4, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  const double whole = std::floor(v);
  std::string frac = fixed(v - whole, decimals);  // "0.25"
  return groupedNumber(static_cast<std::int64_t>(whole)) + frac.substr(1);
}

struct Series {
  std::string name;  // "Files", "Megabytes"
  std::string id;    // "files", "megabytes"
  std::vector<double> values;
  std::vector<std::string> labels;  // each value as the text shows it
};

constexpr int kPlotTop = 10;
constexpr int kPlotHeight = 170;
constexpr int kChartHeight = 212;
constexpr double kPlotLeft = 0.18;  // of the chart's width: the values' labels
constexpr double kPlotWidth = 0.79;

void appendHistoryChart(std::string& out, std::span<const HistoryPoint> runs,
                        const std::vector<double>& xs, const Series& s) {
  double most = 0;
  std::size_t low = 0, high = 0;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    most = std::max(most, s.values[i]);
    if (s.values[i] < s.values[low]) low = i;
    if (s.values[i] > s.values[high]) high = i;
  }
  const double step = niceStep(most);
  const double top = step * 4;
  const std::string titleId = s.id + "-title", descId = s.id + "-desc";

  out += "<figure>\n<svg class=\"trend-chart\" role=\"img\" aria-labelledby=\"" + titleId + " " +
         descId + "\" width=\"100%\" height=\"" + std::to_string(kChartHeight) + "\">\n";
  out += "<title id=\"" + titleId + "\">" + s.name + " on the system at each run</title>\n";
  out += "<desc id=\"" + descId + "\">" +
         plural(static_cast<std::int64_t>(runs.size()), "run", "runs") + " from " +
         dateOf(runs.front().localTime) + " to " + dateOf(runs.back().localTime) + ". First " +
         s.labels.front() + ", last " + s.labels.back() + "; lowest " + s.labels[low] + " on " +
         dateOf(runs[low].localTime) + ", highest " + s.labels[high] + " on " +
         dateOf(runs[high].localTime) + ".</desc>\n";
  // Grid lines and their values.
  for (int k = 0; k <= 4; ++k) {
    const double y = kPlotTop + kPlotHeight * (1 - k / 4.0);
    const std::string ys = fixed(y, 1);
    out += "<line class=\"" + std::string(k == 0 ? "axis" : "grid") + "\" x1=\"" +
           percent(kPlotLeft) + "\" x2=\"" + percent(kPlotLeft + kPlotWidth) + "\" y1=\"" + ys +
           "\" y2=\"" + ys + "\"/>";
    out += "<text x=\"" + percent(kPlotLeft - 0.015) + "\" y=\"" + fixed(y + 4, 1) +
           "\" text-anchor=\"end\">" + tickText(step * k, step) + "</text>\n";
  }
  // The dates under the axis: the runs nearest to five even marks, the
  // second and fourth left out on a narrow screen.
  std::vector<std::size_t> marked;
  const int marks = runs.size() == 1 ? 1 : 5;
  for (int k = 0; k < marks; ++k) {
    const double target = marks == 1 ? xs.front() : k / 4.0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
      if (std::abs(xs[i] - target) < std::abs(xs[best] - target)) best = i;
    if (std::find(marked.begin(), marked.end(), best) != marked.end()) continue;
    marked.push_back(best);
    const std::string anchor = marks == 1 ? "middle" : k == 0 ? "start" : k == 4 ? "end" : "middle";
    const bool minor = k == 1 || k == 3;
    const std::string x = percent(kPlotLeft + kPlotWidth * xs[best]);
    out += "<line class=\"axis" + std::string(minor ? " minor" : "") + "\" x1=\"" + x + "\" x2=\"" +
           x + "\" y1=\"" + std::to_string(kPlotTop + kPlotHeight) + "\" y2=\"" +
           std::to_string(kPlotTop + kPlotHeight + 5) + "\"/>";
    out += "<text class=\"date" + std::string(minor ? " minor" : "") + "\" x=\"" + x + "\" y=\"" +
           std::to_string(kChartHeight - 4) + "\" text-anchor=\"" + anchor + "\">" +
           dateOf(runs[best].localTime) + "</text>\n";
  }
  // The line, in a viewport of its own that stretches to the plot's size;
  // its stroke keeps its width however the viewport is stretched.
  out += "<svg x=\"" + percent(kPlotLeft) + "\" y=\"" + std::to_string(kPlotTop) + "\" width=\"" +
         percent(kPlotWidth) + "\" height=\"" + std::to_string(kPlotHeight) +
         "\" viewBox=\"0 0 1000 1000\" preserveAspectRatio=\"none\" overflow=\"visible\">"
         "<polyline class=\"trend\" vector-effect=\"non-scaling-stroke\" points=\"";
  const auto point = [&](double x, double v) {
    appendTenths(out, x * 1000);
    out += ',';
    appendTenths(out, 1000 - (top > 0 ? v / top : 0) * 1000);
    out += ' ';
  };
  if (runs.size() == 1) {
    point(0, s.values.front());
    point(1, s.values.front());
  } else {
    for (std::size_t i = 0; i < xs.size(); ++i) point(xs[i], s.values[i]);
  }
  out.pop_back();
  out += "\"/></svg>\n</svg>\n</figure>\n";
}

void appendHistory(std::string& out, const RunFigures& f) {
  if (f.history.empty()) return;
  const std::span<const HistoryPoint> runs =
      std::span(f.history).last(std::min(f.history.size(), kMaxHistoryRuns));

  // Where each run lies along the axis: by its time when every run has
  // one and they span more than an instant, else evenly by their order.
  std::vector<double> xs(runs.size(), 0.5);
  const bool timed = std::all_of(runs.begin(), runs.end(), [](const HistoryPoint& p) {
    return isGlobalDateTime(p.localTime);
  });
  if (runs.size() > 1) {
    std::int64_t first = 0, last = 0;
    if (timed) {
      first = epochSeconds(runs.front().localTime);
      last = epochSeconds(runs.back().localTime);
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
      xs[i] = timed && last > first
                  ? std::clamp(static_cast<double>(epochSeconds(runs[i].localTime) - first) /
                                   static_cast<double>(last - first),
                               0.0, 1.0)
                  : static_cast<double>(i) / static_cast<double>(runs.size() - 1);
  }

  Series files{"Files", "files", {}, {}};
  Series megabytes{"Megabytes", "megabytes", {}, {}};
  for (const HistoryPoint& p : runs) {
    files.values.push_back(static_cast<double>(p.files));
    files.labels.push_back(plural(p.files, "file", "files"));
    megabytes.values.push_back(static_cast<double>(p.bytes) / kBytesPerMegabyte);
    megabytes.labels.push_back(megabytesText(p.bytes) + " megabytes");
  }

  out += "<h2>The system over time</h2>\n<p>The last " +
         plural(static_cast<std::int64_t>(runs.size()), "run", "runs") +
         ", from <span class=\"day\">" + dateOf(runs.front().localTime) +
         "</span> to <span class=\"day\">" + dateOf(runs.back().localTime) + "</span>.</p>\n";
  out += "<h3>Files</h3>\n";
  appendHistoryChart(out, runs, xs, files);
  out += "<h3>Megabytes</h3>\n";
  appendHistoryChart(out, runs, xs, megabytes);
  out +=
      "<details>\n<summary>The figures of each run</summary>\n<table class=\"runs\">\n"
      "<caption>The system's files and megabytes at each run</caption>\n"
      "<thead><tr><th scope=\"col\" class=\"left\">Run</th><th scope=\"col\">Files</th>"
      "<th scope=\"col\">Megabytes</th></tr></thead>\n<tbody>\n";
  for (const HistoryPoint& p : runs) {
    out += "<tr><td>";
    out += whenText(p.localTime);
    out += "</td><td>";
    out += groupedNumber(p.files);
    out += "</td><td>";
    out += megabytesText(p.bytes);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</details>\n";
}

}  // namespace

std::string htmlText(std::string_view text) { return htmlTextCut(text, std::string_view::npos); }

std::string groupedNumber(std::int64_t n) { return groupedWide(n); }

std::string webPage(const RunFigures& figures) {
  std::string out;
  out.reserve(8192 + figures.areas.size() * 1500 + figures.history.size() * 160);
  appendHead(out, figures);
  appendTable(out, figures);
  appendBarChart(out, figures);
  appendHistory(out, figures);
  out += "</main>\n<footer><p>Counted by TALLIDEX.</p></footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace tallidex
