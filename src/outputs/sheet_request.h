// What a command line asks of a label-sheet product, as plain data: the
// renderer puts the labels on it, vantrel only passes it on.
#pragma once

#include <string>

#include "platform/dot_size.h"
#include "platform/label_pitch.h"

namespace vantrel::outputs {

struct SheetRequest {
  std::string name;  // --sheet; empty for no sheet
  int firstLabel = 1;
  bool outline = false;
  double offsetXMm = 0;  // across, right
  double offsetYMm = 0;  // down
  // The lines the labels may have (--width, --pitch), which the box
  // takes in.
  int lineCharacters = defaultLineCharacters;
  LabelPitch pitch = LabelPitch::pica;
  bool fill = false;  // --fill: enlarged to the product's label
  // --code: the type of the labels' code (as vantrel --code names it); a
  // code in the text column stands above the picture, which the box takes
  // in, and a postal code's bars must keep their tolerances at the scale.
  std::string code{};
  // The printed dot's diameter, on which those bars are measured.
  double dotMm = defaultDotMm;
};

}  // namespace vantrel::outputs
