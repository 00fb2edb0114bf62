// The double-line frame and the wait for one key.
#pragma once

#include "platform/keys.h"
#include "platform/machine.h"

namespace vantrel {

// Outer size height x width from (top, left), in the current colours.
void DrawFrame(Machine& machine, int top, int left, int height, int width);
// The next key; a key typed ahead is returned at once.
void WaitKey(Machine& machine, KeyValue& key);

}  // namespace vantrel
