// A line of text at a place: how the screens write their lines.
#pragma once

#include <string_view>

#include "platform/machine.h"

namespace vantrel {

// Text at (row, column), then a line end.
void WriteLineAt(Machine& machine, int row, int column, std::string_view text);

}  // namespace vantrel
