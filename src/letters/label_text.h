// A label line's characters as a 9-pin ESC/P printer prints them, in the
// emphasized text of the line: ASCII as it is; the upper half of code page
// 437 (its accented letters, signs and frames) from the printer's graphics
// character table, which characterTableCommand selects once for the run;
// the few that only a national set holds by switching to that set for
// them and back to USA at once; and the drawn letters as a bit image of
// one character cell at the density of the pitch, with emphasis drawn in.
#pragma once

#include <string>
#include <string_view>

#include "platform/label_pitch.h"

namespace vantrel {

enum class LabelGlyph { None, Ascii, Table, National, Drawn };

LabelGlyph HowPrinted(char32_t code);

// ESC t 1: bytes 128 to 255 print code page 437's characters, not italics.
constexpr std::string_view characterTableCommand = "\x1Bt\x01";
// Whether the line (UTF-8) holds a character of that table.
bool NeedsCharacterTable(std::string_view line);

// The printer's bytes for the line (UTF-8) at pitch; a line of ASCII is
// its own bytes. A character with no way to print is sent as '?'.
std::string LabelTextBytes(std::string_view line, LabelPitch pitch);

}  // namespace vantrel
