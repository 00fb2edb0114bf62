#include "letters/drawn_letters.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr int condensedColumns = 14;

// Column c of a condensed cell (1/205.7 inch apart) on the grid of 1/240
// inch: the nearest of its columns.
constexpr int CondensedColumn(int c) { return (7 * c + 3) / 6; }

}  // namespace

std::span<const DrawnLetter> DrawnLetters() {
  return {drawnLetterTable, drawnLetterCount};
}

const DrawnLetter* FindDrawnLetter(char32_t code) {
  const std::span<const DrawnLetter> letters = DrawnLetters();
  const auto at =
      std::lower_bound(letters.begin(), letters.end(), code,
                       [](const DrawnLetter& letter, char32_t wanted) {
                         return letter.code < wanted;
                       });
  return at != letters.end() && at->code == code ? &*at : nullptr;
}

int LetterColumnUnits(LabelPitch pitch) {
  switch (pitch) {
    case LabelPitch::elite:
      return 10;
    case LabelPitch::condensed:
      return 6;
    case LabelPitch::pica:
      break;
  }
  return 12;
}

std::vector<uint16_t> LetterImage(const DrawnLetter& letter, LabelPitch pitch,
                                  bool emphasized) {
  std::vector<uint16_t> image;
  if (pitch == LabelPitch::condensed) {
    image.assign(condensedColumns, 0);
    for (int c = 0; c < letterColumns; ++c) {
      image[static_cast<size_t>(CondensedColumn(c))] |= letter.columns[c];
    }
  } else {
    image.assign(letter.columns, letter.columns + letterColumns);
  }
  // Only pica has a 9-pin image; the others print pins 1 to 8.
  if (pitch != LabelPitch::pica) {
    for (uint16_t& column : image) column &= 0xFF;
  }
  if (emphasized) {
    for (size_t c = image.size(); c-- > 1;) image[c] |= image[c - 1];
  }
  return image;
}

std::optional<RecognizedLetter> RecognizeLetter(
    std::span<const uint16_t> columns, int columnUnits) {
  for (const LabelPitch pitch :
       {LabelPitch::pica, LabelPitch::elite, LabelPitch::condensed}) {
    if (LetterColumnUnits(pitch) != columnUnits) continue;
    for (const DrawnLetter& letter : DrawnLetters()) {
      for (const bool emphasized : {false, true}) {
        const std::vector<uint16_t> image =
            LetterImage(letter, pitch, emphasized);
        if (std::equal(image.begin(), image.end(), columns.begin(),
                       columns.end())) {
          return RecognizedLetter{letter.code, pitch, emphasized};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace vantrel
