// One program run, from the title screen to its end.
#pragma once

#include "platform/machine.h"

namespace vantrel {

// Runs the program on machine and returns its exit code.
int RunProgram(Machine& machine);

}  // namespace vantrel
