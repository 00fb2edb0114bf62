// The draft font of the printer: 12 columns of 9 pins a character, made at
// build time from the text art in render/font/draft.txt.
#pragma once

#include <cstdint>

namespace vantrel::render {

constexpr int fontFirst = ' ';
constexpr int fontLast = '~';
constexpr int fontCharacters = fontLast - fontFirst + 1;
constexpr int fontColumns = 12;
constexpr int fontPins = 9;

// Pin masks, bit 0 the top pin, for the characters blank to "~".
extern const uint16_t draftFont[fontCharacters][fontColumns];

// The columns of a byte as printed: a byte outside blank to "~" prints the
// character of its low seven bits, or blank when that is a control code.
const uint16_t* GlyphColumns(uint8_t byte);

// The ASCII character whose glyph a byte prints, blank for none.
char PrintedChar(uint8_t byte);

}  // namespace vantrel::render
