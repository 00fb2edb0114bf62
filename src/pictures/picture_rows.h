// Pictures for a text terminal: each a block of braille cells (2 x 4 dots
// a cell) or the renderer's plain form, headed by its number and name, as
// many side by side as the width allows. By default a picture is shown in
// its shape on paper, 44 x 22 cells, its rows repeated as the printer's
// dots are taller than wide; as a dot grid it is 44 x 13 cells, a braille
// dot a printed dot.
#pragma once

#include <string>
#include <vector>

namespace vantrel::pictures {

struct ShownPicture {
  int number = 0;
  std::string name;     // ready for the terminal
  std::string picture;  // pictureBytes
};

// The lines to print for pictures on a terminal of columns; dotGrid shows
// every dot as a braille dot.
std::vector<std::string> PictureRows(const std::vector<ShownPicture>& pictures,
                                     int columns, bool utf8, bool dotGrid);

// The width of the terminal on standard output (80 when it is not a
// terminal).
int TerminalColumns();

}  // namespace vantrel::pictures
