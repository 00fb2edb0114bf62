// The page model as text for a terminal: every picture, numbered as a
// label, in braille (44 x 13 cells for an 88 x 52 picture) with the lines
// of text printed beside it; other text as lines of its own.
#pragma once

#include <iosfwd>

#include "render/page_model.h"

namespace vantrel::render {

// With utf8 false, the plain form of the pictures.
void WriteTerminalView(const PageModel& model, bool utf8, std::ostream& out);

}  // namespace vantrel::render
