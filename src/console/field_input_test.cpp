// SPDX-License-Identifier: MIT
#include "console/field_input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fake_console_device.h"
#include "textio/error_of.h"
#include "textio/run_error.h"

namespace tallidex {
namespace {

// Drives the field with queued keys on a fake device and then looks at the answer, the cells, the
// cursor and the tones. The fixture puts a prompt on the bottom row of a scroll region, so a
// finished field is found on row 23 and an unfinished one on row 24. Tests that queue no Enter end
// when the keys run out, which throws ProgramEnd out of the wait and leaves the field as it stood.
constexpr std::uint8_t kSquare = 254;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;

class FieldInputTest : public ::testing::Test {
 protected:
  // The six characters of the prompt fill columns 3 to 8 and leave the cursor on column 9, where
  // the field begins. Colour 14 differs from the field's own 11, so a cell shows which of the two
  // drew it.
  FieldInputTest() {
    screen.setScrollRegion(17, 24);
    screen.setColour(14, 1);
    screen.moveCursor(24, 3);
    screen.writeItem("Name? ");
  }
  // GENIN at the cursor (row 24, column 9) with the keys queued.
  std::string run(int length) {
    // Text left from before shows that the field clears the answer and does not add to it.
    std::string answer = "old";
    GENIN(screen, static_cast<std::int16_t>(length), answer);
    return answer;
  }
  // The field's cells as they stand on `row`.
  std::string field(int row, int length) const {
    std::string text;
    for (int c = 9; c < 9 + length; ++c) text += static_cast<char>(screen.cell(row, c).code);
    return text;
  }
  std::string squares(int n) const { return std::string(n, static_cast<char>(kSquare)); }
  std::size_t tones() const { return device.tones().size(); }

  FakeConsoleDevice device;
  TextScreen screen{device};
};

TEST_F(FieldInputTest, EnterAtOnceGivesTheEmptyAnswerAndBlanksTheField) {
  device.typeKey(kEnter);
  EXPECT_EQ(run(8), "");
  // The line end on the region's bottom row scrolled the field up one row.
  EXPECT_EQ(field(23, 8), std::string(8, ' '));
  EXPECT_EQ(screen.cell(23, 9), (Cell{' ', 11, 1}));
  // The row that scrolled in takes the field's colour, because that is still the current one.
  EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 11, 1}));
  EXPECT_EQ(screen.rawRow(), 24);
  EXPECT_EQ(screen.rawColumn(), 1);
  EXPECT_EQ(screen.foreground(), 11);
  EXPECT_EQ(screen.background(), 1);
}

TEST_F(FieldInputTest, BackspaceTakesBackTheLastCharacter) {
  device.typeText("abc");
  device.typeKey(kBackspace);
  device.typeKey(kBackspace);
  device.typeText("x");
  device.typeKey(kEnter);
  // Two Backspaces take off c and b, so x follows a.
  EXPECT_EQ(run(8), "ax");
  EXPECT_EQ(field(23, 8), "ax      ");
  EXPECT_EQ(tones(), 0u);
}

TEST_F(FieldInputTest, TheDeletionEchoLeavesASquareUnderTheCursor) {
  device.typeText("ab");
  device.typeKey(kBackspace);
  try {
    run(8);
  } catch (const ProgramEnd&) {
    // The keys ran out while the field waited.
  }
  EXPECT_EQ(field(24, 8), "a" + squares(7));
  // One character is left from column 9, so the cursor stands on column 10, on the restored
  // square.
  EXPECT_EQ(screen.rawColumn(), 10);
  EXPECT_EQ(screen.cell(24, 10), (Cell{kSquare, 11, 1}));
}

TEST_F(FieldInputTest, AFullFieldRefusesPrintableKeysAndBackspaceFreesAPlace) {
  device.typeText("12345678");
  device.typeText("9");
  device.typeKey(kBackspace);
  device.typeText("z");
  device.typeKey(kEnter);
  // The 9 is refused with the only tone, Backspace then removes the 8, and z takes its place.
  EXPECT_EQ(run(8), "1234567z");
  EXPECT_EQ(tones(), 1u);
  EXPECT_EQ(device.tones()[0].frequency, 200);
  // Five ticks at 18.2 to the second are about 0.27 seconds.
  EXPECT_NEAR(device.tones()[0].seconds, 5 / 18.2, 1e-6);
}

TEST_F(FieldInputTest, KeysThatAreNotPrintableAreRefusedWithTheTone) {
  struct Case {
    const char* name;
    std::uint8_t code;
  };
  constexpr Case kCases[] = {
      {"extended key", 0}, {"Escape", kEscape}, {"Tab", 9},        {"Ctrl-C", 3},
      {"code 127", 127},   {"code 128", 128},   {"code 255", 255}, {"double quote", '"'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new device for each case keeps the tone count at one and leaves no keys behind for the
    // next.
    FakeConsoleDevice keys;
    TextScreen fresh(keys);
    keys.typeText("a");
    keys.typeKey(c.code);
    keys.typeKey(kEnter);
    std::string answer;
    GENIN(fresh, 8, answer);
    EXPECT_EQ(answer, "a");
    EXPECT_EQ(keys.tones().size(), 1u);
  }
}

TEST_F(FieldInputTest, AnArrowKeyGivesOneToneAndChangesNothing) {
  // Scan code 72 is also the letter H, so an empty answer shows that the second byte was not taken
  // as typing.
  device.typeExtended(72);
  device.typeKey(kEnter);
  EXPECT_EQ(run(8), "");
  EXPECT_EQ(tones(), 1u);
  EXPECT_EQ(device.keysLeft(), 0u);
}

TEST_F(FieldInputTest, BackspaceOnAnEmptyFieldGivesTheTone) {
  device.typeKey(kBackspace);
  try {
    run(8);
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(tones(), 1u);
  EXPECT_EQ(screen.rawRow(), 24);
  EXPECT_EQ(screen.rawColumn(), 9);
  EXPECT_EQ(field(24, 8), squares(8));
}

TEST_F(FieldInputTest, ALaterRefusalWaitsForTheEarlierTone) {
  device.typeKey(kEscape);
  device.typeKey(kEscape);
  device.typeKey(kEnter);
  run(8);
  ASSERT_EQ(tones(), 2u);
  // The second tone starts just when the first ends, so the gap equals one tone's length on the
  // fake clock.
  EXPECT_NEAR(device.tones()[1].startedAt - device.tones()[0].startedAt, 5 / 18.2, 1e-6);
}

TEST_F(FieldInputTest, LengthZeroRefusesEverythingButEnter) {
  // With no places the field is full from the start, so even a printable key gets the tone.
  device.typeText("a");
  device.typeKey(kEnter);
  EXPECT_EQ(run(0), "");
  EXPECT_EQ(tones(), 1u);
}

TEST_F(FieldInputTest, ANegativeLengthStopsWithError5) {
  // No key is queued, as the error must come while the squares are being written, before any wait.
  EXPECT_EQ(errorOf([&] { run(-1); }), 5);
}

}  // namespace
}  // namespace tallidex
