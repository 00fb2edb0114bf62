// A module is whole dot columns (1/120 inch) by whole dot rows (1/72):
// three by two (1/40 by 1/36 inch) where the symbol fits in the picture's
// place so, else two by one (1/60 by 1/72), the nearest to square the room
// leaves for the larger symbols. Larger modules scan at lower resolutions.
//
// A printed dot is about two columns wide, so each dark run of a module
// row leaves its last dot column blank: the ink then meets the run's width
// and the light modules between keep theirs, as a Code 128 bar does.
//
// The symbol itself stays in the picture's 88 x 52 dots and its quiet
// zone to the left inside them; to the right the quiet zone may run into
// the blanks before the text, above and below into the label's empty
// lines.
#include "codes/label_dots.h"

#include <algorithm>
#include <array>

#include "platform/label_format.h"

namespace vantrel {

namespace {

constexpr int pictureColumns = pictureWidth;  // at 120 an inch
constexpr int pictureRows = pictureHeight;
constexpr int bandRows = labelLineDots;
constexpr int bandCount = labelBandCount;
// Paper that is always blank round the picture: the four blanks before the
// text, counted at the narrowest pitch (20 an inch, 24 columns); the three
// line ends before the first band and the two after the last.
constexpr int blankRightColumns = 24;
constexpr int blankRowsAbove = labelLinesAbove * labelLineDots;
constexpr int blankRowsBelow = labelLinesBelow * labelLineDots;

// Most preferred first.
constexpr std::array<ModuleDots, 2> moduleSizes = {{{3, 2}, {2, 1}}};

struct Fit {
  int left;
  int top;
};

std::optional<Fit> FitIn(int modules, int quiet, ModuleDots moduleDots) {
  const int symbolColumns = modules * moduleDots.columns;
  const int symbolRows = modules * moduleDots.rows;
  const int quietColumns = quiet * moduleDots.columns;
  const int quietRows = quiet * moduleDots.rows;
  if (symbolRows > pictureRows ||
      quietColumns + symbolColumns > pictureColumns) {
    return std::nullopt;
  }
  // Centred when the room allows, else the quiet zone kept on the left.
  const int left = std::max((pictureColumns - symbolColumns) / 2, quietColumns);
  if (pictureColumns + blankRightColumns - left - symbolColumns <
      quietColumns) {
    return std::nullopt;
  }
  const int top = (pictureRows - symbolRows) / 2;
  const int bottom = pictureRows - symbolRows - top;
  if (top + blankRowsAbove < quietRows || bottom + blankRowsBelow < quietRows) {
    return std::nullopt;
  }
  return Fit{left, top};
}

}  // namespace

int QuietModules(CodeType type) {
  switch (type) {
    case CodeType::Qr:
      return 4;
    case CodeType::Code128:
      return 10;
    default:
      return 1;
  }
}

int MostModulesInPicture(CodeType type) {
  int most = 0;
  for (const ModuleDots dots : moduleSizes) {
    for (int modules = 1; modules <= pictureRows; ++modules) {
      if (FitIn(modules, QuietModules(type), dots))
        most = std::max(most, modules);
    }
  }
  return most;
}

std::optional<PictureCode> CodeInPicture(const Symbol& symbol) {
  const ModuleMatrix& matrix = symbol.modules;
  if (matrix.rows == 0 || matrix.rows != matrix.columns) return std::nullopt;
  const int modules = matrix.columns;
  std::optional<Fit> fit;
  ModuleDots moduleDots;
  for (const ModuleDots dots : moduleSizes) {
    fit = FitIn(modules, QuietModules(symbol.type), dots);
    moduleDots = dots;
    if (fit) break;
  }
  if (!fit) return std::nullopt;
  PictureCode code;
  code.dots = moduleDots;
  code.left = fit->left;
  code.top = fit->top;
  for (int band = 0; band < bandCount; ++band) {
    std::string command = "\x1bL";
    command += static_cast<char>(pictureColumns);
    command += '\0';
    command.resize(command.size() + pictureColumns, '\0');
    char* columns = command.data() + 4;
    for (int pin = 0; pin < bandRows; ++pin) {
      const int row = band * bandRows + pin - fit->top;
      if (row < 0 || row >= modules * moduleDots.rows) continue;
      const int moduleRow = row / moduleDots.rows;
      const char bit = static_cast<char>(0x80 >> pin);
      for (int module = 0; module < modules; ++module) {
        if (!matrix.Dark(moduleRow, module)) continue;
        const bool endOfRun =
            module + 1 == modules || !matrix.Dark(moduleRow, module + 1);
        char* first = columns + fit->left + module * moduleDots.columns;
        const int fired = moduleDots.columns - (endOfRun ? 1 : 0);
        for (int column = 0; column < fired; ++column) first[column] |= bit;
      }
    }
    code.bands[static_cast<size_t>(band)] = std::move(command);
  }
  return code;
}

}  // namespace vantrel
