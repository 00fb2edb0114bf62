// The wait for one key, through which every screen reads its keys.
#pragma once

#include "platform/keys.h"
#include "platform/machine.h"

namespace vantrel {

// The next key; a key typed ahead is returned at once.
void WaitKey(Machine& machine, KeyValue& key);

}  // namespace vantrel
