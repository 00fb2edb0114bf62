// The one clock the program reads for waits and time-outs.
#pragma once

#include <cstdint>

namespace vantrel {

// Milliseconds of a steady clock: only differences mean anything, and they
// never go backwards when the wall clock is set.
int64_t NowMs();

}  // namespace vantrel
