// The draft font of the printer: 12 columns of up to 12 pin rows a
// character, made at build time from the text art in render/font/draft.txt
// (and its script glyphs from render/font/script.txt).
// Its codes are those of code page 437 (the printer's graphics table); a
// few codes below blank, which the printer never prints, hold the
// characters of the national sets that code page 437 lacks.
#pragma once

#include <cstdint>

namespace vantrel::render {

constexpr int fontCharacters = 256;
constexpr int fontColumns = 12;
constexpr int fontPins = 9;
// Frames and blocks reach down through the gap to the next 1/6-inch line.
constexpr int fontRows = 12;

// Pin masks, bit 0 the top pin, for every code; blank where none is drawn.
extern const uint16_t draftFont[fontCharacters][fontColumns];

// The letter-quality font, twice as fine both ways: 24 columns 1/240 inch
// apart, 18 rows half a pin apart; blank for the frame pieces, which keep
// their draft form.
constexpr int lqColumns = 2 * fontColumns;
constexpr int lqRows = 2 * fontPins;
extern const uint32_t letterQualityFont[fontCharacters][lqColumns];

// The glyphs of superscript and subscript, about two thirds of the
// draft's height: 7 pin rows, from the top; in the draft's form and in the
// letter-quality one. Frame pieces have none.
constexpr int scriptPins = 7;
extern const uint16_t scriptFont[fontCharacters][fontColumns];
extern const uint32_t letterQualityScriptFont[fontCharacters][lqColumns];

// The national characters kept below blank.
constexpr uint8_t glyphSection = 0x15;     // §
constexpr uint8_t glyphDiaeresis = 0x01;   // ¨
constexpr uint8_t glyphCurrency = 0x02;    // ¤
constexpr uint8_t glyphOSlashUp = 0x03;    // Ø
constexpr uint8_t glyphOSlashDown = 0x04;  // ø

// The columns of a glyph code.
const uint16_t* GlyphColumns(uint8_t glyph);

// Whether a glyph is a frame piece, shade or block, which is never slanted.
bool IsFramePiece(uint8_t glyph);

// The character a glyph code shows, for the text layer.
char32_t GlyphUnicode(uint8_t glyph);

// The ASCII character that stands for a glyph in a plain view, blank for
// none.
char PrintedChar(uint8_t glyph);

}  // namespace vantrel::render
