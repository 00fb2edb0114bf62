// Code page 437, the character set of the screen cells, against Unicode:
// every byte has one glyph, the control codes included.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

// The glyph a cell holding code shows. 0 and 32 are both a blank.
char32_t Cp437ToUnicode(uint8_t code);

// The code whose glyph is codePoint, if code page 437 has it.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

}  // namespace vantrel
