// How wide the lines of a label are: the pitch of their characters and how
// many fit beside the picture. Widths across are in 1/1440 inch, which
// holds the picture's columns (1/120 inch) and every pitch's cell whole.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

enum class LabelPitch { pica, elite, condensed };

// The characters of the entry screen's field, which every label takes.
constexpr int defaultLineCharacters = 22;
// The paper of a label run: continuous stock, 4 inches across.
constexpr int stockWidthUnits = 4 * 1440;

// "pica", "elite" or "condensed".
std::string_view PitchName(LabelPitch pitch);
std::optional<LabelPitch> PitchNamed(std::string_view name);
// Characters an inch, as the man page gives them: 10, 12 and 17.
int CharactersPerInch(LabelPitch pitch);
// One character's cell (condensed print is 17.14 an inch).
int CellUnits(LabelPitch pitch);
// Condensed print cannot be emphasized on a 9-pin printer: it is struck
// twice, one strike on the other, instead of twice 1/120 inch apart.
bool Emphasized(LabelPitch pitch);

// From the label's left edge to the right of its last dot: the picture's
// 88 columns, four blanks and characters at pitch, with the second strike
// of emphasized print.
int LabelLineUnits(int characters, LabelPitch pitch);
// The most characters whose line ends within widthUnits; 0 when not one.
int LineCharactersWithin(int widthUnits, LabelPitch pitch);

}  // namespace vantrel
