#include "platform/label_pitch.h"

#include "platform/label_format.h"

namespace vantrel {

namespace {

constexpr int pictureUnits = pictureWidth * 1440 / pictureColumnsPerInch;
constexpr int secondStrikeUnits = 1440 / 120;

}  // namespace

std::string_view PitchName(LabelPitch pitch) {
  switch (pitch) {
    case LabelPitch::elite:
      return "elite";
    case LabelPitch::condensed:
      return "condensed";
    case LabelPitch::pica:
      break;
  }
  return "pica";
}

std::optional<LabelPitch> PitchNamed(std::string_view name) {
  for (const LabelPitch pitch :
       {LabelPitch::pica, LabelPitch::elite, LabelPitch::condensed}) {
    if (name == PitchName(pitch)) return pitch;
  }
  return std::nullopt;
}

int CharactersPerInch(LabelPitch pitch) {
  switch (pitch) {
    case LabelPitch::elite:
      return 12;
    case LabelPitch::condensed:
      return 17;
    case LabelPitch::pica:
      break;
  }
  return 10;
}

int CellUnits(LabelPitch pitch) {
  switch (pitch) {
    case LabelPitch::elite:
      return 120;
    case LabelPitch::condensed:
      return 84;
    case LabelPitch::pica:
      break;
  }
  return 144;
}

bool Emphasized(LabelPitch pitch) { return pitch != LabelPitch::condensed; }

int LabelLineUnits(int characters, LabelPitch pitch) {
  return pictureUnits + (labelTextIndent + characters) * CellUnits(pitch) +
         (Emphasized(pitch) ? secondStrikeUnits : 0);
}

int LineCharactersWithin(int widthUnits, LabelPitch pitch) {
  const int characters =
      (widthUnits - LabelLineUnits(0, pitch)) / CellUnits(pitch);
  return characters > 0 ? characters : 0;
}

}  // namespace vantrel
