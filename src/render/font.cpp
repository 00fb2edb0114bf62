// The font's tables are made at build time; here is what a glyph code
// stands for: code page 437 and the national glyphs kept below blank, as
// Unicode for the text layer and as ASCII for a plain view.
#include "render/font.h"

#include "platform/cp437.h"

namespace vantrel::render {

const uint16_t* GlyphColumns(uint8_t glyph) { return draftFont[glyph]; }

bool IsFramePiece(uint8_t glyph) { return glyph >= 0xB0 && glyph <= 0xDF; }

char32_t GlyphUnicode(uint8_t glyph) {
  switch (glyph) {
    case glyphDiaeresis:
      return U'\u00A8';
    case glyphCurrency:
      return U'\u00A4';
    case glyphOSlashUp:
      return U'\u00D8';
    case glyphOSlashDown:
      return U'\u00F8';
    default:
      break;
  }
  // The section sign is code page 437's own; other control codes, delete
  // and the no-break space print as a blank.
  if ((glyph < ' ' && glyph != glyphSection) || glyph == 0x7F ||
      glyph == 0xFF) {
    return U' ';
  }
  return Cp437ToUnicode(glyph);
}

char PrintedChar(uint8_t glyph) {
  if (glyph >= ' ' && glyph < 0x7F) return static_cast<char>(glyph);
  switch (glyph) {
    case glyphSection:
      return 'S';
    case glyphDiaeresis:
      return '"';
    case glyphCurrency:
      return '*';
    case glyphOSlashUp:
      return 'O';
    case glyphOSlashDown:
      return 'o';
    default:
      break;
  }
  if (glyph < ' ' || glyph == 0x7F || glyph == 0xFF) return ' ';
  return Cp437ToAscii(glyph).ascii;
}

}  // namespace vantrel::render
