/*
 * Draws the title screen, fills the tables in the session's printer settings, waits for a key,
 * then builds the printer commands and only after that prints the reset command.
 */
#include "job/startup.h"

#include "printing/print_job.h"
#include "toolkit/frames.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_lines.h"

namespace vantrel {

void StartUp(Session& session) {
  Machine& machine = session.machine;
  machine.SetColours(7, 0);
  machine.ClearScreen();
  DrawFrame(machine, 1, 28, 3, 24);
  WriteLineAt(machine, 2, 30, "Vantrel v1.0");
  machine.SetColours(7, 0);
  WriteLineAt(machine, 23, 1, "        Press any key to continue");

  FillTables(session.settings);
  machine.SetPrinterWidth(255);
  // The key is a pause only; its value is dropped.
  KeyValue key;
  WaitKey(machine, key);
  BuildPrinterCommands(session.settings);
  machine.PrintText(session.settings.resetCommand);
}

}  // namespace vantrel
