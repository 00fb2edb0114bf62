// A matrix symbol as printer dots in the place of a label's picture: 88
// dot columns at 120 an inch by 52 dot rows at 72 an inch, sent as 13
// bands of four rows, each band line one bit image of the top four pins.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "codes/symbols.h"

namespace vantrel {

// How big a module prints: whole dot columns (1/120 inch) and rows (1/72).
struct ModuleDots {
  int columns = 0;
  int rows = 0;
};

struct PictureCode {
  ModuleDots dots;
  int left = 0;  // dot columns before the symbol
  int top = 0;   // dot rows above it
  // Each band line's graphics: the bit image (ESC L, 88 columns) a
  // picture's band is sent as, so the text stands where it stands beside a
  // picture.
  std::array<std::string, 13> bands;
};

// The quiet zone a matrix or linear symbol needs on each side, in modules.
int QuietModules(CodeType type);

// The widest square symbol of type that fits, in modules.
int MostModulesInPicture(CodeType type);

// The symbol laid out in the picture's place with its quiet zone; none
// when it does not fit.
std::optional<PictureCode> CodeInPicture(const Symbol& symbol);

}  // namespace vantrel
