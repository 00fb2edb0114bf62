// The error box over a screen whose every cell differs from the others.
#include "recovery/error_box.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "golden.h"
#include "platform/memory/test_machine.h"
#include "test_support.h"

namespace vantrel {
namespace {

// Thirty spaces are the inside width of the box; the two frame characters bring a row to the 32
// cells that BoxRow cuts out.
const std::string blankLine(30, ' ');

std::string Framed(const std::string& line) { return "\xBA" + line + "\xBA"; }

// The low byte is a character from 33 to 122, the high byte an attribute from 1 to 120, so 10800
// offsets pass before a word repeats. Offset 95 gives character 38 and attribute 2, the word
// 0x0226. No character is a space, so a blank in the box cannot be taken for the background.
uint16_t PatternWord(int cellOffset) {
  return static_cast<uint16_t>((33 + cellOffset % 90) |
                               (1 + (cellOffset / 90) % 120) << 8);
}

class ErrorBoxTest : public ::testing::Test {
 protected:
  // The cursor is parked at row 21, below the box, and the colours are set to 2 on 0, so
  // ExpectCursorAndColoursKept can tell whether a box left either changed.
  ErrorBoxTest() {
    for (int offset = 0; offset < screenRows * screenCols; ++offset)
      tm.machine.console().SetCellWord(offset, PatternWord(offset));
    tm.machine.MoveCursor(21, 17);
    tm.machine.SetColours(2, 0);
  }

  std::vector<uint16_t> Cells() const {
    std::vector<uint16_t> cells;
    for (int offset = 0; offset < screenRows * screenCols; ++offset)
      cells.push_back(tm.machine.console().CellWord(offset));
    return cells;
  }

  // Runs the box to its answer.
  Choice Answer(int16_t errorCode, const std::vector<KeyValue>& keys) {
    // The keys are queued first because ShowErrorBox returns only once it has an answer.
    for (const KeyValue& key : keys) tm.terminal.Type(key);
    return ShowErrorBox(tm.machine, screen, boxCells, errorCode);
  }

  // Leaves the box on the screen: the keys run out while it waits.
  void HoldOpen(int16_t errorCode, const std::vector<KeyValue>& keys = {}) {
    for (const KeyValue& key : keys) tm.terminal.Type(key);
    // The exception leaves ShowErrorBox before an answer is reached, so the screen is not put back
    // and the tests can read the drawn box.
    EXPECT_THROW(ShowErrorBox(tm.machine, screen, boxCells, errorCode),
                 ScriptExhausted);
  }

  // Row strings count from 0, so index 23 is screen column 24, the left edge of the frame.
  std::string BoxRow(int row) const { return tm.Row(row).substr(23, 32); }

  // Offsets count from 0, rows and columns from 1. Offset 583 is row 8, column 24, the top left
  // corner; offset 1414 is row 18, column 55, the bottom right one.
  static bool InBox(int offset) {
    const int row = offset / 80 + 1, column = offset % 80 + 1;
    return row >= 8 && row <= 18 && column >= 24 && column <= 55;
  }

  void ExpectCursorAndColoursKept() const {
    EXPECT_EQ(tm.machine.console().CursorRow(), 21);
    EXPECT_EQ(tm.machine.console().CursorColumn(), 17);
    EXPECT_EQ(tm.machine.console().Attribute(), 0x02);
  }

  TestMachine tm;
  // Both this and boxCells outlive a single box, so a later box in the same test meets what an
  // earlier one stored in them. Each test starts with fresh ones.
  ScreenAccess screen;
  ErrorBoxCells boxCells;
};

TEST_F(ErrorBoxTest, ShowsFrameMessageAndAnswers) {
  struct Case {
    int16_t errorCode;
    std::array<std::string, 3> lines;
  };
  const Case cases[] = {
      {71,
       {"        DISK NOT READY        ", "  MAKE SURE DISK IS IN DRIVE  ",
        "    AND THE DOOR IS CLOSED    "}},
      {5, {"    ILLEGAL FUNCTION CALL     ", blankLine, blankLine}},
      {8, {"            ERROR             ", blankLine, blankLine}},
  };
  const std::string bar(30, '\xCD');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorCode);
    // Taken anew in each pass, since HoldOpen leaves the previous case's box on the screen. Only
    // the cells outside the box are compared.
    const std::vector<uint16_t> before = Cells();
    HoldOpen(c.errorCode);
    const std::string expected[] = {
        "\xC9" + bar + "\xBB",
        Framed(blankLine),
        Framed(c.lines[0]),
        Framed(c.lines[1]),
        Framed(c.lines[2]),
        Framed(blankLine),
        Framed(blankLine),
        Framed("    Quit    goto Main menu    "),
        Framed("    Retry        Ignore       "),
        Framed(blankLine),
        "\xC8" + bar + "\xBC",
    };
    // The eleven expected strings run from the top edge at row 8 to the bottom edge at row 18,
    // hence the index row - 8.
    for (int row = 8; row <= 18; ++row)
      EXPECT_EQ(BoxRow(row), expected[row - 8]) << "row " << row;
    const std::vector<uint16_t> after = Cells();
    for (int offset = 0; offset < screenRows * screenCols; ++offset) {
      if (!InBox(offset)) {
        ASSERT_EQ(after[offset], before[offset]) << offset;
      }
    }
    ExpectCursorAndColoursKept();
  }
}

// The box on a colour screen over a screen of dots: frame, message and
// answers black on red, the hot keys yellow on red.
TEST_F(ErrorBoxTest, TheBoxAsTheEyeSeesItInItsColours) {
  tm.terminal.videoMode = 3;
  for (int offset = 0; offset < screenRows * screenCols; ++offset)
    tm.machine.console().SetCellWord(offset, 0x072E);
  HoldOpen(24);
  // Rows 7 and 19 are included to show that the lines next to the box stay as they were. Under
  // each row stand its attributes with their run lengths, which add up to 80: in the answer rows
  // 23 + 5 + 1 puts the first hot key at column 29, and 12 + 1 more the second at 42.
  EXPECT_EQ(
      test::ScreenPicture(tm, 7, 19),
      R"(|................................................................................|
  07*80
|.......................╔══════════════════════════════╗.........................|
  07*23 40*32 07*25
|.......................║                              ║.........................|
  07*23 40*32 07*25
|.......................║        DEVICE TIMEOUT        ║.........................|
  07*23 40*32 07*25
|.......................║   CHECK TO SEE IF PRINTER    ║.........................|
  07*23 40*32 07*25
|.......................║  IS 'ON LINE' and PRESS 'R'  ║.........................|
  07*23 40*32 07*25
|.......................║                              ║.........................|
  07*23 40*32 07*25
|.......................║                              ║.........................|
  07*23 40*32 07*25
|.......................║    Quit    goto Main menu    ║.........................|
  07*23 40*5 4E*1 40*12 4E*1 40*13 07*25
|.......................║    Retry        Ignore       ║.........................|
  07*23 40*5 4E*1 40*12 4E*1 40*13 07*25
|.......................║                              ║.........................|
  07*23 40*32 07*25
|.......................╚══════════════════════════════╝.........................|
  07*23 40*32 07*25
|................................................................................|
  07*80
)");
}

TEST_F(ErrorBoxTest, ColoursFollowTheVideoModeOfTheFirstBox) {
  struct Case {
    int mode;
    uint8_t box, hot;
  };
  std::vector<Case> cases;
  // In these modes the box is black on grey and the hot keys are the reverse, grey on black.
  for (int mode : {0, 2, 5, 7}) cases.push_back({mode, 0x70, 0x07});
  for (int mode : {1, 3, 4, 6, 8, 9, 10, 13, 14, 15, 16})
    cases.push_back({mode, 0x40, 0x4E});
  // Modes 11 and 12 and the values above 16 get the same colours as the first group, not the red
  // box.
  for (int mode : {11, 12, 0x12, 0x13, 255})
    cases.push_back({mode, 0x70, 0x07});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Without fresh cells each later case would keep the colours chosen for mode 0.
    boxCells = ErrorBoxCells{};
    tm.terminal.videoMode = c.mode;
    HoldOpen(27);
    for (int row = 8; row <= 18; ++row) {
      for (int column = 24; column <= 55; ++column) {
        const bool hot =
            (row == 15 || row == 16) && (column == 29 || column == 42);
        ASSERT_EQ(tm.Attr(row, column), hot ? c.hot : c.box)
            << row << "," << column;
      }
    }
    // The attributes alone would not show that the hot cells hold the answer letters, so the
    // letters are checked too, at index column - 1.
    EXPECT_EQ(tm.Row(15)[28], 'Q');
    EXPECT_EQ(tm.Row(15)[41], 'M');
    EXPECT_EQ(tm.Row(16)[28], 'R');
    EXPECT_EQ(tm.Row(16)[41], 'I');
  }
}

TEST_F(ErrorBoxTest, KeysGiveTheAnswerAndTheScreenComesBack) {
  struct Case {
    const char* name;
    std::vector<KeyValue> keys;
    Choice choice;
  };
  // The extended keys guard against reading a scan code as a character: Page Down has scan code
  // 81, which is also the code of Q. The last case ends with R, which must be the first key to
  // give an answer.
  const Case cases[] = {
      {"Q", {"Q"}, Choice::Quit},
      {"q", {"q"}, Choice::Quit},
      {"r", {"r"}, Choice::Retry},
      {"I", {"I"}, Choice::Ignore},
      {"m", {"m"}, Choice::Menu},
      // Extended keys whose scan codes read as the answer letters:
      // Page Down, Insert, Page Up, Right.
      {"keys that do nothing",
       {ExtendedKey(scan::pageDown), ExtendedKey(scan::insert),
        ExtendedKey(scan::pageUp), ExtendedKey(scan::right),
        ExtendedKey(scan::up), KeyValue(1, keyEnter), KeyValue(1, keyEsc), "x",
        " ", "1", "R"},
       Choice::Retry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint16_t> before = Cells();
    const unsigned beeps = tm.machine.console().BeepCount();
    EXPECT_EQ(Answer(53, c.keys), c.choice);
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(tm.machine.console().BeepCount(), beeps);
    // An empty queue shows that the keys without effect were read and passed over, and that the
    // box went on waiting until the last one.
    EXPECT_FALSE(tm.terminal.KeysLeft());
    ExpectCursorAndColoursKept();
  }
}

TEST_F(ErrorBoxTest, SecondBoxSavesTheScreenAnew) {
  EXPECT_EQ(Answer(27, {"r"}), Choice::Retry);
  // What lies under the box changes between the two boxes.
  for (int column = 24; column <= 55; ++column)
    tm.machine.console().SetCellWord(12 * 80 + column - 1, 0x1E5A);
  // Row 13, offsets 983 to 1014, now differs from what the first box saved. A second box that put
  // back the old copy would bring the pattern back there and fail the comparison.
  const std::vector<uint16_t> before = Cells();
  EXPECT_EQ(Answer(27, {"i"}), Choice::Ignore);
  EXPECT_EQ(Cells(), before);
}

// The mode changes to monochrome between two boxes: the second is drawn
// in, and puts back, the monochrome screen, in the first box's colours.
TEST_F(ErrorBoxTest, ModeIsAskedForTheScreenEveryTimeButColoursOnce) {
  tm.terminal.videoMode = 3;
  EXPECT_EQ(Answer(24, {"r"}), Choice::Retry);
  EXPECT_EQ(screen.screenSegment, 0xB800);

  tm.terminal.videoMode = 7;
  // Taken after the change of mode, so this is the screen the second box has to put back.
  const std::vector<uint16_t> before = Cells();
  EXPECT_EQ(Answer(24, {"i"}), Choice::Ignore);
  EXPECT_EQ(screen.screenSegment, 0xB000);
  EXPECT_EQ(Cells(), before);

  // A first box in mode 7 would be 0x70 with 0x07 hot keys. This one still has 0x40 and 0x4E,
  // because boxCells keeps the choice made in mode 3.
  HoldOpen(24);
  EXPECT_EQ(BoxRow(8), "\xC9" + std::string(30, '\xCD') + "\xBB");
  EXPECT_EQ(BoxRow(15), Framed("    Quit    goto Main menu    "));
  EXPECT_EQ(tm.Attr(8, 24), 0x40);
  EXPECT_EQ(tm.Attr(15, 29), 0x4E);
}

// A line of another length would push the right edge of the frame out of column 55. The range
// takes in negative numbers and numbers without a message of their own.
TEST(MessageLines, EveryLineIsThirtyCharacters) {
  for (int number = -2; number <= 300; ++number) {
    for (const std::string& line : MessageLines(static_cast<int16_t>(number)))
      ASSERT_EQ(line.size(), 30u) << number;
  }
}

// Every message the box has, against the list in tests/data.
TEST(MessageLines, TextsAreExact) {
  // The lines for -1 stand for the general message, and the loop below leaves out each number
  // whose lines equal them.
  const std::array<std::string, 3> plain = MessageLines(-1);
  std::string text =
      "# The error box's message lines for each number that has them, each\n"
      "# line between bars. Every other number shows the first entry.\n";
  // Only the first line of an entry carries its number, right-aligned in four places; the other
  // two have four spaces there. Number 71 begins "  71 |". A label must not be longer than four
  // characters, or the unsigned subtraction would wrap round.
  const auto add = [&](const std::string& number,
                       const std::array<std::string, 3>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string label = i == 0 ? number : "";
      label.insert(0, 4 - label.size(), ' ');
      text += label + " |" + lines[i] + "|\n";
    }
  };
  add("any", plain);
  for (int number = 0; number <= 300; ++number) {
    const auto lines = MessageLines(static_cast<int16_t>(number));
    if (lines != plain) add(std::to_string(number), lines);
  }
  // The whole text is compared at once, so a message added, dropped or reworded for a number from
  // 0 to 300 shows as a difference.
  test::ExpectGoldenText("error_messages.txt", text);
}

}  // namespace
}  // namespace vantrel
