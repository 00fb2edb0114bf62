// The double-line frame.
#pragma once

#include "platform/machine.h"

namespace vantrel {

// Outer size height x width from (top, left), in the current colours.
void DrawFrame(Machine& machine, int top, int left, int height, int width);

}  // namespace vantrel
