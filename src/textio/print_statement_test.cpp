// SPDX-License-Identifier: MIT
#include "textio/print_statement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "textio/error_of.h"
#include "textio/memory_host_files.h"
#include "textio/text_channels.h"

namespace tallidex {
namespace {

// Checks print statements and mask fields by the exact bytes they yield. PrintStatement turns
// items, tabs, zones and masks into writes on a PrintTarget, so two fakes stand in as targets: one
// keeps the bytes of a file, the other keeps screen lines with a log of the write calls. Both keep
// a print position that the statement reads back to place the next zone or tab, and so a fake that
// counted wrongly would shift the expected blanks. The mask tests call maskField directly, and the
// last tests print through a real ChannelPrintTarget into a folder held in memory.
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kCarriageReturn = '\r';

// `n` must not be negative: the cast to an unsigned size would turn -1 into an enormous length.
std::string blanksOf(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A file as a print target: the bytes, and the print position by the file
// rule (a CR resets it, every byte of code 32 or more counts, 8 bits).
class FakeFile final : public PrintTarget {
 public:
  int printPosition() const override { return position_; }
  // Tab columns wrap at 255 but the position counter wraps at 256, so the two moduli must stay
  // apart: tab 256 aims at 255 mod 255 = 0, although 255 is a position the counter can hold.
  int tabWidth() const override { return 255; }
  bool hasLineWidth() const override { return false; }
  void writeItem(std::string_view text) override { write(text); }
  void writeChars(std::string_view text) override { write(text); }
  void writeQuoted(std::string_view text) override {
    write("\"");
    write(text);
    write("\"");
  }
  void endLine() override { write(kLineEnd); }

  std::string bytes;

 private:
  void write(std::string_view text) {
    for (char c : text) {
      if (c == kCarriageReturn) position_ = 0;
      // The cast matters where plain char is signed: bytes from 128 up would be negative and would
      // not count. LF is below 32, so after CR LF the position is still the 0 that the CR set.
      if (static_cast<unsigned char>(c) >= 32) position_ = (position_ + 1) & 0xFF;
    }
    bytes.append(text);
  }
  int position_ = 0;
};

// An 80-column screen as a print target. Lines are kept as texts; column 80
// written leaves the cursor pending, and the next character starts a new
// line. Every call is logged, so a test sees which way a piece went.
class FakeScreen final : public PrintTarget {
 public:
  static constexpr int kWidth = 80;

  int printPosition() const override { return position_; }
  int tabWidth() const override { return kWidth; }
  bool hasLineWidth() const override { return true; }
  void writeItem(std::string_view text) override {
    // Logged before any wrapping, so one write gives one entry however many lines it covers.
    calls.push_back("item:" + std::string(text));
    // The fit rule: an item that does not fit the rest of the line starts the next.
    if (position_ > 0 && position_ + static_cast<int>(text.size()) > kWidth) newLine();
    for (char c : text) putChar(c);
  }
  void writeChars(std::string_view text) override {
    calls.push_back("chars:" + std::string(text));
    for (char c : text) putChar(c);
  }
  void writeQuoted(std::string_view text) override {
    calls.push_back("quoted:" + std::string(text));
    putChar('"');
    for (char c : text) putChar(c);
    putChar('"');
  }
  void endLine() override {
    calls.push_back("end");
    newLine();
  }

  // Starts with one empty line because putChar appends to lines.back(), which needs an element to
  // exist.
  std::vector<std::string> lines{""};
  std::vector<std::string> calls;

 private:
  void putChar(char c) {
    // The wrap waits for the next character: after 80 characters there is still one line and the
    // position reads 80; the 81st opens the second line and leaves the position at 1.
    if (position_ == kWidth) newLine();
    lines.back() += c;
    ++position_;
  }
  void newLine() {
    lines.emplace_back();
    position_ = 0;
  }
  int position_ = 0;
};

TEST(NumberText, SignPositionThenDigits) {
  constexpr struct {
    std::int64_t value;
    std::string_view want;
  } kCases[] = {
      {5, " 5"},
      {-5, "-5"},
      {0, " 0"},
      {123456789, " 123456789"},
      {-32768, "-32768"},
      {-2147483648LL, "-2147483648"},
      {2999999997, " 2999999997"},
      {std::numeric_limits<std::int64_t>::max(), " 9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(numberText(c.value), c.want);
    FakeFile file;
    // numberText gives the sign position and digits only; the blank after a number comes from the
    // statement, so 5 is " 5" as text and " 5 " in the file.
    PrintStatement(file).item(c.value).end();
    EXPECT_EQ(file.bytes, std::string(c.want) + " ");
  }
}

TEST(PrintStatement, ANumberEndingTheStatementEndsTheLine) {
  FakeFile file;
  // No end() follows: the kLineEnd separator itself writes the line end, after the number's
  // trailing blank.
  PrintStatement(file).item(std::int64_t{41}, Separator::kLineEnd);
  EXPECT_EQ(file.bytes, " 41 \r\n");
  EXPECT_EQ(file.printPosition(), 0);
}

TEST(PrintStatement, HistoryLinesPutTheSecondNumberInTheSecondZone) {
  const struct {
    std::int64_t files, bytes;
    std::string want;
  } kCases[] = {
      {17, 1234567, " 17 " + blanksOf(10) + " 1234567 \r\n"},
      {0, 0, " 0 " + blanksOf(11) + " 0 \r\n"},
      {-32768, 2147483647, "-32768 " + blanksOf(7) + " 2147483647 \r\n"},
      {3000000, 5000000000, " 3000000 " + blanksOf(5) + " 5000000000 \r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    FakeFile file;
    // The second number starts at position 14 whatever the width of the first: " 17 " takes 4
    // columns and needs 10 blanks, "-32768 " takes 7 and needs 7.
    PrintStatement(file).item(c.files, Separator::kZone).item(c.bytes, Separator::kLineEnd);
    EXPECT_EQ(file.bytes, c.want);
  }
  EXPECT_EQ(kCases[0].want.size(), 23u + kLineEnd.size());
}

TEST(PrintStatement, ZonesAreFourteenColumnsWide) {
  constexpr struct {
    int itemLength;
    int wantBlanks;
  } kCases[] = {{0, 14}, {1, 13}, {13, 1}, {14, 14}, {28, 14}, {29, 13}, {250, 2}};
  // A zone separator moves on even from a zone start: length 14 gets another 14 blanks, to 28, not
  // none. Length 250 gets 2, since the next multiple of 14 is 252.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.itemLength);
    FakeFile file;
    PrintStatement(file).item(std::string(static_cast<std::size_t>(c.itemLength), 'x'),
                              Separator::kZone);
    EXPECT_EQ(file.bytes.size(), static_cast<std::size_t>(c.itemLength + c.wantBlanks));
    EXPECT_EQ(file.bytes.find_first_not_of('x'), static_cast<std::size_t>(c.itemLength));
  }
}

TEST(PrintStatement, AZoneThatWouldPassTheScreenLineEndsIt) {
  // The next zone starts at position 56 and ends at 70: it fits.
  FakeScreen fits;
  PrintStatement(fits).item(std::string(50, 'x'), Separator::kZone);
  EXPECT_EQ(fits.lines.back(), std::string(50, 'x') + blanksOf(6));
  // The blanks go out through writeChars, not writeItem, so the fit rule for items has no say in
  // them.
  EXPECT_EQ(fits.calls.back(), "chars:" + blanksOf(6));

  // From position 60 the next zone would run to 84: the line ends instead.
  FakeScreen passes;
  PrintStatement(passes).item(std::string(60, 'x'), Separator::kZone);
  ASSERT_EQ(passes.lines.size(), 2u);
  EXPECT_EQ(passes.lines[0], std::string(60, 'x'));
  EXPECT_EQ(passes.lines[1], "");
  EXPECT_EQ(passes.calls.back(), "end");

  // A file has no line width.
  FakeFile file;
  PrintStatement(file).item(std::string(60, 'x'), Separator::kZone);
  EXPECT_EQ(file.bytes, std::string(60, 'x') + blanksOf(10));
}

TEST(PrintStatement, TabsNeverMoveLeft) {
  constexpr struct {
    std::string_view before;
    int column;
    bool lineEnds;
    int blanks;
  } kCases[] = {
      {" 1 ", 6, false, 2},                         // a row number 1, then its name column
      {" 10 ", 6, false, 1},                        // row number 10: one blank
      {"     ", 6, false, 0},                       // already there: nothing
      {"", 1, false, 0},      {"", 0, false, 0},    // below 1 is column 1
      {"", -7, false, 0},     {"abc", 1, true, 0},  // column 1 once passed: the next line
      {"abc", 0, true, 0},    {"abc", 3, true, 2}, {"", 256, false, 0},  // 255 wraps to 0 on a file
      {"", 300, false, 44},                                              // 299 mod 255
  };
  // Tab n aims at position n - 1, taken modulo the tab width, and columns below 1 count as 1. A
  // target left of the position ends the line first: after "abc" the position is 3, so tab 3,
  // aiming at 2, gives CR LF and 2 blanks.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.before) + "|" + std::to_string(c.column));
    FakeFile file;
    PrintStatement statement(file);
    if (!c.before.empty()) statement.item(c.before);
    statement.tab(c.column).end();
    EXPECT_EQ(file.bytes, std::string(c.before) + (c.lineEnds ? std::string(kLineEnd) : "") +
                              blanksOf(c.blanks));
  }

  // A name of 15 characters written from column 6 leaves the position at 20;
  // a tab to column 17 continues there on the next line.
  FakeFile file;
  PrintStatement(file).item(" 1 ").tab(6).item("ABCDEFGHIJKLMNO").tab(17).item("X").end();
  EXPECT_EQ(file.bytes, " 1   ABCDEFGHIJKLMNO\r\n" + blanksOf(16) + "X");
}

TEST(PrintStatement, TabsOnTheScreenWrapAtEightyColumns) {
  FakeScreen screen;
  PrintStatement(screen).tab(85).item("X").end();  // 84 mod 80 = 4
  EXPECT_EQ(screen.lines.back(), "    X");
  EXPECT_EQ(screen.calls.front(), "chars:    ");

  // In the pending state after column 80 the position is 80.
  FakeScreen full;
  PrintStatement(full).item(std::string(80, 'x')).tab(3).item("Y").end();
  // Two lines, not three: the line end that the tab causes uses up the pending wrap, so no empty
  // line comes between them.
  ASSERT_EQ(full.lines.size(), 2u);
  EXPECT_EQ(full.lines[1], "  Y");
}

TEST(PrintStatement, ItemsOnTheScreenMeetTheFitRuleAndMaskFieldsDoNot) {
  FakeScreen screen;
  // The number with its sign position and trailing blank is 8 characters, and 75 + 8 passes 80, so
  // it moves whole to the second line.
  PrintStatement(screen).item(std::string(75, 'x')).item(std::int64_t{123456}).end();
  ASSERT_EQ(screen.lines.size(), 2u);
  EXPECT_EQ(screen.lines[1], " 123456 ");
  EXPECT_EQ(screen.calls[1], "item: 123456 ");

  FakeScreen masked;
  // The field is 10 wide with 5 columns left. It goes out as characters, so it splits: its 5
  // leading blanks fill the first line and "1,234" opens the second. As an item it would have
  // moved whole.
  PrintStatement(masked).item(std::string(75, 'x')).mask("##,###,###").item(std::int64_t{1234});
  ASSERT_EQ(masked.lines.size(), 2u);
  EXPECT_EQ(masked.lines[0], std::string(75, 'x') + blanksOf(5));
  EXPECT_EQ(masked.lines[1], "1,234");
  EXPECT_EQ(masked.calls[1], "chars:     1,234");
}

TEST(PrintStatement, TheQuotingStyle) {
  constexpr struct {
    std::string_view text;
    std::string_view want;
  } kCases[] = {
      {"My BBS", "\"My BBS\"\r\n"},
      {"", "\"\"\r\n"},
      {"say \"hi\", ok", "\"say \"hi\", ok\"\r\n"},  // nothing escaped
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    FakeFile file;
    PrintStatement(file).quoting().item(c.text, Separator::kLineEnd);
    EXPECT_EQ(file.bytes, c.want);
  }

  FakeFile file;
  // In the quoting style a comma takes the place of both the default separator and the zone, and
  // numbers lose their sign position and trailing blank: 5 gives "5," and not " 5 ".
  PrintStatement(file)
      .quoting()
      .item(std::int64_t{5})
      .item(std::int64_t{-5}, Separator::kZone)
      .item("A", Separator::kLineEnd);
  EXPECT_EQ(file.bytes, "5,-5,\"A\"\r\n");
}

TEST(PrintStatement, TheEndDropsQuotingAndMaskButKeepsThePosition) {
  FakeFile file;
  // One statement object is used twice on purpose, to show what end() clears. The position lives
  // in the target and so goes on: 4 after "  7,", then 1 for "A" and 3 for " 7 " make 8.
  PrintStatement statement(file);
  statement.quoting().mask("###").item(std::int64_t{7}).end();
  EXPECT_EQ(file.bytes, "  7,");
  statement.item("A").item(std::int64_t{7}).end();
  EXPECT_EQ(file.bytes, "  7,A 7 ");
  EXPECT_EQ(file.printPosition(), 8);

  // The line end ends the statement the same way.
  FakeFile other;
  PrintStatement line(other);
  line.mask("###").item(std::int64_t{7}, Separator::kLineEnd);
  line.item(std::int64_t{7}).end();
  EXPECT_EQ(other.bytes, "  7\r\n 7 ");
}

TEST(PrintStatement, AMaskServesEveryNumberOfItsStatement) {
  FakeFile file;
  // Masked numbers get no trailing blank, so two fields of 10 make exactly 20 characters.
  PrintStatement(file).mask("##,###,###").item(std::int64_t{1}).item(std::int64_t{-22}).end();
  EXPECT_EQ(file.bytes, blanksOf(9) + "1" + blanksOf(7) + "-22");
}

struct IntegerMaskCase {
  std::int64_t value;
  std::string_view want;
};

// The mask is 10 characters wide, and commas and a minus sign use up that width. -9,999,999 fills
// it exactly; -10,000,000 needs 11, so the number is written in full behind a "%" and no digit is
// lost.
constexpr IntegerMaskCase kGroupedCases[] = {
    {0, "         0"},
    {999, "       999"},
    {1234, "     1,234"},
    {1234567, " 1,234,567"},
    {12345678, "12,345,678"},
    {99999999, "99,999,999"},
    {100000000, "%100,000,000"},
    {123456789, "%123,456,789"},
    {2147483647, "%2,147,483,647"},
    {-5, "        -5"},
    {-1234, "    -1,234"},
    {-9999999, "-9,999,999"},
    {-10000000, "%-10,000,000"},
    {2999999997, "%2,999,999,997"},
    {std::numeric_limits<std::int64_t>::max(), "%9,223,372,036,854,775,807"},
    {std::numeric_limits<std::int64_t>::min(), "%-9,223,372,036,854,775,808"},
};

TEST(MaskField, GroupedWholeNumbers) {
  for (const IntegerMaskCase& c : kGroupedCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(maskField("##,###,###", c.value), c.want);
  }
}

// The value is held as float so that the expected digits are those of the single-precision number:
// 12345.6f is really 12345.599609375, which gives 12345.5996.
struct FloatMaskCase {
  float value;
  std::string_view want;
};

// Rounding may change the width, so the fit is judged on the rounded digits. The quotient
// 2147483647 / 1048576 is just under 2048 and already becomes 2048 when narrowed to float. A
// negative value that rounds to zero keeps its minus, while negative zero has none.
constexpr FloatMaskCase kDecimalCases[] = {
    {0.0f, "   0.0000"},
    {0.5f, "   0.5000"},
    {1.5f, "   1.5000"},
    {0.03125f, "   0.0313"},  // half away from zero, not to even
    {0.09375f, "   0.0938"},
    {52428.0f / 1048576.0f, "   0.0500"},
    {1.0f, "   1.0000"},
    {static_cast<float>(123456789.0 / 1048576.0), " 117.7376"},
    {static_cast<float>(2147483647.0 / 1048576.0), "2048.0000"},
    {12345.6f, "%12345.5996"},
    {-1.5f, "  -1.5000"},
    {99.99999237060546875f, " 100.0000"},  // the carry runs leftward
    {-0.0f, "   0.0000"},
    {-0.00001f, "  -0.0000"},
    {static_cast<float>(5000000000.0 / 1048576.0), "4768.3716"},
};

TEST(MaskField, SinglePrecisionWithDecimals) {
  for (const FloatMaskCase& c : kDecimalCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(maskField("####.####", c.value), c.want);
  }
}

TEST(MaskField, OtherShapesOfMask) {
  EXPECT_EQ(maskField("###", std::int64_t{5}), "  5");
  EXPECT_EQ(maskField("#,###", std::int64_t{1234}), "1,234");
  // Whole numbers also take masks with decimals and get zeros after the point.
  EXPECT_EQ(maskField("####.####", std::int64_t{12}), "  12.0000");
  EXPECT_EQ(maskField("####.####", std::int64_t{-12345}), "%-12345.0000");
  // The carry makes 100.0000, 8 characters for a mask of 7, hence the "%".
  EXPECT_EQ(maskField("##.####", 99.99999237060546875f), "%100.0000");
  EXPECT_EQ(maskField("#", 0.5f), "1");
  EXPECT_EQ(maskField("#", 9.5f), "%10");
  EXPECT_EQ(maskField("#", 0.4f), "0");
  // 0.25 is exact in binary, so this is a true tie: half away from zero gives 0.3 where half to
  // even would give 0.2.
  EXPECT_EQ(maskField("#.#", 0.25f), "0.3");
  // One value under three masks shows rounding at the last place shown: 99.969, 99.97, then 100.0,
  // which no longer fits four characters.
  EXPECT_EQ(maskField("##.###", 99.96875f), "99.969");
  EXPECT_EQ(maskField("##.##", 99.96875f), "99.97");
  EXPECT_EQ(maskField("##.#", 99.96875f), "%100.0");
  EXPECT_EQ(maskField("##,###.##", 1234.5f), " 1,234.50");
  EXPECT_EQ(maskField("##,###,###", 1234.5f), "     1,235");
  // With no "#" before the point there is no leading zero, unlike the 0.3 above.
  EXPECT_EQ(maskField(".##", 0.25f), ".25");
}

class ChannelPrintTargetTest : public ::testing::Test {
 protected:
  // Must be declared before channels_, which is built from folder_.host(); members are built in
  // this order and destroyed in reverse.
  MemoryFolder folder_;
  ChannelTable channels_{folder_.host()};
};

TEST_F(ChannelPrintTargetTest, WritesTheHistoryLinesOfAFile) {
  channels_.openForWriting("OLDCOUNT.DAT", 4);
  {
    // The inner block ends the target's life before its channel is closed below.
    ChannelPrintTarget target(channels_, 4);
    PrintStatement(target)
        .item(std::int64_t{17}, Separator::kZone)
        .item(std::int64_t{1234567}, Separator::kLineEnd);
    PrintStatement(target)
        .item(std::int64_t{0}, Separator::kZone)
        .item(std::int64_t{0}, Separator::kLineEnd);
    PrintStatement(target).quoting().item("My BBS", Separator::kLineEnd);
    PrintStatement(target)
        .item(" 1 ")
        .tab(6)
        .item("AREA")
        .mask("##,###,###")
        .item(std::int64_t{1234});
    // A new statement on the same target: the mask is gone, but the position carries on. 3 + 2 + 4
    // + 10 columns make 19, and tab 22 aims at 21, hence 2 blanks.
    PrintStatement(target).tab(22).item(std::int64_t{41}, Separator::kLineEnd);
  }
  channels_.closeChannel(4);
  EXPECT_EQ(folder_.read("OLDCOUNT.DAT"), " 17 " + blanksOf(10) + " 1234567 \r\n" + " 0 " +
                                              blanksOf(11) + " 0 \r\n" +
                                              "\"My BBS\"\r\n"
                                              " 1   AREA     1,234" +
                                              blanksOf(2) + " 41 \r\n");
}

TEST_F(ChannelPrintTargetTest, RefusesChannelsNotOpenForWriting) {
  folder_.write("IN.TXT", "x\r\n");
  channels_.openForReading("IN.TXT", 1);
  // The target is only constructed, so the refusal must come from its constructor, before any
  // print. Channel 1 is open for reading and gives 54; channel 2 has nothing open, and 0 and 256
  // are outside the range, which all give 52.
  auto targetError = [&](int channel) {
    return errorOf([&] { ChannelPrintTarget target(channels_, channel); });
  };
  EXPECT_EQ(targetError(1), 54);
  EXPECT_EQ(targetError(2), 52);
  EXPECT_EQ(targetError(0), 52);
  EXPECT_EQ(targetError(256), 52);
}

}  // namespace
}  // namespace tallidex
