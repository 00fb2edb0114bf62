// The letters of European names that the printer's own tables lack, drawn
// by us in the style of the draft font and printed as a bit image of one
// character cell on the text's own line. Their dots come from the text art
// in letters/letters.txt, made into a table at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/label_pitch.h"

namespace vantrel {

constexpr int letterColumns = 12;

struct DrawnLetter {
  char32_t code;
  uint16_t columns[letterColumns];  // pin masks, bit 0 the top pin
};

extern const DrawnLetter drawnLetterTable[];
extern const size_t drawnLetterCount;

// In rising order of code.
std::span<const DrawnLetter> DrawnLetters();
const DrawnLetter* FindDrawnLetter(char32_t code);

// The bit image of one character cell at pitch: pica 12 columns at 120 an
// inch, elite 12 at 144, condensed 14 at 240 (its 12 columns set on the
// finer grid). Pica's is a 9-pin image; elite's and condensed's are 8-pin
// images, as the printer has no 9-pin image at their densities, so a
// letter's ninth row (a cedilla's tail, the foot of g) is left out there.
// Emphasized, each dot is struck again one column to the
// right, as the printer strikes emphasized text 1/120 inch apart.
std::vector<uint16_t> LetterImage(const DrawnLetter& letter, LabelPitch pitch,
                                  bool emphasized);
// Across from one image column to the next, in 1/1440 inch.
int LetterColumnUnits(LabelPitch pitch);

// The letter whose image columns, columnUnits apart, are exactly these.
struct RecognizedLetter {
  char32_t code = 0;
  LabelPitch pitch = LabelPitch::pica;
  bool emphasized = false;
};
std::optional<RecognizedLetter> RecognizeLetter(
    std::span<const uint16_t> columns, int columnUnits);

}  // namespace vantrel
