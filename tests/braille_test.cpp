// The terminal form of dot grids: braille where UTF-8 can be shown, one
// ASCII character a cell where it cannot.
#include "render/braille.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"

namespace vantrel::render {
namespace {

DotGrid Grid(int width, int height) {
  return DotGrid{width, height,
                 std::vector<uint8_t>(static_cast<size_t>(width * height))};
}

void Set(DotGrid& grid, int x, int y) {
  grid.dots[static_cast<size_t>(y * grid.width + x)] = 1;
}

std::string Braille(int bits) {
  std::string text;
  AppendUtf8(text, U'\u2800' + static_cast<char32_t>(bits));
  return text;
}

TEST(BrailleTest, EachDotOfACellIsItsOwnBrailleDot) {
  struct Case {
    int x, y, bits;
  };
  // Braille dots 1 to 8: left column 1, 2, 3, right column 4, 5, 6, then
  // the bottom pair 7 (left) and 8 (right).
  const Case cases[] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08},
                        {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
  for (const Case& c : cases) {
    DotGrid grid = Grid(2, 4);
    Set(grid, c.x, c.y);
    EXPECT_EQ(TerminalRows(grid, true),
              std::vector<std::string>{Braille(c.bits)})
        << "dot at " << c.x << "," << c.y;
  }
}

TEST(BrailleTest, APictureIsFortyFourByThirteenCells) {
  DotGrid grid = Grid(88, 52);
  for (uint8_t& dot : grid.dots) dot = 1;
  grid.dots[0] = 0;  // top left dot blank
  const std::vector<std::string> rows = TerminalRows(grid, true);
  ASSERT_EQ(rows.size(), 13u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 44u * 3);
  EXPECT_EQ(rows[0].substr(0, 3), Braille(0xFE));
  EXPECT_EQ(rows[12].substr(43 * 3), Braille(0xFF));
}

TEST(BrailleTest, TheLastCellsArePaddedWithBlankDots) {
  DotGrid grid = Grid(3, 5);
  Set(grid, 2, 4);  // the only dot of the partial cell at the bottom right
  const std::vector<std::string> rows = TerminalRows(grid, true);
  const std::vector<std::string> expected = {Braille(0) + Braille(0),
                                             Braille(0) + Braille(0x01)};
  EXPECT_EQ(rows, expected);
}

TEST(BrailleTest, APlainFormShowsWhereACellIsInked) {
  struct Case {
    std::vector<std::pair<int, int>> dots;
    char shown;
  };
  const Case cases[] = {
      {{}, ' '},
      {{{0, 0}}, '\''},
      {{{1, 1}}, '\''},
      {{{0, 3}}, '.'},
      {{{1, 2}}, '.'},
      {{{0, 0}, {1, 3}}, ':'},
      {{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, '#'},
  };
  for (const Case& c : cases) {
    DotGrid grid = Grid(2, 4);
    for (const auto& [x, y] : c.dots) Set(grid, x, y);
    EXPECT_EQ(TerminalRows(grid, false),
              std::vector<std::string>{std::string(1, c.shown)})
        << "cell showing '" << c.shown << "'";
  }
  DotGrid picture = Grid(88, 52);
  const std::vector<std::string> rows = TerminalRows(picture, false);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], std::string(44, ' '));
}

TEST(BrailleTest, OutsideTheGridIsBlank) {
  DotGrid grid = Grid(2, 2);
  for (uint8_t& dot : grid.dots) dot = 1;
  EXPECT_TRUE(grid.At(1, 1));
  EXPECT_FALSE(grid.At(-1, 0));
  EXPECT_FALSE(grid.At(0, 2));
  EXPECT_FALSE(grid.At(2, 0));
  // A grid whose dots are fewer than its size says is blank where none are.
  const DotGrid shortGrid{4, 4, std::vector<uint8_t>(2, 1)};
  EXPECT_TRUE(shortGrid.At(1, 0));
  EXPECT_FALSE(shortGrid.At(3, 3));
  EXPECT_TRUE(TerminalRows(DotGrid{}, true).empty());
}

TEST(BrailleTest, PaperShapeRepeatsRowsAndLosesNoDot) {
  // Row y of the grid holds one dot, at column y: each row can be told.
  DotGrid grid = Grid(52, 52);
  for (int y = 0; y < 52; ++y) Set(grid, y, y);
  // Dots 5/3 as tall as wide: 87 rows, each source row once or twice, in
  // order.
  const DotGrid shaped = PaperShape(grid, 120.0 / 72);
  ASSERT_EQ(shaped.width, 52);
  ASSERT_EQ(shaped.height, 87);
  std::vector<int> repeats(52);
  int last = 0;
  for (int y = 0; y < shaped.height; ++y) {
    int source = -1;
    for (int x = 0; x < 52; ++x) {
      if (shaped.At(x, y)) source = x;
    }
    ASSERT_GE(source, last) << "row " << y;
    last = source;
    ++repeats[static_cast<size_t>(source)];
  }
  for (int y = 0; y < 52; ++y) {
    EXPECT_TRUE(repeats[static_cast<size_t>(y)] == 1 ||
                repeats[static_cast<size_t>(y)] == 2)
        << "source row " << y;
  }
  // Dots wider than tall merge rows, and a dot of either row stays.
  const DotGrid merged = PaperShape(grid, 0.5);
  ASSERT_EQ(merged.height, 26);
  for (int y = 0; y < 26; ++y) {
    EXPECT_TRUE(merged.At(2 * y, y) && merged.At(2 * y + 1, y)) << y;
  }
  EXPECT_EQ(PaperShape(DotGrid{}, 2).height, 0);
}

}  // namespace
}  // namespace vantrel::render
