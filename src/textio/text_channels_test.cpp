// SPDX-License-Identifier: MIT
#include "textio/text_channels.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "textio/error_of.h"
#include "textio/fault_host_files.h"
#include "textio/line_reader.h"
#include "textio/memory_host_files.h"
#include "textio/run_error.h"
#include "textio/scratch_folder.h"
#include "textio/text_ops.h"

namespace tallidex {
namespace {

using namespace std::string_literals;

// The failure `f` stops with; a failure with number 0 when it returns.
template <typename F>
RunTimeFailure failureOf(F&& f) {
  // Just RunTimeFailure is caught, so an exception of another type still reaches the test
  // framework and fails the test.
  try {
    f();
  } catch (const RunTimeFailure& failure) {
    return failure;
  }
  // Number 0 stands for "nothing was thrown", so a caller that expects 75 also notices when the
  // call returns normally.
  return RunTimeFailure(0, 0);
}

class ChannelsTest : public testing::Test {
 protected:
  // Reads `bytes` as a file line by line; every read delivers at most
  // `readLimit` bytes, so block edges fall anywhere.
  std::vector<std::string> linesOf(const std::string& bytes, std::size_t readLimit = 0) {
    // The file is stored as F.TXT and opened once as f.txt and once as F.TXT, so this helper also
    // relies on lookups that ignore case.
    folder_.write("F.TXT", bytes);
    // The limit stays set on the host until it is set again. A limit of 0 leaves reads uncut, as
    // the cases that pass 0 still expect their data.
    host_.limitReads(readLimit);
    channels_.openForReading("f.txt", 1);
    // Each line is copied into a string of its own before the channel is used again, so the list
    // does not depend on how long a view stays valid.
    std::vector<std::string> lines;
    while (!channels_.atEndOfData(1)) lines.emplace_back(channels_.readLineView(1));
    // Reading past the end must fail with 62 and leave the channel open, since the close below and
    // the second opening on the same number follow.
    EXPECT_EQ(errorOf([&] { channels_.readLine(1); }), 62);
    channels_.closeChannel(1);
    // The bulk reader gives the same lines.
    channels_.openForReading("F.TXT", 1);
    std::vector<std::string> bulk;
    // An empty batch is the only sign of the end here. A file holding just a line end must
    // therefore give a batch with one empty string, not an empty batch, or the loop would stop too
    // early.
    for (auto batch = channels_.readLines(1); !batch.empty(); batch = channels_.readLines(1)) {
      bulk.insert(bulk.end(), batch.begin(), batch.end());
    }
    EXPECT_TRUE(channels_.atEndOfData(1));
    channels_.closeChannel(1);
    // The two readers are compared here, so callers need to check just the one list that is
    // returned.
    EXPECT_EQ(bulk, lines);
    return lines;
  }

  // Reads fields of the kinds given, T text, S 16-bit, L 32-bit; a failure
  // ends the list as "error N", otherwise "end" or "more" tells whether data is left.
  std::vector<std::string> fieldsOf(const std::string& bytes, std::string_view kinds,
                                    std::size_t readLimit) {
    // The kinds are read in order and a failure leaves the loop at once, so fields read before it
    // stay in the list: "a" read as "TT" gives "a", then "error 62".
    folder_.write("F.TXT", bytes);
    host_.limitReads(readLimit);
    channels_.openForReading("F.TXT", 1);
    std::vector<std::string> fields;
    try {
      for (const char kind : kinds) {
        if (kind == 'T') fields.push_back(channels_.readTextField(1));
        if (kind == 'S') fields.push_back(std::to_string(channels_.readInt16Field(1)));
        if (kind == 'L') fields.push_back(std::to_string(channels_.readInt32Field(1)));
      }
      // The end test stands inside the try block because it may have to read from the host, and a
      // failure there must show up in the list as well.
      fields.push_back(channels_.atEndOfData(1) ? "end" : "more");
    } catch (const RunTimeFailure& failure) {
      fields.push_back("error " + std::to_string(failure.number()));
    }
    // The close runs after success and after failure alike. The table-driven tests call this
    // helper many times on channel 1, and a channel left open would make the next opening fail
    // with 55.
    channels_.closeChannel(1);
    return fields;
  }

  // This shows what the folder holds now. Text that a channel still keeps in its buffer does not
  // appear, which the writing tests use to see when a block goes out.
  std::string written(const std::string& name) { return folder_.read(name); }

  // The order of these three members matters. The host is built on the folder and the table on the
  // host, so they must be constructed in this order, and they are destroyed in reverse, the table
  // first.
  MemoryFolder folder_;
  FaultHostFiles host_{folder_.host()};
  ChannelTable channels_{host_};
};

// ---- Reading lines ------------------------------------------------------

struct LineCase {
  // A std::string keeps its length, so data with bytes 0 inside arrives whole when the literal has
  // the s suffix. Without the suffix the text would end at the first byte 0.
  std::string bytes;
  std::vector<std::string> lines;
};

// CR LF counts as one line end only when the two bytes are adjacent in that order. In "a\r\r\nb"
// the first CR ends "a", the CR LF ends an empty line, and "b" ends with the data. In "a\x1a b"
// the space also ends the hex escape, which would otherwise take in the b.
const LineCase kLineCases[] = {
    {"abc\r\ndef\r\n", {"abc", "def"}},
    {"abc", {"abc"}},
    {"", {}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {"a\nb\nc\n", {"a", "b", "c"}},  // a bare LF ends its line too
    {"a\nb\r\nc\rd\n", {"a", "b", "c", "d"}},
    {"a\nb", {"a", "b"}},
    {"\n", {""}},
    {"a\rb", {"a", "b"}},  // a CR alone ends its line
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\r\n\nb", {"a", "", "b"}},
    {"a\n\rb\r\n", {"a", "", "b"}},  // an LF, then a CR: two line ends
    {"a\n\n\rb\rc", {"a", "", "", "b", "c"}},
    {"\n\r\n", {"", ""}},
    {"a\0b\0\r\n"s, {"ab"}},          // byte 0 dropped
    {"a\n\0\rb\r"s, {"a", "", "b"}},  // and a line of only byte 0 is empty
    {"x\0y\r\nab\r\nc\0\r\nd\r\n"s, {"xy", "ab", "c", "d"}},
    {"a\r\0b\r\n"s, {"a", "b"}},
    {" \t,\"x\" \r\n", {" \t,\"x\" "}},  // nothing trimmed or split
    {"a\x1a b\r\n", {"a"}},
    {"\x1a", {}},
    {"a\r\x1a\nb", {"a"}},
};

TEST_F(ChannelsTest, ReadsLinesWhereverTheBlockEdgesFall) {
  for (const LineCase& c : kLineCases) {
    // Small limits part a CR from its LF. With reads of 2, "abc\r\n" arrives as "ab", "c\r", "\n",
    // so the reader must remember across reads that the CR already ended the line, or it would
    // report an extra empty one.
    for (const std::size_t limit : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.bytes) << " reads of " << limit);
      EXPECT_EQ(linesOf(c.bytes, limit), c.lines);
    }
  }
}

TEST_F(ChannelsTest, ByteTwentySixEndsTheDataAndNothingAfterItIsRead) {
  const std::string base = "ab\r\ncd\n\r\r\n\"e\",f\r\n";
  // The loop includes base.size(), so byte 26 is also tried after the last byte. At 3 it falls
  // between CR and LF: the data is then "ab\r", one line, and the LF behind the 26 must not count.
  for (std::size_t at = 0; at <= base.size(); ++at) {
    SCOPED_TRACE(at);
    const std::vector<std::string> want = linesOf(base.substr(0, at));
    // The count is taken after the reference reading above, whose own reads would otherwise be
    // included. For at = 3 the next call must add 2 * (3 + 1) = 8 reads.
    const int readsBefore = host_.calls(HostCall::kRead);
    EXPECT_EQ(linesOf(base.substr(0, at) + "\x1a" + base.substr(at) + "\x1a", 1), want);
    // One byte per read: the read that meets the 26 is the last, in each of
    // the two readings (line by line, in bulk).
    EXPECT_EQ(host_.calls(HostCall::kRead) - readsBefore, 2 * (static_cast<int>(at) + 1));
  }
}

TEST_F(ChannelsTest, ReadsLinesAcrossTheTransferBlockEdge) {
  // The shifts move the line end over the block edge byte by byte. At -1 the CR is the last byte
  // of the first block and its LF the first byte of the second; at 0 the whole pair starts the
  // second block.
  for (int shift = -4; shift <= 4; ++shift) {
    SCOPED_TRACE(shift);
    // Lines of a block's length and more are cut at the line limit.
    const std::string filler(kTransferBlockSize + shift, 'x');
    const std::string cut = filler.substr(0, kMaxLineLength);
    const std::string bytes = filler + "\r\ny\r\nz\n\rw\r\n" + filler + "\r" + filler + "\n";
    EXPECT_EQ(linesOf(bytes), (std::vector<std::string>{cut, "y", "z", "", "w", cut, cut}));
    // Half-block lines put a later line end near the edge instead of the first. With an even block
    // size and shift -1, two halves and the LF between them take one byte less than a block, so
    // the CR LF is split again.
    const std::string half(kTransferBlockSize / 2 + shift, 'x');
    EXPECT_EQ(linesOf(half + "\n" + half + "\r\n" + half + "\r" + half),
              (std::vector<std::string>(4, half.substr(0, kMaxLineLength))));
  }
  // The part beyond the line limit spans several blocks here. It must be skipped up to the line
  // end without turning into further lines, and the second copy has no line end at all, just the
  // end of the data.
  const std::string huge(3 * kTransferBlockSize + 5, 'h');
  const std::string cut = huge.substr(0, kMaxLineLength);
  EXPECT_EQ(linesOf(huge + "\r\n" + huge), (std::vector<std::string>{cut, cut}));
}

TEST_F(ChannelsTest, ALineKeepsItsFirstBytesUpToTheTextLimit) {
  // The limit counts the bytes kept: bytes 0 are dropped before it.
  struct LongLine {
    std::string bytes;
    std::string want;
  };
  // One byte below the limit: adding "b" fills the line exactly, and a "c" after it is the first
  // byte to be cut off.
  const std::string most(kMaxLineLength - 1, 'a');
  // Bytes 0 at the front or in the middle must leave room for the "b". The "A.ZIP" case is 5 +
  // (limit - 1) bytes long, so its last four are cut.
  const LongLine kCases[] = {
      {most + "b", most + "b"},
      {most + "bc", most + "b"},
      {most + "bcd\0e", most + "b"},
      {std::string(5, '\0') + most + "bc", most + "b"},
      {most + std::string(3, '\0') + "bc", most + "b"},
      {"A.ZIP" + most, ("A.ZIP" + most).substr(0, kMaxLineLength)},
  };
  for (const LongLine& c : kCases) {
    for (const std::size_t limit : {0, 7}) {
      SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, reads of " << limit);
      // The short line in the middle shows that the cut-off rest is thrown away and does not run
      // into the next line. The long line comes again at the end to cover a cut without a line
      // end.
      EXPECT_EQ(linesOf(c.bytes + "\r\nnext\n" + c.bytes, limit),
                (std::vector<std::string>{c.want, "next", c.want}));
    }
  }
}

TEST_F(ChannelsTest, EndOfDataOnAnEmptyFileIsImmediate) {
  folder_.write("EMPTY", "");
  channels_.openForReading("EMPTY", 1);
  EXPECT_TRUE(channels_.atEndOfData(1));
  // A failed read must not change the state: after the field reader's 62 the line reader gives 62
  // too, and the end test still answers true.
  EXPECT_EQ(errorOf([&] { channels_.readTextField(1); }), 62);
  EXPECT_EQ(errorOf([&] { channels_.readLine(1); }), 62);
  EXPECT_TRUE(channels_.atEndOfData(1));
}

// ---- Reading fields -----------------------------------------------------

struct FieldCase {
  std::string bytes;
  const char* kinds;
  // The last entry is the outcome, "end", "more" or "error N"; the entries before it are the
  // fields that could be read.
  std::vector<std::string> want;
};

// A closing quote ends a field even without a comma, so "ab"cd gives two fields, while blanks and
// one comma after the quote belong to the separator. A comma followed by nothing but blanks starts
// no empty field; reading on gives 62. For numbers a blank separates too, text without digits
// gives 0, and 40000 exceeds the 16-bit maximum of 32767, hence 6 for S but a value for L.
const FieldCase kFieldCases[] = {
    {" \r\nX\r\n", "TT", {"", "X", "end"}},
    {"\r\nX", "TT", {"", "X", "end"}},
    {"   abc   \r\n", "T", {"abc", "end"}},
    {"\"   abc   \"\r\n", "T", {"   abc   ", "end"}},
    {"a,b\r\n", "TT", {"a", "b", "end"}},
    {"\"a,b\"\r\n", "T", {"a,b", "end"}},
    {"\"ab\"cd\r\n", "TT", {"ab", "cd", "end"}},
    {"x, y ,z", "TTT", {"x", "y", "z", "end"}},
    {"  \t x \t  ,y", "TT", {"x \t", "y", "end"}},  // a trailing tab stays
    {"a\nb\r\n", "T", {"ab", "end"}},               // a LF in a text field is dropped
    {"\n\rab\r\n", "T", {"ab", "end"}},             // and so is a CR after it
    {"a\n\0\rb"s, "TT", {"a", "b", "end"}},         // unless a byte 0 parts them
    {"a\0b\r\n"s, "T", {"ab", "end"}},
    {"\"a\0b\"\r\n"s, "T", {"ab", "end"}},
    {"\"a\r\nb\"\r\n", "T", {"a\r\nb", "end"}},
    {"\"abc", "T", {"abc", "end"}},
    {"\"q\"  ,z", "TT", {"q", "z", "end"}},
    {"\"q\"  \r\nz", "TT", {"q", "z", "end"}},
    {"a\rb", "TT", {"a", "b", "end"}},
    {"\"a\"\rb", "TT", {"a", "b", "end"}},
    {"a", "TT", {"a", "error 62"}},
    {"a,   ", "TT", {"a", "error 62"}},
    {"", "T", {"error 62"}},
    {"a\x1a,b", "TT", {"a", "error 62"}},
    {"a\r\n\x1a", "T", {"a", "end"}},
    {" 17 " + std::string(10, ' ') + " 1234567 \r\n", "SL", {"17", "1234567", "end"}},
    {"5\r\n6", "SS", {"5", "6", "end"}},
    {"12 ,5", "SS", {"12", "5", "end"}},
    {"-7,8\r\n", "SL", {"-7", "8", "end"}},
    {"abc\r\n", "S", {"0", "end"}},
    {"\r\n", "SS", {"0", "error 62"}},
    {"40000\r\n", "S", {"error 6"}},
    {"40000\r\n", "L", {"40000", "end"}},
};

TEST_F(ChannelsTest, SplitsFieldsAsTheFieldReaderDoes) {
  for (const FieldCase& c : kFieldCases) {
    // With reads of one byte the separator is cut at each possible place, for example between a
    // closing quote, the blanks after it and the comma. The fields must not depend on that.
    for (const std::size_t limit : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.bytes) << " as " << c.kinds
                                      << ", reads of " << limit);
      EXPECT_EQ(fieldsOf(c.bytes, c.kinds, limit), c.want);
    }
  }
}

TEST_F(ChannelsTest, AFieldLongerThanATextStopsTheRunWithFourteen) {
  // One byte short of the text limit, so a "b" fills the field exactly and one more byte overflows
  // it.
  const std::string most(kMaxTextLength - 1, 'a');
  struct LongField {
    std::string bytes;
    const char* kinds;
    std::vector<std::string> want;
  };
  // Unlike a long line, a long field is refused and not cut. Quotes around it take no room, so a
  // quoted text of exactly the limit still fits. The row of digits fails with 14 and not 6,
  // because the length is exceeded before the number is converted.
  const LongField kCases[] = {
      {most + "b,c", "TT", {most + "b", "c", "end"}},
      {most + "b\0\r\n", "T", {most + "b", "end"}},  // byte 0 takes no room
      {"\"" + most + "b\"", "T", {most + "b", "end"}},
      {most + "bc,d", "TT", {"error 14"}},
      {most + "b \r\n", "T", {"error 14"}},  // trailing blanks count until cut off
      {"\"" + most + "bc\"", "T", {"error 14"}},
      {"\"" + most + "bc", "T", {"error 14"}},
      {std::string(kMaxTextLength, '1') + "2", "L", {"error 14"}},
  };
  for (const LongField& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes as " << c.kinds);
    std::vector<std::string> got = fieldsOf(c.bytes, c.kinds, 0);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(ChannelsTest, ReadsSixtyFourBitFieldsWhole) {
  // 3000000000 is above the signed 32-bit maximum of 2147483647, so it survives only if no step on
  // the way narrows the value. The run of blanks between the numbers must count as one separator.
  folder_.write("H.DAT", " 40000 " + std::string(7, ' ') + " 3000000000 \r\n");
  channels_.openForReading("H.DAT", 2);
  EXPECT_EQ(channels_.readInt64Field(2), 40000);
  EXPECT_EQ(channels_.readInt64Field(2), 3000000000);
  EXPECT_TRUE(channels_.atEndOfData(2));
}

// ---- Channels -----------------------------------------------------------

TEST_F(ChannelsTest, ChecksChannelNumbersAndModes) {
  folder_.write("A.TXT", "a\r\n");
  // 0 and 256 are out of range, and 7 below is a valid number with nothing open on it; both give
  // 52.
  EXPECT_EQ(errorOf([&] { channels_.openForReading("A.TXT", 0); }), 52);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("A.TXT", 256); }), 52);
  EXPECT_EQ(errorOf([&] { channels_.atEndOfData(7); }), 52);
  EXPECT_EQ(errorOf([&] { channels_.writeText(7, "x"); }), 52);
  EXPECT_EQ(errorOf([&] { channels_.requireWritingChannel(7); }), 52);
  // An empty name gives 52 as well, although the channel number is good. Channel 1 must stay free
  // afterwards, as the next opening uses it.
  EXPECT_EQ(errorOf([&] { channels_.openForReading("", 1); }), 52);

  // From here on channel 1 is open for reading, and the checks below depend on it: the channel in
  // use gives 55, the wrong direction 54, and its file is closed to writing and deleting with 55.
  channels_.openForReading("A.TXT", 1);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("A.TXT", 1); }), 55);
  EXPECT_EQ(errorOf([&] { channels_.writeText(1, "x"); }), 54);
  EXPECT_EQ(errorOf([&] { channels_.requireWritingChannel(1); }), 54);
  // The same file, whatever the case of its name, may not be opened for writing.
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("a.txt", 2); }), 55);
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("a.txt", 2, WriteMode::kReplaceWhole); }), 55);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("a.txt"); }), 55);
  channels_.openForReading("a.txt", 2);  // reading it twice is allowed

  // The same rules seen from the writing side: reading from a writing channel gives 54, and the
  // busy channel number gives 55 before its mode matters.
  channels_.openForWriting("B.TXT", 3);
  EXPECT_EQ(errorOf([&] { channels_.readLine(3); }), 54);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("B.TXT", 3); }), 55);
  channels_.closeChannel(1);
  channels_.closeChannel(2);
  channels_.closeChannel(1);  // nothing open: left alone
  // Channel 3 is still open at this point, so the lowest free number is a gap below it and not the
  // number after the highest one in use.
  EXPECT_EQ(channels_.lowestFreeChannel(), 1);
  channels_.openForWriting("C.TXT", 4);
  EXPECT_EQ(channels_.lowestFreeChannel(), 1);
  channels_.closeAllChannels();
  EXPECT_FALSE(channels_.anyOpen());
}

TEST_F(ChannelsTest, OpeningForReadingFailsByCause) {
  // The folder is made in lower case and named in upper case below, so 75 also proves that it was
  // found; a failed lookup would give 53 instead.
  folder_.makeFolder("sub");
  EXPECT_EQ(errorOf([&] { channels_.openForReading("MISSING.TXT", 1); }), 53);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("NOWHERE\\A.TXT", 1); }), 76);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("SUB", 1); }), 75);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("A+B.TXT", 1); }), 64);
  EXPECT_EQ(errorOf([&] { channels_.openForReading("E:A.TXT", 1); }), 68);
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("SUB", 1); }), 75);
  EXPECT_EQ(errorOf([&] { channels_.openForWriting("NOWHERE\\A.TXT", 1); }), 76);
  // All the attempts use channel 1. A failed opening that kept the channel would turn the next
  // expected number into 55, and this line catches the last one.
  EXPECT_FALSE(channels_.anyOpen());
}

// ---- Writing ------------------------------------------------------------

TEST_F(ChannelsTest, WritesExactBytes) {
  channels_.openForWriting("out.txt", 1);
  channels_.writeText(1, "abc");
  channels_.endLine(1);
  channels_.endLine(1);
  // Quoting adds the two quote marks and nothing else. A quote inside the text is written as it
  // stands, so a,"b becomes "a,"b" in the file.
  channels_.writeQuotedText(1, "abc");
  channels_.endLine(1);
  channels_.writeQuotedText(1, "");
  channels_.endLine(1);
  channels_.writeQuotedText(1, "a,\"b");
  channels_.endLine(1);
  channels_.writeText(1, "no end");
  // Closing writes what is still buffered but adds neither a line end nor a byte 26, so the file
  // ends with "no end".
  channels_.closeChannel(1);
  // A file that did not exist is created under the upper-case form of the name given.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(written("OUT.TXT"), "abc\r\n\r\n\"abc\"\r\n\"\"\r\n\"a,\"b\"\r\nno end");
}

TEST_F(ChannelsTest, QuotedTextWithACommaReadsBackWhole) {
  channels_.openForWriting("Q.TXT", 1);
  // Without the quotes the comma would split this into two fields and the outer blanks would be
  // trimmed, giving "a" and "b".
  channels_.writeQuotedText(1, " a, b ");
  channels_.endLine(1);
  channels_.closeChannel(1);
  channels_.openForReading("Q.TXT", 1);
  EXPECT_EQ(channels_.readTextField(1), " a, b ");
  EXPECT_TRUE(channels_.atEndOfData(1));
}

TEST_F(ChannelsTest, CountsThePrintPosition) {
  channels_.openForWriting("P.TXT", 1);
  EXPECT_EQ(channels_.printPosition(1), 0);
  channels_.writeText(1, "abc");
  EXPECT_EQ(channels_.printPosition(1), 3);
  channels_.writeText(1, "\t\n\x01");  // bytes below 32 do not move it
  EXPECT_EQ(channels_.printPosition(1), 3);
  // The two quote marks count as well: 3 plus a quote, one byte and a quote makes 6. The byte 0xB0
  // must count as 176 and not as a negative char, or it would be taken for one below 32.
  channels_.writeQuotedText(1, "\xB0");
  EXPECT_EQ(channels_.printPosition(1), 6);
  // The CR sets the position back to 0, so only the "z" after it counts.
  channels_.writeText(1, "xy\rz");
  EXPECT_EQ(channels_.printPosition(1), 1);
  channels_.endLine(1);
  EXPECT_EQ(channels_.printPosition(1), 0);
  // The position wraps at 256: 300 characters from the start of a line leave it at 44.
  channels_.writeText(1, std::string(300, '-'));
  EXPECT_EQ(channels_.printPosition(1), 300 % 256);
}

TEST_F(ChannelsTest, WritesBlocksWholeAndCutsOldContentAtTheFirstOne) {
  folder_.write("BIG.DAT", "old content");
  channels_.openForWriting("big.dat", 1);
  const std::string block(kTransferBlockSize, 'b');
  channels_.writeText(1, block);
  EXPECT_EQ(written("BIG.DAT"), "old content");  // a full block waits for one more byte
  EXPECT_EQ(host_.calls(HostCall::kWrite), 0);
  // The extra byte pushes the first block out. Only now does the old content go, so a run that
  // stops earlier leaves the old file as it was.
  channels_.writeText(1, "c");
  EXPECT_EQ(written("BIG.DAT"), block);
  std::string more;
  // The text is at least two blocks long and passes that by a few bytes at most. The changing
  // numbers would show a block that is lost, repeated or out of order.
  for (int i = 0; more.size() < 2 * kTransferBlockSize; ++i) more += std::to_string(i) + ",";
  for (std::size_t at = 0; at < more.size(); at += 1000)
    channels_.writeText(1, more.substr(at, 1000));
  channels_.closeChannel(1);
  EXPECT_EQ(written("BIG.DAT"), block + "c" + more);
  // One write for the block of b, two for the full blocks of "c" plus the numbers, and one at the
  // close for the short rest.
  EXPECT_EQ(host_.calls(HostCall::kWrite), 4);
}

TEST_F(ChannelsTest, InPlaceKeepsTheOldContentUntilWritingAndEmptiesOnAnEmptyClose) {
  folder_.write("filebull", "old bulletin");
  channels_.openForWriting("FILEBULL", 3);
  channels_.writeText(3, "new");
  // The new text is shorter than a block and still waits in the channel, so the file on the host
  // is untouched until the close.
  EXPECT_EQ(written("filebull"), "old bulletin");
  channels_.closeChannel(3);
  EXPECT_EQ(written("filebull"), "new");
  // Opened and closed without writing, the file must still end up empty; the old content may not
  // survive just because no block was ever sent.
  channels_.openForWriting("FILEBULL", 3);
  channels_.closeChannel(3);
  EXPECT_EQ(written("filebull"), "");
  // The existing file keeps the spelling of its name on disk, and no second entry appears beside
  // it.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"filebull"});
}

// ---- Every host failure, once ---------------------------------------------

enum class Action {
  kOpenForReading,
  kOpenExisting,
  // The create actions name NEW.TXT, which the test's folder does not hold; the others name the
  // file that is there.
  kCreate,
  kOpenReplacement,
  kCreateReplacement,
  // For this action and the two closing ones the channel is opened before the failure is armed, so
  // it hits the later step and not the opening.
  kRead,
  kCloseReading,
  kCloseInPlace,
  kFexist,
  kDelete,
};

// One failure to provoke: which action runs, which host call fails and with what errno, and the
// run-time number that must come out.
struct HostFault {
  Action action;
  HostCall call;
  int nth;  // counting from the action's first host call of that kind
  int hostError;
  int want;
};

// The number depends on the action as well as on the errno. ENOSPC gives 67 when a file is to be
// created but 61 when data is written or closed, and ENOENT gives 53 for reading but 76 for
// creating. Where nth is 2, the first call of that kind passes and the second one fails.
constexpr HostFault kHostFaults[] = {
    {Action::kOpenForReading, HostCall::kOpen, 1, EACCES, 75},
    {Action::kOpenForReading, HostCall::kOpen, 1, ETXTBSY, 70},
    {Action::kOpenForReading, HostCall::kOpen, 1, EMFILE, 67},
    {Action::kOpenForReading, HostCall::kOpen, 1, ENFILE, 67},
    {Action::kOpenForReading, HostCall::kOpen, 1, EIO, 57},
    {Action::kOpenForReading, HostCall::kOpen, 1, ENAMETOOLONG, 64},
    {Action::kOpenForReading, HostCall::kOpen, 1, ENOENT, 53},
    {Action::kOpenForReading, HostCall::kOpen, 1, EINVAL, 53},
    {Action::kOpenForReading, HostCall::kFstat, 1, EIO, 57},
    {Action::kOpenForReading, HostCall::kStat, 1, EACCES, 75},
    {Action::kOpenForReading, HostCall::kListDirectory, 1, EMFILE, 67},
    {Action::kOpenForReading, HostCall::kListDirectory, 1, EIO, 57},
    {Action::kOpenExisting, HostCall::kOpen, 1, EACCES, 75},
    {Action::kOpenExisting, HostCall::kOpen, 1, EROFS, 70},
    {Action::kOpenExisting, HostCall::kOpen, 1, EISDIR, 75},
    {Action::kOpenExisting, HostCall::kOpen, 1, EMFILE, 67},
    {Action::kCreate, HostCall::kOpen, 1, ENOSPC, 67},
    {Action::kCreate, HostCall::kOpen, 1, EROFS, 70},
    {Action::kCreate, HostCall::kOpen, 1, EACCES, 75},
    {Action::kCreate, HostCall::kOpen, 1, ENOENT, 76},
    {Action::kOpenReplacement, HostCall::kOpen, 1, EACCES, 75},
    {Action::kOpenReplacement, HostCall::kOpen, 2, ENOSPC, 67},
    {Action::kOpenReplacement, HostCall::kOpen, 2, EMFILE, 67},
    {Action::kOpenReplacement, HostCall::kOpen, 2, EROFS, 70},
    {Action::kOpenReplacement, HostCall::kFchmod, 1, EPERM, 75},
    {Action::kCreateReplacement, HostCall::kOpen, 1, EDQUOT, 67},
    {Action::kCreateReplacement, HostCall::kOpen, 1, EACCES, 75},
    {Action::kRead, HostCall::kRead, 1, EIO, 57},
    {Action::kRead, HostCall::kRead, 1, EACCES, 75},
    {Action::kRead, HostCall::kRead, 1, EAGAIN, 70},
    {Action::kRead, HostCall::kRead, 1, EISDIR, 75},
    {Action::kCloseReading, HostCall::kClose, 1, EIO, 57},
    {Action::kCloseInPlace, HostCall::kOpen, 1, EACCES, 75},  // cutting off the old content
    {Action::kCloseInPlace, HostCall::kWrite, 1, ENOSPC, 61},
    {Action::kCloseInPlace, HostCall::kWrite, 1, EIO, 57},
    {Action::kCloseInPlace, HostCall::kClose, 2, EIO, 57},
    {Action::kCloseInPlace, HostCall::kClose, 2, ENOSPC, 61},
    {Action::kFexist, HostCall::kOpen, 1, EACCES, 75},
    {Action::kFexist, HostCall::kOpen, 1, EBUSY, 70},
    {Action::kFexist, HostCall::kFstat, 1, EIO, 57},
    {Action::kFexist, HostCall::kStat, 1, ELOOP, 75},
    {Action::kDelete, HostCall::kUnlink, 1, EACCES, 75},
    {Action::kDelete, HostCall::kUnlink, 1, EPERM, 75},
    {Action::kDelete, HostCall::kUnlink, 1, EROFS, 70},
    {Action::kDelete, HostCall::kUnlink, 1, EIO, 57},
    {Action::kDelete, HostCall::kUnlink, 1, ENOENT, 53},
    {Action::kDelete, HostCall::kUnlink, 1, EINVAL, 53},
};

TEST(HostFaultTest, EveryHostFailureGivesItsNumber) {
  for (const HostFault& fault : kHostFaults) {
    SCOPED_TRACE(testing::Message() << "action " << static_cast<int>(fault.action) << ", call "
                                    << static_cast<int>(fault.call) << " #" << fault.nth
                                    << ", errno " << fault.hostError);
    // Folder, host and table are new for each row, so no armed failure, open channel or changed
    // file carries over to the next.
    MemoryFolder folder;
    folder.write("f.txt", "old\r\n");  // lower case on disk: the lookup lists the folder
    FaultHostFiles host(folder.host());
    ChannelTable channels(host);
    // The failure is set relative to the calls made so far. If the host has already counted one
    // open and nth is 1, the second open fails. It must therefore be armed right before the step
    // under test.
    auto arm = [&] { host.fail(fault.call, host.calls(fault.call) + fault.nth, fault.hostError); };
    const int number = errorOf([&] {
      switch (fault.action) {
        case Action::kOpenForReading:
          arm();
          channels.openForReading("F.TXT", 1);
          break;
        case Action::kOpenExisting:
          arm();
          channels.openForWriting("F.TXT", 1);
          break;
        case Action::kCreate:
          arm();
          channels.openForWriting("NEW.TXT", 1);
          break;
        case Action::kOpenReplacement:
          arm();
          channels.openForWriting("F.TXT", 1, WriteMode::kReplaceWhole);
          break;
        case Action::kCreateReplacement:
          arm();
          channels.openForWriting("NEW.TXT", 1, WriteMode::kReplaceWhole);
          break;
        case Action::kRead:
          channels.openForReading("F.TXT", 1);
          arm();
          channels.readLine(1);
          break;
        case Action::kCloseReading:
          channels.openForReading("F.TXT", 1);
          arm();
          channels.closeChannel(1);
          break;
        case Action::kCloseInPlace:
          channels.openForWriting("F.TXT", 1);
          // The text stays in the buffer, so cutting off the old content, writing and closing all
          // happen within closeChannel, after the failure is armed.
          channels.writeText(1, "new");
          arm();
          channels.closeChannel(1);
          break;
        case Action::kFexist:
          arm();
          channels.FEXIST("F.TXT");
          break;
        case Action::kDelete:
          arm();
          channels.deleteFiles("F.TXT");
          break;
      }
    });
    EXPECT_EQ(number, fault.want);
    // Failures still armed must be cleared first, or closing the remaining channels could run into
    // them.
    host.clearFaults();
    channels.closeAllChannels();
    EXPECT_FALSE(channels.anyOpen());
    // The row puts only f.txt in the folder and asks for F.TXT or NEW.TXT, so a name with a
    // leading dot would be something the failed action left behind.
    for (const std::string& name : folder.names()) EXPECT_NE(name.front(), '.') << name;
  }
}

// A failure while a channel reads names the file it reads, whichever reader
// met it: the host's failure, the end of the data, a field too long.
TEST_F(ChannelsTest, AReadFailureNamesTheFileTheChannelReads) {
  struct ReadCase {
    const char* what;
    std::string bytes;
    int hostError;  // the first read fails with it; 0: no read fails
    int want;
    // The table is passed in as an argument, so the lambdas need no capture and each row simply
    // picks the reader to try on channel 1.
    std::function<void(ChannelTable&)> read;
  };
  const ReadCase cases[] = {
      {"line", "a\r\n", EIO, 57, [](ChannelTable& c) { c.readLine(1); }},
      {"lines", "a\r\n", EIO, 57, [](ChannelTable& c) { c.readLines(1); }},
      {"end test", "a\r\n", EACCES, 75, [](ChannelTable& c) { c.atEndOfData(1); }},
      {"field", "a\r\n", EIO, 57, [](ChannelTable& c) { c.readInt16Field(1); }},
      {"past the end", "", 0, 62, [](ChannelTable& c) { c.readTextField(1); }},
      {"field too long", std::string(40000, 'x'), 0, 14,
       [](ChannelTable& c) { c.readTextField(1); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.write("LIST.TXT", c.bytes);
    channels_.openForReading("list.txt", 1);
    // Armed after the opening, so the failure meets the first read and not the open. The rows with
    // 0 fail without the host's help.
    if (c.hostError != 0) host_.failNext(HostCall::kRead, c.hostError);
    try {
      c.read(channels_);
      // This records the failure and goes on, so the clean-up below still runs and the next row
      // finds channel 1 free.
      ADD_FAILURE() << "no failure";
    } catch (const RunTimeFailure& failure) {
      EXPECT_EQ(failure.number(), c.want);
      // Both names must be reported: the one the program passed, in its own spelling, and the full
      // path found on the host. The host error stays 0 when the host did not cause the failure, as
      // with 62 and 14.
      EXPECT_EQ(failure.dosName(), "list.txt");
      EXPECT_EQ(failure.hostPath(), (folder_.path() / "LIST.TXT").string());
      EXPECT_EQ(failure.hostError(), c.hostError);
    }
    host_.clearFaults();
    channels_.closeChannel(1);
  }
}

// ---- The file-exists test ---------------------------------------------------

TEST_F(ChannelsTest, FexistTellsPresentFilesFromMissingAndEmptyOnes) {
  folder_.write("empty.txt", "");
  folder_.write("One.Txt", "1");
  folder_.makeFolder("lists");
  // The answer is 0 or -1. A file without any bytes counts as not there, the same 0 as for a
  // missing name.
  EXPECT_EQ(channels_.FEXIST("MISSING.TXT"), 0);
  EXPECT_EQ(channels_.FEXIST("EMPTY.TXT"), 0);
  EXPECT_EQ(channels_.FEXIST("one.txt"), -1);
  EXPECT_EQ(channels_.FEXIST("C:one.txt"), -1);
  // The path steps into the folder and back out, so each part has to be resolved, with backslashes
  // as separators and case ignored.
  EXPECT_EQ(channels_.FEXIST("lists\\..\\ONE.TXT"), -1);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("LISTS"); }), 75);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("NOWHERE\\ONE.TXT"); }), 76);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("LIST+1.TXT"); }), 64);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("*.TXT"); }), 64);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST(""); }), 52);
  EXPECT_EQ(errorOf([&] { channels_.FEXIST("D:ONE.TXT"); }), 68);
  // The test may look but not touch: the empty file is still there and no missing name has been
  // created.
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"One.Txt", "empty.txt", "lists"}));
  EXPECT_EQ(folder_.read("empty.txt"), "");
  EXPECT_FALSE(channels_.anyOpen());
}

// Anything that is not an ordinary file where a file is to be read (a
// list, TALLIDX.CFG, OLDCOUNT.DAT) exists but cannot be used: 75 at its
// file-exists test, and 75 when it is opened without one.
// FIFOs, devices, sockets and link loops are the disk's own: this test runs there.
TEST(ChannelsOnDiskTest, AnythingButAnOrdinaryFileIsRefusedWith75) {
  const ScratchFolder folder_;
  ChannelTable channels_;
  // Opening a FIFO for reading normally blocks until a writer comes. There is none here, so code
  // that opens it in that way before checking its type would hang the test.
  ASSERT_EQ(::mkfifo((folder_.path() / "FIFO").c_str(), 0644), 0);
  // The device is reached through a link, so the type that counts is that of the link's target and
  // not of the link.
  ASSERT_EQ(::symlink("/dev/null", (folder_.path() / "DEVICE").c_str()), 0);
  // The two links point at each other and resolving either never ends. symlink does not need its
  // target to exist, so LOOP1 can be made before LOOP2.
  ASSERT_EQ(::symlink("LOOP2", (folder_.path() / "LOOP1").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP1", (folder_.path() / "LOOP2").c_str()), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name is relative, so the socket lands in the current directory. That must be the scratch
  // folder here, as the loop looks for SOCKET beside the other entries. A short name also fits the
  // small fixed array sun_path.
  std::snprintf(address.sun_path, sizeof address.sun_path, "SOCKET");
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"FIFO", "DEVICE", "SOCKET", "LOOP1"}) {
    SCOPED_TRACE(name);
    // The whole failure is caught here and not just its number, because the host path has to be
    // checked too.
    const RunTimeFailure failure = failureOf([&] { channels_.FEXIST(name); });
    EXPECT_EQ(failure.number(), 75);
    EXPECT_EQ(failure.hostPath(), (folder_.path() / name).string());
    EXPECT_EQ(errorOf([&] { channels_.openForReading(name, 1); }), 75);
    EXPECT_FALSE(channels_.anyOpen());
  }
  ::close(socket);
}

TEST_F(ChannelsTest, EntryExistsFindsFoldersAndFilesAndNeverFails) {
  // Writing the file also creates the folders Pcb and Gen above it.
  folder_.write("Pcb/Gen/filebull", "x");
  EXPECT_TRUE(channels_.entryExists("PCB"));
  EXPECT_TRUE(channels_.entryExists("pcb\\gen\\"));
  EXPECT_TRUE(channels_.entryExists("PCB/GEN/FILEBULL"));
  EXPECT_TRUE(channels_.entryExists("C:\\"));
  EXPECT_FALSE(channels_.entryExists("PCB\\MISSING"));
  EXPECT_FALSE(channels_.entryExists("NOWHERE\\GEN"));
  // Names that make an opening fail, whether empty, in a missing folder, with a bad character or
  // on another drive, must give a plain false here and no exception.
  EXPECT_FALSE(channels_.entryExists(""));
  EXPECT_FALSE(channels_.entryExists("PC+B"));
  EXPECT_FALSE(channels_.entryExists("Q:\\PCB"));
}

TEST_F(ChannelsTest, DirectoryExistsAnswersOnlyForDirectories) {
  folder_.write("Pcb/Gen/filebull", "x");
  constexpr struct {
    const char* path;
    bool want;
  } kCases[] = {
      {"PCB", true},           {"pcb\\gen\\", true},    {"C:\\", true}, {"PCB/GEN/FILEBULL", false},
      {"PCB\\MISSING", false}, {"NOWHERE\\GEN", false}, {"", false},    {"PC+B", false},
      {"Q:\\PCB", false},
  };
  // The answers match those of entryExists for the same paths except for the file itself, which
  // exists but is no directory.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(channels_.directoryExists(c.path), c.want);
  }
}

TEST_F(ChannelsTest, HostEntryOfPlacesANameOnTheHostWithoutChangingIt) {
  folder_.write("Lists/games", "x");
  const auto found = channels_.hostEntryOf("LISTS\\GAMES");
  // This has to be an ASSERT: with an empty optional the lines below would read a value that is
  // not there.
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->found);
  EXPECT_EQ(found->path, (folder_.path() / "Lists" / "games").string());
  // For a missing entry the folder is given as it is spelled on disk, and the last part in upper
  // case, as a newly created file would be named.
  const auto missing = channels_.hostEntryOf("lists\\docs");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->found);
  EXPECT_EQ(missing->folder, (folder_.path() / "Lists").string());
  EXPECT_EQ(missing->path, (folder_.path() / "Lists" / "DOCS").string());
  // No value means that the name has no place on the host, because its folder is missing or the
  // name is not valid. That differs from a valid name whose entry is simply not there.
  EXPECT_FALSE(channels_.hostEntryOf("NOWHERE\\DOCS").has_value());
  EXPECT_FALSE(channels_.hostEntryOf("A+B").has_value());
  EXPECT_FALSE(channels_.hostEntryOf("").has_value());
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"Lists"}));
}

// ---- Deleting ---------------------------------------------------------------

TEST_F(ChannelsTest, DeletesTheFileWhateverTheCaseOfItsName) {
  folder_.write("OLDCOUNT.DAT", "x");
  channels_.deleteFiles("oldcount.dat");
  EXPECT_TRUE(folder_.names().empty());
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("oldcount.dat"); }), 53);
}

TEST_F(ChannelsTest, DeletesOrdinaryFilesMatchingWildcards) {
  // The names cover both cases, a longer extension, no extension and a leading dot. longname.data
  // goes with "*.dat" too, so "data" counts as "dat", while the hidden file and the folder d.dat
  // stay.
  for (const char* name : {"a.dat", "B.DAT", "c.txt", "longname.data", "plain", ".hidden.dat"}) {
    folder_.write(name, "x");
  }
  folder_.makeFolder("d.dat");
  channels_.deleteFiles("*.dat");
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{".hidden.dat", "c.txt", "d.dat", "plain"}));
  channels_.deleteFiles("*");  // DOS-style: names without an extension only
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{".hidden.dat", "c.txt", "d.dat"}));
  // Only the hidden file and the folder are left with that extension, and neither counts as a
  // match, so the result is 53.
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("*.dat"); }), 53);
  // Deleting answers some names differently from opening: a missing folder gives 53 and not 76, an
  // empty name 53 and not 52, and a folder 53 and not 75.
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("NOWHERE\\*.*"); }), 53);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles(""); }), 53);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("d.dat"); }), 53);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("a+.dat"); }), 64);
  // A wildcard is accepted in the last part of the path only; in a folder part it makes the name
  // invalid.
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("*\\c.txt"); }), 64);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("B:c.txt"); }), 68);
}

TEST_F(ChannelsTest, DeletionStopsAtAnOpenFileAndKeepsWhatWentBefore) {
  for (const char* name : {"A1.LST", "A2.LST", "A3.LST"}) folder_.write(name, "x");
  channels_.openForReading("A2.LST", 1);
  EXPECT_EQ(errorOf([&] { channels_.deleteFiles("A?.LST"); }), 55);
  // The files are taken in name order: A1.LST is already gone when the open A2.LST stops the
  // deletion, and A3.LST is never reached.
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"A2.LST", "A3.LST"}));
}

TEST_F(ChannelsTest, LinesInBatchesAreTheLinesOneByOne) {
  // Data thick with the bytes the line rules care about, read with the host
  // delivering blocks of many sizes.
  std::mt19937 random(7);
  // The length 8 covers the visible literal, and the byte 0 is appended on its own. Of the nine
  // entries three are CR and two LF, so pairs, lone ends and empty lines turn up all the time.
  const std::string alphabet = std::string("ab \r\r\r\n\n", 8) + '\0';
  for (const std::size_t readLimit : {0, 1, 7, 64, 65, 1000}) {
    SCOPED_TRACE(readLimit);
    std::string bytes;
    // The generator starts from a fixed seed and is not reset between limits, so each limit gets
    // different data but a failing run can be repeated exactly.
    for (int i = 0; i < 150000; ++i) bytes += alphabet[random() % alphabet.size()];
    bytes += "last line without an end";
    folder_.write("MIXED.LST", bytes);
    std::vector<std::string> oneByOne;
    std::vector<std::string> batched;
    {
      // Each reader gets a host and a table of its own, so no buffered bytes or remembered CR can
      // pass from one reading to the other.
      FaultHostFiles host(folder_.host());
      host.limitReads(readLimit);
      ChannelTable channels(host);
      channels.openForReading("MIXED.LST", 1);
      while (!channels.atEndOfData(1)) oneByOne.push_back(channels.readLine(1));
    }
    {
      FaultHostFiles host(folder_.host());
      host.limitReads(readLimit);
      ChannelTable channels(host);
      channels.openForReading("MIXED.LST", 1);
      for (auto lines = channels.readLines(1); !lines.empty(); lines = channels.readLines(1)) {
        batched.insert(batched.end(), lines.begin(), lines.end());
      }
      // The first empty batch must really mean the end of the data. If it came early, the lines
      // after it would be missing.
      EXPECT_TRUE(channels.atEndOfData(1));
    }
    EXPECT_EQ(batched, oneByOne);
  }
}

}  // namespace
}  // namespace tallidex
