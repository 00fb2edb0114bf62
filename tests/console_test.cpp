// The cell model's output rules: fit, wrap, scroll and the control codes.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

// The cursor moves on as soon as column 80 is filled, not when the next character comes.
TEST(ConsoleWriteText, EightyCharactersFillTheRowAndMoveToTheNext) {
  Console console;
  console.WriteText(std::string(80, 'x'));
  EXPECT_EQ(RowText(console, 1), std::string(80, 'x'));
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 1);
}

// Text longer than the rest of the row starts on a new one, even from column 1. So row 1 stays
// empty, 80 characters fill row 2 and the last one goes to row 3.
TEST(ConsoleWriteText, EightyOneCharactersStartWithALineEnd) {
  Console console;
  console.WriteText(std::string(81, 'x'));
  EXPECT_EQ(RowText(console, 1), "");
  EXPECT_EQ(RowText(console, 2), std::string(80, 'x'));
  EXPECT_EQ(RowText(console, 3), "x");
  EXPECT_EQ(console.CursorColumn(), 2);
}

TEST(ConsoleWriteText, TextThatDoesNotFitTheRestOfTheRowStartsOnTheNext) {
  Console console;
  ASSERT_EQ(console.MoveCursor(5, 76), 0);
  console.WriteText("abcdef");
  EXPECT_EQ(RowText(console, 5), "");
  EXPECT_EQ(RowText(console, 6), "abcdef");
  console.MoveCursor(8, 75);
  console.WriteText("abcdef");  // exactly fits columns 75 to 80
  EXPECT_EQ(RowText(console, 8).substr(74), "abcdef");
  EXPECT_EQ(console.CursorRow(), 9);
}

TEST(ConsoleScroll, LineEndsOnRows24And25ScrollRowsOneTo24) {
  for (int row : {24, 25}) {
    Console console;
    console.MoveCursor(1, 1);
    console.WriteText("top");
    console.MoveCursor(2, 1);
    console.WriteText("second");
    console.MoveCursor(25, 1);
    console.WriteText("bottom");
    // Both rows must end the same way: rows 1 to 24 move up by one and the cursor stands at 24,1.
    // Starting from column 10 shows that the column is reset.
    console.MoveCursor(row, 10);
    console.NewLine();
    EXPECT_EQ(RowText(console, 1), "second") << "row " << row;
    EXPECT_EQ(RowText(console, 24), "") << "row " << row;
    EXPECT_EQ(RowText(console, 25), "bottom") << "row 25 never scrolls";
    EXPECT_EQ(console.CursorRow(), 24);
    EXPECT_EQ(console.CursorColumn(), 1);
  }
}

TEST(ConsoleScroll, WritingPastColumn80OfRow24Scrolls) {
  Console console;
  console.MoveCursor(1, 1);
  console.WriteText("gone");
  console.MoveCursor(24, 80);
  console.WriteText("z");
  // Filling column 80 ends the line at once, so the z has already moved up with its row.
  EXPECT_EQ(RowText(console, 23).back(), 'z');
  EXPECT_EQ(RowText(console, 1), "");
  EXPECT_EQ(console.CursorRow(), 24);
}

TEST(ConsoleWriteText, ControlCodesActInsteadOfBeingShown) {
  struct Case {
    std::string text;
    int row, column;  // cursor afterwards, from 5,5
    std::string row5;
    unsigned beeps;
  };
  // The a goes to column 5 and leaves the cursor at 6. From there a tab goes on to column 9, so b
  // leaves the cursor at 10; \n and \r both start the next row, where b takes column 1; 0x1d twice
  // goes back to 4. 0x1b is the exception: it is shown as a character.
  const Case cases[] = {
      {"a\x07", 5, 6, "    a", 1},     {"a\tb", 5, 10, "    a   b", 0},
      {"a\nb", 6, 2, "    a", 0},      {"a\rb", 6, 2, "    a", 0},
      {"a\x0b", 1, 1, "    a", 0},     {"a\x1c", 5, 7, "    a", 0},
      {"a\x1d\x1d", 5, 4, "    a", 0}, {"a\x1e", 4, 6, "    a", 0},
      {"a\x1f", 6, 6, "    a", 0},     {"a\x1b", 5, 7, "    a\x1b", 0},
  };
  for (const Case& c : cases) {
    Console console;
    console.MoveCursor(5, 5);
    console.WriteText(c.text);
    EXPECT_EQ(console.CursorRow(), c.row) << c.text;
    EXPECT_EQ(console.CursorColumn(), c.column) << c.text;
    EXPECT_EQ(RowText(console, 5), c.row5) << c.text;
    EXPECT_EQ(console.BeepCount(), c.beeps) << c.text;
  }
  // Form feed also clears the screen, so it cannot share the table, whose rows expect the a to
  // stay.
  Console console;
  console.WriteText("abc\x0c");
  EXPECT_EQ(RowText(console, 1), "");
  EXPECT_EQ(console.CursorRow(), 1);
}

TEST(ConsoleWriteNumber, SignDigitsAndATrailingBlank) {
  Console console;
  console.WriteNumber(24);
  console.WriteNumber(-3);
  console.WriteNumber(0);
  // The parts are " 24 ", "-3 " and " 0 ": a blank stands where a minus would, and RowText leaves
  // off the blank at the end of the row.
  EXPECT_EQ(RowText(console, 1), " 24 -3  0");
}

TEST(ConsoleWriteFormatted, FieldsCutOrPadTheirTexts) {
  Console console;
  // A field is as wide as its two backslashes and the blanks between them: 2 + 6 = 8 for ABC,
  // which is padded, and 2 + 2 = 4 for .DAT, which just fits.
  console.WriteFormatted("\\      \\\\  \\", {"ABC", ".DAT"});
  console.NewLine();
  console.WriteFormatted("[\\  \\]", {"LONGNAME"});
  EXPECT_EQ(RowText(console, 1), "ABC     .DAT");
  EXPECT_EQ(RowText(console, 2), "[LONG]");
}

TEST(ConsoleColours, AttributeFromForegroundAndBackground) {
  Console console;
  // Foregrounds from 16 add blink, and only the low three bits of the background count: 23 on 1 is
  // 0x80 + 0x10 + 7 = 0x97, and 7 on 9 is 0x17.
  const struct {
    int fg, bg;
    uint8_t attr;
  } cases[] = {{7, 0, 0x07},  {0, 0, 0x00},  {0, 4, 0x40},
               {14, 4, 0x4E}, {23, 1, 0x97}, {7, 9, 0x17}};
  for (const auto& c : cases) {
    ASSERT_EQ(console.SetColours(c.fg, c.bg), 0);
    EXPECT_EQ(console.Attribute(), c.attr) << c.fg << " on " << c.bg;
  }
  EXPECT_EQ(console.SetColours(32, 0), 5);
  EXPECT_EQ(console.SetColours(7, 16), 5);
  console.SetColours(7, 4);
  console.ClearScreen();
  EXPECT_EQ(console.At(25, 80).attr, 0x47);
}

TEST(ConsoleCursor, OutOfRangeIsAnIllegalCallAndZeroKeepsACoordinate) {
  Console console;
  EXPECT_EQ(console.MoveCursor(26, 1), 5);
  EXPECT_EQ(console.MoveCursor(1, 81), 5);
  ASSERT_EQ(console.MoveCursor(10, 20), 0);
  ASSERT_EQ(console.MoveCursor(0, 5), 0);
  EXPECT_EQ(console.CursorRow(), 10);
  EXPECT_EQ(console.CursorColumn(), 5);
  int code = 0;
  // Row 0 is refused here, though MoveCursor takes it as keeping the row.
  EXPECT_EQ(console.ScreenCharAt(0, 1, code), 5);
  EXPECT_EQ(console.SetCursorShape(0, 32), 5);
}

TEST(ConsoleCells, CellWordsAreCharacterLowAttributeHigh) {
  Console console;
  console.SetColours(14, 4);
  console.MoveCursor(25, 80);
  console.WriteText("Q");
  // Cells count from 0 along the rows, so 24 * 80 + 79 = 1999 is row 25, column 80.
  EXPECT_EQ(console.CellWord(24 * 80 + 79), 0x4E00 | 'Q');
  console.SetCellWord(0, 0x70C9);
  EXPECT_EQ(console.At(1, 1).ch, 0xC9);
  EXPECT_EQ(console.At(1, 1).attr, 0x70);
}

}  // namespace
}  // namespace vantrel
