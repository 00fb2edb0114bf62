// Starting picture, same picture, same name and the number of labels.
#pragma once

#include "job/session.h"

namespace vantrel {

// Completes the job and runs the print run, which ends the program. Returns
// only when the label count is 0: the caller goes back to the main menu.
void AskJobQuestions(Session& session);

}  // namespace vantrel
