// Braille patterns number their eight dots down the left column (1, 2, 3),
// down the right (4, 5, 6), then the bottom pair (7, 8); dot n is bit n - 1
// of the offset from U+2800.
#include "render/braille.h"

#include <langinfo.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/utf8.h"

namespace vantrel::render {

namespace {

constexpr int cellWidth = 2;
constexpr int cellHeight = 4;

// Bit of the dot at column x (0, 1) and row y (0 to 3) of a cell.
constexpr uint8_t cellBits[cellHeight][cellWidth] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

void AppendBraille(std::string& line, uint8_t bits) {
  AppendUtf8(line, U'\u2800' + bits);
}

// The plain form keeps the shape coarsely: which half of the cell is inked
// and whether it is mostly ink.
char PlainCell(uint8_t bits) {
  const bool top = (bits & 0x1B) != 0;     // rows 0 and 1
  const bool bottom = (bits & 0xE4) != 0;  // rows 2 and 3
  const int count = __builtin_popcount(bits);
  if (count >= 6) return '#';
  if (top && bottom) return ':';
  if (top) return '\'';
  if (bottom) return '.';
  return ' ';
}

}  // namespace

bool DotGrid::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x);
  return index < dots.size() && dots[index] != 0;
}

DotGrid PaperShape(const DotGrid& grid, double heightOverWidth) {
  DotGrid shaped{grid.width, 0, {}};
  if (grid.width <= 0 || grid.height <= 0 || !(heightOverWidth > 0)) {
    return shaped;
  }
  const double rows = std::round(grid.height * heightOverWidth);
  shaped.height = static_cast<int>(std::clamp(rows, 1.0, 64.0 * grid.height));
  shaped.dots.assign(static_cast<size_t>(shaped.width) * shaped.height, 0);
  const double step = static_cast<double>(grid.height) / shaped.height;
  for (int y = 0; y < shaped.height; ++y) {
    // The source rows whose centres fall in this row, or else the one
    // under its centre.
    int first = static_cast<int>(std::ceil(y * step - 0.5));
    int last = static_cast<int>(std::ceil((y + 1) * step - 0.5)) - 1;
    if (last < first) first = last = static_cast<int>((y + 0.5) * step);
    first = std::clamp(first, 0, grid.height - 1);
    last = std::clamp(last, first, grid.height - 1);
    for (int x = 0; x < grid.width; ++x) {
      for (int source = first; source <= last; ++source) {
        if (grid.At(x, source)) {
          shaped.dots[static_cast<size_t>(y) * shaped.width + x] = 1;
          break;
        }
      }
    }
  }
  return shaped;
}

std::vector<std::string> TerminalRows(const DotGrid& grid, bool utf8) {
  std::vector<std::string> rows;
  if (grid.width <= 0 || grid.height <= 0) return rows;
  const int cellsAcross = (grid.width + cellWidth - 1) / cellWidth;
  const int cellsDown = (grid.height + cellHeight - 1) / cellHeight;
  rows.reserve(static_cast<size_t>(cellsDown));
  for (int cellY = 0; cellY < cellsDown; ++cellY) {
    std::string line;
    line.reserve(static_cast<size_t>(cellsAcross) * (utf8 ? 3 : 1));
    for (int cellX = 0; cellX < cellsAcross; ++cellX) {
      uint8_t bits = 0;
      for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
          if (grid.At(cellX * cellWidth + x, cellY * cellHeight + y)) {
            bits |= cellBits[y][x];
          }
        }
      }
      if (utf8) {
        AppendBraille(line, bits);
      } else {
        line += PlainCell(bits);
      }
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

bool LocaleIsUtf8() {
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8";
}

}  // namespace vantrel::render
