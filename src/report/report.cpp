// SPDX-License-Identifier: MIT
#include "report/report.h"

#include <string>

#include "report/report_parts.h"
#include "textio/number_reader.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

// Lays out the table of files and bytes as fixed columns and sends it to two print targets at
// once. A line is built from print statements: one that finishes with end() leaves the line open
// for the next, and one whose last item carries kLineEnd closes it. Only the bulletin is told
// which part begins, and that call has to come before the part's text.
constexpr int kRuleWidth = 76;
constexpr char kDoubleHorizontal = '\xCD';
// Room for eight digits and two commas. A ninth digit overflows: 123456789 prints as %123,456,789,
// two characters wider than the mask.
constexpr std::string_view kBytesMask = "##,###,###";
constexpr std::string_view kMegabytesMask = "####.####";
constexpr double kBytesPerMegabyte = 1048576.0;

constexpr std::string_view kHeading1 =
    "                      Previous              New                 Totals";
// Files starts at column 18, one past the tab at 17, because a count prints a blank before its
// digits. Bytes ends at column 34, where the ten-character mask from column 25 ends.
constexpr std::string_view kHeading2 =
    "Dir  FileArea    Files       Bytes    Files      Bytes     Files       Bytes";
constexpr std::string_view kHeading3 =
    "===  ========    =================    =================    =================";
constexpr std::string_view kTotalsLead = "                SYSTEM TOTALS: ";
constexpr std::string_view kTotalsFiles = " Files - ";
constexpr std::string_view kTotalsMegs = " Megs";

void line(PrintTarget& target, std::string_view text) {
  PrintStatement(target).item(text, Separator::kLineEnd);
}

void bothLines(PrintTarget& screen, PrintTarget& bulletin, std::string_view text) {
  line(screen, text);
  line(bulletin, text);
}

// n blanks, the title, n blanks, with n the even-rounded half of what the
// title leaves of the rule.
std::string centred(std::string_view title) {
  // The size becomes a double before the subtraction, as an unsigned difference would wrap for a
  // title longer than the rule. A 21-character title gives 27.5, rounded to 28, and so a line of
  // 77. At 81 characters n is -2, and the call fails with error 5.
  const int n = roundToInt16((kRuleWidth - static_cast<double>(title.size())) / 2.0);
  const std::string margin = blanks(n);
  return margin + std::string(title) + margin;
}

}  // namespace

void writeReportHeader(PrintTarget& screen, PrintTarget& bulletin, std::string_view bbsName,
                       std::string_view sysopName, const LocalTime& now) {
  const std::string rule(kRuleWidth, kDoubleHorizontal);
  beginPart(bulletin, ReportPart::kTitle);
  line(bulletin, "");
  beginPart(bulletin, ReportPart::kRule);
  bothLines(screen, bulletin, rule);
  beginPart(bulletin, ReportPart::kTitle);
  bothLines(screen, bulletin, centred(joinTexts("File area Totals for ", bbsName)));
  bothLines(screen, bulletin, centred(joinTexts("Sysop ", sysopName)));
  const std::string date = dateText(now);
  const std::string time = timeText(now);
  bothLines(screen, bulletin, centred("Date: " + date + "    Time: " + time));
  beginPart(bulletin, ReportPart::kRule);
  bothLines(screen, bulletin, rule);
  beginPart(bulletin, ReportPart::kHeadings);
  line(screen, "");
  line(bulletin, " ");
  bothLines(screen, bulletin, kHeading1);
  bothLines(screen, bulletin, kHeading2);
  bothLines(screen, bulletin, kHeading3);
}

void writeReportRow(PrintTarget& screen, PrintTarget& bulletin, int slot, std::string_view areaName,
                    const AreaCounts& area) {
  // The bulletin gets one statement per column.
  beginPart(bulletin, ReportPart::kRow);
  PrintStatement(bulletin).item(std::int64_t{slot}).end();
  PrintStatement(bulletin).tab(6).item(areaName).end();
  PrintStatement(bulletin).tab(17).item(area.prevFiles).end();
  // An overflowing figure of 12 characters fills columns 25 to 36, so the tab to 38 still finds
  // its place.
  PrintStatement(bulletin).tab(25).mask(kBytesMask).item(area.prevBytes).end();
  PrintStatement(bulletin).tab(38).item(area.newFiles).end();
  PrintStatement(bulletin).tab(46).mask(kBytesMask).item(area.newBytes).end();
  PrintStatement(bulletin).tab(59).item(area.files).end();
  PrintStatement(bulletin).tab(67).mask(kBytesMask).item(area.bytes, Separator::kLineEnd);

  // The screen gets the same line in three statements.
  PrintStatement(screen)
      .item(std::int64_t{slot})
      .tab(6)
      .item(areaName)
      .tab(17)
      .item(area.prevFiles)
      .tab(25)
      .mask(kBytesMask)
      .item(area.prevBytes)
      .end();
  PrintStatement(screen)
      .tab(38)
      .item(area.newFiles)
      .tab(46)
      .mask(kBytesMask)
      .item(area.newBytes)
      .end();
  PrintStatement(screen)
      .tab(59)
      .item(area.files)
      .tab(67)
      .mask(kBytesMask)
      .item(area.bytes, Separator::kLineEnd);
}

namespace {

// Divides in double, then narrows to float, which sets the digits that print: 2147483647 bytes are
// just under 2048 megabytes and become exactly 2048.
float megabytesOf(std::int64_t totalBytes) {
  return static_cast<float>(static_cast<double>(totalBytes) / kBytesPerMegabyte);
}

}  // namespace

std::string totalMegabytesText(std::int64_t totalBytes) {
  const std::string field = maskField(kMegabytesMask, megabytesOf(totalBytes));
  const std::size_t first = field.find_first_not_of(' ');
  // A field of blanks alone has no first character, and substr would throw on npos.
  return first == std::string::npos ? std::string() : field.substr(first);
}

void writeReportTotals(PrintTarget& screen, PrintTarget& bulletin, std::int64_t totalFiles,
                       std::int64_t totalBytes) {
  const float megabytes = megabytesOf(totalBytes);
  beginPart(bulletin, ReportPart::kTotals);
  line(screen, "");
  line(bulletin, " ");
  // The statement leaves the line open on both targets; only the bulletin's is closed after the
  // loop, followed by an empty line.
  for (PrintTarget* target : {&screen, &bulletin}) {
    PrintStatement(*target)
        .item(kTotalsLead)
        .item(totalFiles)
        .item(kTotalsFiles)
        .mask(kMegabytesMask)
        .item(megabytes)
        .item(kTotalsMegs)
        .end();
  }
  PrintStatement(bulletin).item("", Separator::kLineEnd);
  line(bulletin, "");
}

}  // namespace tallidex
