#include "render/font.h"

namespace vantrel::render {

const uint16_t* GlyphColumns(uint8_t byte) {
  // The upper half of the character table repeats the lower in italic on
  // these printers; upright is close enough for a look at the page.
  const int code = byte & 0x7F;
  if (code < fontFirst || code > fontLast) return draftFont[0];
  return draftFont[code - fontFirst];
}

char PrintedChar(uint8_t byte) {
  const int code = byte & 0x7F;
  return code >= fontFirst && code <= fontLast ? static_cast<char>(code) : ' ';
}

}  // namespace vantrel::render
