// Dots shown on a terminal: braille cells of 2 x 4 dots where the locale
// can show them, one ASCII character a cell where it cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::render {

// A bitmap of dots, row-major, one byte a dot, non-zero a dot.
struct DotGrid {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> dots;
  bool At(int x, int y) const;  // false outside the grid
};

// The grid as lines of text for a terminal: with utf8, braille cells of
// 2 x 4 dots each (U+2800 + dot bits), one line per 4 dot rows; without,
// a plain form of one ASCII character per 2 x 4 cell. The last cell
// column and row are padded with blank dots.
std::vector<std::string> TerminalRows(const DotGrid& grid, bool utf8);

// The grid with its rows resampled so that each dot of the result is as
// tall as it is wide on paper, for dots heightOverWidth times as tall as
// wide: a terminal cell about twice as tall as wide makes braille dots
// square, so a picture that prints round looks round. Rows are repeated
// (or, for dots wider than tall, merged) and no dot is lost.
DotGrid PaperShape(const DotGrid& grid, double heightOverWidth);

// Whether the character set of the locale in use is UTF-8.
bool LocaleIsUtf8();

}  // namespace vantrel::render
