// The title screen and the printer's preparation; runs once per program run.
#pragma once

#include "job/session.h"

namespace vantrel {

void StartUp(Session& session);

}  // namespace vantrel
