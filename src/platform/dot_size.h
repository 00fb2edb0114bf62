// How large a printed dot is drawn. The pins stand a point (1/72 inch,
// 0.353 mm) apart and their wire is 0.34 mm across, but the ribbon's ink
// spreads each dot on paper to some 0.40 mm on a worn ribbon and 0.45 mm
// on a fresh one. The default is the middle of that, 0.42 mm, so that a
// line of text carries about the ink real output does: 0.18 of a pica
// line's character cells at 600 dpi, 1.4 times the 0.13 of the wire's own
// point, which is what was drawn before (a crisp, dry look).
//
// Only the ink grows: the dots' centres, the printable area and the text
// layer's lines stay where the pins put them. Here, below the renderer,
// so that the codes' printed sizes are figured on the dot it draws.
#pragma once

namespace vantrel {

constexpr double defaultDotMm = 0.42;
constexpr double pinDotMm = 25.4 / 72;  // a point: the wire, no spread
// The range a caller may ask for: finer than the closest columns (1/240
// inch) is no dot, and beyond a millimetre dots three rows apart merge.
constexpr double leastDotMm = 0.1;
constexpr double mostDotMm = 1.0;

}  // namespace vantrel
