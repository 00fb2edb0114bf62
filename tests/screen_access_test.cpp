// Screen cells copied to and from area images through screen memory.
#include "toolkit/screen_access.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

// A different character and attribute in every cell, so that a cell copied
// from or to the wrong place shows.
uint16_t PatternWord(int cellOffset) {
  // Characters run from 33 to 122, so no cell is blank, and the attribute goes up by one after 90
  // cells. No pair comes twice on the 2000 cells: offset 1999 is 22 * 90 + 19, which gives
  // character 52 and attribute 23.
  const int ch = 33 + cellOffset % 90;
  const int attr = 1 + (cellOffset / 90) % 120;
  return static_cast<uint16_t>(ch | attr << 8);
}

class ScreenAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int offset = 0; offset < screenRows * screenCols; ++offset)
      tm.machine.console().SetCellWord(offset, PatternWord(offset));
  }

  // DetectScreen takes the mode from the machine, so it has to be on the terminal first; the loops
  // then reuse screen for the next mode.
  void Detect(int mode) {
    tm.terminal.videoMode = mode;
    DetectScreen(tm.machine, screen);
  }

  const Cell& At(int row, int column) const {
    return tm.machine.console().At(row, column);
  }

  TestMachine tm;
  ScreenAccess screen;
};

struct ModeCase {
  int mode;
  uint16_t segment;
  int16_t colourScreen;
};

TEST_F(ScreenAccessTest, ModeChoosesSegment) {
  // The border lies between 6 and 7: up to 6 the colour text memory at 0xB800 goes with
  // colourScreen -1, from 7 on the monochrome memory at 0xB000 with 0, even for 0x13 and 255.
  const ModeCase cases[] = {
      {0, 0xB800, -1}, {3, 0xB800, -1},   {6, 0xB800, -1},
      {7, 0xB000, 0},  {0x13, 0xB000, 0}, {255, 0xB000, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    Detect(c.mode);
    // Starts at a value no case expects, so a call that leaves it unset fails.
    int16_t mode = -1;
    GetVideoMode(tm.machine, mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(screen.videoMode, c.mode);
    EXPECT_EQ(screen.screenSegment, c.segment);
    EXPECT_EQ(screen.colourScreen, c.colourScreen);

    // A copy on either screen leaves interrupts on.
    std::string chars, attrs;
    SaveScreenArea(tm.machine, screen, 3, 5, 2, 6, chars, attrs);
    RestoreScreenArea(tm.machine, screen, 3, 5, 2, 6, chars, attrs);
    EXPECT_TRUE(tm.machine.InterruptsEnabled());
  }
}

TEST_F(ScreenAccessTest, SaveGivesRowMajorImageAndDiscardsOldContents) {
  for (int mode : {3, 7}) {
    SCOPED_TRACE(mode);
    Detect(mode);
    // One string starts longer than the 33 bytes to come and the other shorter, so appending, or
    // overwriting without cutting, shows in the sizes.
    std::string chars(500, 'x'), attrs = "old";
    // Columns 70 to 80 reach the right edge, where the step from one row to the next must be the
    // screen's 80 cells and not the area's 11.
    SaveScreenArea(tm.machine, screen, 4, 70, 3, 11, chars, attrs);
    ASSERT_EQ(chars.size(), 33u);
    ASSERT_EQ(attrs.size(), 33u);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 11; ++c) {
        const Cell& cell = At(4 + r, 70 + c);
        // The image has no gaps between rows: the cell in its second row and third column is at 1
        // * 11 + 2 = 13.
        EXPECT_EQ(static_cast<uint8_t>(chars[r * 11 + c]), cell.ch);
        EXPECT_EQ(static_cast<uint8_t>(attrs[r * 11 + c]), cell.attr);
      }
    }
  }
}

TEST_F(ScreenAccessTest, EdgeAreas) {
  Detect(3);
  std::string chars, attrs;
  // The last cell of the screen, cell offset 24 * 80 + 79.
  SaveScreenArea(tm.machine, screen, 25, 80, 1, 1, chars, attrs);
  const uint16_t last = PatternWord(24 * 80 + 79);
  EXPECT_EQ(chars, std::string(1, static_cast<char>(last & 0xFF)));
  EXPECT_EQ(attrs, std::string(1, static_cast<char>(last >> 8)));

  // No rows: two empty strings, whatever they held.
  chars = "abc";
  attrs = "def";
  SaveScreenArea(tm.machine, screen, 1, 1, 0, 5, chars, attrs);
  EXPECT_EQ(chars, "");
  EXPECT_EQ(attrs, "");

  // The whole screen.
  SaveScreenArea(tm.machine, screen, 1, 1, 25, 80, chars, attrs);
  ASSERT_EQ(chars.size(), 2000u);
  EXPECT_EQ(static_cast<uint8_t>(chars[0]), PatternWord(0) & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(attrs[1999]), PatternWord(1999) >> 8);
}

TEST_F(ScreenAccessTest, RestoreWritesOnlyTheAreaAndLeavesCursorAndColours) {
  for (int mode : {3, 7}) {
    SCOPED_TRACE(mode);
    Detect(mode);
    tm.machine.MoveCursor(20, 33);
    tm.machine.SetColours(14, 1);
    // Read back after SetColours, so the check at the end holds without working the attribute out
    // here.
    const uint8_t attribute = tm.machine.console().Attribute();

    // Any image of the right size can be written, not only a saved one.
    RestoreScreenArea(tm.machine, screen, 10, 40, 2, 3, "ABCDEF",
                      "\x11\x22\x33\x44\x55\x66");
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenCols; ++column) {
        const int offset = (row - 1) * screenCols + (column - 1);
        const bool inside =
            row >= 10 && row <= 11 && column >= 40 && column <= 42;
        if (inside) continue;
        ASSERT_EQ(tm.machine.console().CellWord(offset), PatternWord(offset))
            << row << "," << column;
      }
    }
    EXPECT_EQ(At(10, 40), (Cell{'A', 0x11}));
    EXPECT_EQ(At(10, 42), (Cell{'C', 0x33}));
    EXPECT_EQ(At(11, 40), (Cell{'D', 0x44}));
    EXPECT_EQ(At(11, 42), (Cell{'F', 0x66}));
    EXPECT_EQ(tm.machine.console().CursorRow(), 20);
    EXPECT_EQ(tm.machine.console().CursorColumn(), 33);
    EXPECT_EQ(tm.machine.console().Attribute(), attribute);
  }
}

TEST_F(ScreenAccessTest, SaveThenRestoreBringsTheAreaBackExactly) {
  Detect(3);
  std::string chars, attrs;
  SaveScreenArea(tm.machine, screen, 8, 24, 11, 32, chars, attrs);
  // Every cell of the area, rows 8 to 18 and columns 24 to 55, really changes: attribute 0x4E is
  // 78, while the pattern goes no higher than 23. A restore that wrote nothing would therefore
  // show.
  for (int row = 8; row <= 18; ++row)
    for (int column = 24; column <= 55; ++column)
      tm.machine.console().SetCellWord((row - 1) * 80 + column - 1, 0x4E41);
  RestoreScreenArea(tm.machine, screen, 8, 24, 11, 32, chars, attrs);
  for (int offset = 0; offset < screenRows * screenCols; ++offset)
    ASSERT_EQ(tm.machine.console().CellWord(offset), PatternWord(offset))
        << offset;
}

}  // namespace
}  // namespace vantrel
