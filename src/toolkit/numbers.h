// Typed answers read as numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace vantrel {

// The value the text starts with: "&" bases, sign, point, exponent with E
// or D; 0 for a text that does not start with a number.
double NumberFromText(std::string_view text);

// Nearest whole number, halves to the even one; false outside 16 bits.
bool RoundToInt16(double value, int16_t& result);

// Stores the number read from text into target. A value beyond 16 bits
// raises error 6; after Ignore target keeps what it held.
void StoreNumber(Machine& machine, std::string_view text, int16_t& target);

}  // namespace vantrel
