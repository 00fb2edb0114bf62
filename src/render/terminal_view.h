// The page model as text for a terminal: every picture, numbered as a
// label, in braille with the lines of text printed beside it; other text
// as lines of its own. A picture is shown in its shape on paper (an 88 x 52
// picture at 120 x 72 dots an inch is 44 x 22 cells, taking a terminal
// cell as about twice as tall as wide), or as its dot grid, a braille dot
// a printed dot (44 x 13 cells).
#pragma once

#include <iosfwd>

#include "render/page_model.h"

namespace vantrel::render {

// With utf8 false, the plain form of the pictures.
void WriteTerminalView(const PageModel& model, bool utf8, bool dotGrid,
                       std::ostream& out);

}  // namespace vantrel::render
