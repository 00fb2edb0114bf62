// The double-line frame, a line of text at a place, and the wait for one
// key.
#pragma once

#include <string_view>

#include "platform/keys.h"
#include "platform/machine.h"

namespace vantrel {

// Outer size height x width from (top, left), in the current colours.
void DrawFrame(Machine& machine, int top, int left, int height, int width);
// Text at (row, column), then a line end: how the screens write their lines.
void WriteLineAt(Machine& machine, int row, int column, std::string_view text);
// The next key; a key typed ahead is returned at once.
void WaitKey(Machine& machine, KeyValue& key);

}  // namespace vantrel
