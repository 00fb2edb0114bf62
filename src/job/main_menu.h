// The main menu: the drive and the directory of the picture files.
#pragma once

#include "job/session.h"

namespace vantrel {

// Closes all files, then asks for drive and path until both pass their
// probes. Esc ends the program.
void MainMenu(Session& session);
void AskDrive(Session& session);
void AskPath(Session& session);

}  // namespace vantrel
