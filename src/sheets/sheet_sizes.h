// Label-sheet products found by the size of their labels, as a user
// measures them with a ruler: "99.1x38.1" or "99.1 mm".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheets/sheet_templates.h"

namespace vantrel::sheets {

// How far a label may be from the size asked for: the rounding of the
// products' own sizes, and a ruler's reading.
constexpr double labelSizeToleranceMm = 0.5;

// A label size asked for, in millimetres.
struct LabelSize {
  double firstMm = 0;
  double secondMm = 0;  // 0: one length, the width or the height

  // "99.1 x 38.1 mm", "99.1 mm".
  std::string Text() const;
};

// The size the words of --list-sheets give: a width and a height joined by
// "x" ("99.1x38.1", "99.1 x 38.1 mm", with "," or "." as the decimal
// point), or one length with "mm" after it ("99.1 mm"). None for other
// words, among them a number alone, which is a product's part ("5160").
std::optional<LabelSize> ReadLabelSize(const std::vector<std::string>& words);

// The products whose labels are of size within labelSizeToleranceMm: both
// lengths, either way round, or the one length as width or height.
std::vector<const SheetTemplate*> SheetsOfSize(const SheetCatalog& catalog,
                                               const LabelSize& size);

}  // namespace vantrel::sheets
