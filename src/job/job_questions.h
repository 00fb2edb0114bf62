// Starting picture, same picture, same name and the number of labels.
#pragma once

#include "job/session.h"

namespace vantrel {

// Completes the job. False when the label count is 0: the files are closed
// and the caller goes back to the main menu.
bool AskJobQuestions(Session& session);

}  // namespace vantrel
