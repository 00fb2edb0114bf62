// The picture sets of the chosen directory and the selection screen.
#pragma once

#include "job/session.h"

namespace vantrel {

// Builds session.sets from the invisible listings.
void ListPictureSets(Session& session);
// The no-files notice; the caller then goes back to the main menu.
void NoFilesScreen(Session& session);
// Lets the user pick a set, then opens its picture file.
void SelectPictureSet(Session& session);

}  // namespace vantrel
