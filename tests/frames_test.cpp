// The double-line frame.
#include "toolkit/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

// Cells of row from column on, count of them.
std::string Cells(const TestMachine& tm, int row, int column, int count) {
  // Screen columns count from 1 and string positions from 0, so column 27 starts at index 26.
  return tm.Row(row).substr(static_cast<size_t>(column - 1),
                            static_cast<size_t>(count));
}

// Gives each cell attribute 0x07 and the character ch. Keep ch below 0x80: where char is signed, a
// higher one sign-extends and its set bits overwrite the attribute byte.
void FillScreen(TestMachine& tm, char ch) {
  for (int offset = 0; offset < screenRows * screenCols; ++offset)
    tm.machine.console().SetCellWord(offset,
                                     static_cast<uint16_t>(0x0700 | ch));
}

TEST(DrawFrame, TitleFrameLeavesInsideAndSurroundingsUntouched) {
  TestMachine tm;
  FillScreen(tm, '.');
  // Colour 14 on 1 makes attribute 0x1E, which differs from the fill's 0x07, so the attributes
  // tell drawn cells from untouched ones.
  tm.machine.SetColours(14, 1);
  // Row 1, column 28, height 3, width 24: the frame covers rows 1 to 3 and columns 28 to 51, with
  // 22 bar cells between corners.
  DrawFrame(tm.machine, 1, 28, 3, 24);

  const std::string bar(22, '\xCD');
  // Reading 26 cells from column 27 takes in one cell on either side of the frame.
  EXPECT_EQ(Cells(tm, 1, 27, 26), ".\xC9" + bar + "\xBB.");
  EXPECT_EQ(Cells(tm, 2, 27, 26), ".\xBA" + std::string(22, '.') + "\xBA.");
  EXPECT_EQ(Cells(tm, 3, 27, 26), ".\xC8" + bar + "\xBC.");
  EXPECT_EQ(tm.Row(4), std::string(80, '.'));
  EXPECT_EQ(tm.Attr(1, 28), 0x1E);
  EXPECT_EQ(tm.Attr(3, 51), 0x1E);
  EXPECT_EQ(tm.Attr(2, 29), 0x07);
  // Just right of the top-right corner, the last cell drawn.
  EXPECT_EQ(tm.machine.console().CursorRow(), 1);
  EXPECT_EQ(tm.machine.console().CursorColumn(), 52);
}

TEST(DrawFrame, SmallFrames) {
  struct Case {
    int height, width;
    std::vector<std::string> rows;  // from (5, 10)
  };
  const Case cases[] = {
      // No side rows: the bottom corners replace the vertical lines.
      {2, 4, {"\xC9\xCD\xCD\xBB", "\xC8\xCD\xCD\xBC"}},
      {3, 2, {"\xC9\xBB", "\xBA\xBA", "\xC8\xBC"}},
      {4, 3, {"\xC9\xCD\xBB", "\xBA.\xBA", "\xBA.\xBA", "\xC8\xCD\xBC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << "x" << c.width);
    // A new machine for each case keeps an earlier, larger frame from showing through.
    TestMachine tm;
    FillScreen(tm, '.');
    DrawFrame(tm.machine, 5, 10, c.height, c.width);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Cells(tm, 5 + static_cast<int>(i), 10, c.width), c.rows[i]);
    // The row just below the frame must keep its dots; height 2 puts it at row 7.
    EXPECT_EQ(Cells(tm, 5 + c.height, 10, c.width), std::string(c.width, '.'));
  }
}

}  // namespace
}  // namespace vantrel
