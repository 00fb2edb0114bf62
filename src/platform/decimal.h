// Decimal numbers read from text as std::from_chars reads them, and
// written, in every locale alike. std::from_chars and std::to_chars for double
// would bring the maths library along (its rounding-mode calls), which the
// full-screen program would then load and map at its start for a number typed
// now and then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// text whole as [-]DIGITS[.DIGITS][e[+-]DIGITS] (digits on at least one
// side of the point; e or E), correctly rounded; nothing when it is not
// one, or lies beyond what a double holds (too large, or too small).
std::optional<double> DecimalFromText(std::string_view text);

// The shortest text (as %g writes it) that DecimalFromText reads back as
// value, which must be finite.
std::string DecimalText(double value);

}  // namespace vantrel
