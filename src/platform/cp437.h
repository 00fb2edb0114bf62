// Code page 437, the character set of the screen cells, against Unicode:
// every byte has one glyph, the control codes included. For terminals that
// cannot show those glyphs, each code also has a plain stand-in.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

// The glyph a cell holding code shows. 0 and 32 are both a blank.
char32_t Cp437ToUnicode(uint8_t code);

// The code whose glyph is codePoint, if code page 437 has it.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

// A piece of a frame, as a terminal's own line-drawing set has them.
// Double and mixed lines come out as the single piece of the same shape.
enum class LinePiece : uint8_t {
  None,
  Horizontal,
  Vertical,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TeeRight,  // ├
  TeeLeft,   // ┤
  TeeDown,   // ┬
  TeeUp,     // ┴
  Cross,
};

// What a terminal limited to ASCII shows for code: a line piece when it is
// part of a frame, with the ASCII character that stands for it (+ - |) when
// the terminal has no line drawing either; else the closest ASCII
// character, '?' when there is none. Never a control code.
struct AsciiGlyph {
  LinePiece piece = LinePiece::None;
  char ascii = '?';
  bool operator==(const AsciiGlyph&) const = default;
};
AsciiGlyph Cp437ToAscii(uint8_t code);

}  // namespace vantrel
