// A label as the print run lays it out. The picture stands at the left,
// printed as bands of four dot rows (ESC L, 120 columns an inch); beside
// each band, after a few blanks, a line of text may stand (its pitch and
// width are in label_pitch.h). Line feeds are 4/72 inch (ESC A 4), one
// band each, so that the picture's rows meet; with the lines above and
// below the picture a label takes 18 of them, an inch.
#pragma once

#include "platform/picture_format.h"

namespace vantrel {

constexpr int labelTextIndent = 4;  // blanks between picture and text

constexpr int labelLineDots = 4;  // a line feed in 1/72 inch: a band
constexpr int labelBandCount = pictureHeight / labelLineDots;
constexpr int labelLinesAbove = 3;  // before the picture's first band
constexpr int labelLinesBelow = 2;  // after its last
constexpr int labelLines = labelLinesAbove + labelBandCount + labelLinesBelow;
static_assert(labelBandCount * labelLineDots == pictureHeight);

constexpr int pictureColumnsPerInch = 120;  // the density of ESC L

}  // namespace vantrel
