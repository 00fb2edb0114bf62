#include "job/startup.h"

#include "printing/print_job.h"
#include "toolkit/frames.h"

namespace vantrel {

void StartUp(Session& session) {
  Machine& machine = session.machine;
  machine.SetColours(7, 0);
  machine.ClearScreen();
  DrawFrame(machine, 1, 28, 3, 24);
  machine.MoveCursor(2, 30);
  machine.WriteText("Vantrel v1.0");
  machine.NewLine();
  machine.SetColours(7, 0);
  machine.MoveCursor(23, 1);
  machine.WriteText("        Press any key to continue");
  machine.NewLine();

  FillTables(session.settings);
  machine.SetPrinterWidth(255);
  KeyValue key;
  WaitKey(machine, key);
  BuildPrinterCommands(session.settings);
  machine.PrintText(session.settings.resetCommand);
}

}  // namespace vantrel
