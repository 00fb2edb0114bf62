// A postal 4-state or a Code 128 symbol in the label's text column, on the
// dot rows above its first line of text, as the bit images the label's
// lines carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codes/symbols.h"
#include "platform/dot_size.h"

namespace vantrel {

// What a postal authority allows a printed 4-state bar, in inches; the
// pitch as bars an inch.
struct BarTolerances {
  double fullMin, fullMax;
  double trackerMin, trackerMax;
  double widthMin, widthMax;
  double barsPerInchMin, barsPerInchMax;
};

// How the bars of a 4-state type print: pins beyond the tracker on either
// side and of the tracker, dot columns a bar.
struct BarPins {
  int ascenderPins;
  int trackerPins;
  int barColumns;
};

BarPins BarPinsOf(CodeType type);
BarTolerances TolerancesOf(CodeType type);
int FullBarPins(CodeType type);

// A printed bar's ink at scale, in inches, with dots of dotMm across (a
// dot reaches half of it round its centre), and its pitch in bars an inch.
struct BarSizes {
  double full, tracker, width, barsPerInch;
};
BarSizes SizesOf(CodeType type, int pitchColumns, double scale = 1,
                 double dotMm = defaultDotMm);
// Which of the sizes leave the tolerances, in words; empty when none.
std::string OutOfTolerance(CodeType type, const BarSizes& sizes);

// How far right a code of type may reach on a label, in dot columns from
// its left edge: an Intelligent Mail barcode's 65 bars, else the stock's
// 4 inches.
int CodeReachColumns(CodeType type);
// Why the bars of a 4-state type leave their tolerances when the label is
// printed at scale (on a sheet) with dots of dotMm, at the closest pitch
// the type prints at; empty when they keep them, and for other types.
std::string ScaledBarsProblem(CodeType type, double scale,
                              double dotMm = defaultDotMm);

// The dot rows a code may take above a label's first line of text, which
// stands firstSlot bands down the picture.
int RowsAboveText(int firstSlot);

// The symbol as dots from the label's top left: left and top of its box,
// 1/120 inch columns and 1/72 inch rows; for a 4-state symbol the pitch
// its bars print at.
struct TextColumnCode {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  int pitchColumns = 0;       // 4-state
  int moduleColumns = 0;      // Code 128
  std::vector<uint8_t> dark;  // rows x columns
  bool Dark(int row, int column) const {
    return dark[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                static_cast<size_t>(column)] != 0;
  }
};

// Where the code starts: where text of pica starts.
int TextColumnLeft();

// The symbol laid out in roomRows dot rows above the text; none, with the
// reason, when it does not fit.
std::optional<TextColumnCode> CodeInTextColumn(const Symbol& symbol,
                                               int roomRows,
                                               std::string* problem = nullptr);

// The bit image (ESC L, from the label's left edge) that line `line` of
// those above the picture carries of the code; empty when it carries
// none of it.
std::string CodeLineImage(const TextColumnCode& code, int line);

}  // namespace vantrel
