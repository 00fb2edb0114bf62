// Pictures for a text terminal: each a block of braille cells (2 x 4 dots
// a cell, so 44 x 13 cells) or the renderer's plain form, headed by its
// number and name, as many side by side as the width allows.
#pragma once

#include <string>
#include <vector>

namespace vantrel::pictures {

struct ShownPicture {
  int number = 0;
  std::string name;     // ready for the terminal
  std::string picture;  // pictureBytes
};

// The lines to print for pictures on a terminal of columns.
std::vector<std::string> PictureRows(const std::vector<ShownPicture>& pictures,
                                     int columns, bool utf8);

// The width of the terminal on standard output (80 when it is not a
// terminal).
int TerminalColumns();

}  // namespace vantrel::pictures
