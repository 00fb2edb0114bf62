#include "job/main_menu.h"

#include <string>

#include "platform/error_numbers.h"
#include "recovery/traps.h"
#include "toolkit/keyboard.h"
#include "toolkit/line_editor.h"
#include "toolkit/screen_lines.h"

namespace vantrel {

namespace {

// Lists a name that matches nothing, black on black, and clears it again:
// only the error that the listing records under the probe trap matters.
int16_t Probe(Session& session, const std::string& pattern) {
  Machine& machine = session.machine;
  ArmedTrap probe(session.traps, Trap::Probe);
  machine.SetColours(0, 0);
  machine.ClearScreen();
  machine.ListFiles(pattern);
  machine.ClearScreen();
  machine.SetColours(7, 0);
  return probe.RecordedError();
}

void Pause(Machine& machine) {
  machine.Beep();
  KeyValue key;
  WaitKey(machine, key);
}

// A refused probe: its message at the top left and a pause.
void RefuseProbe(Machine& machine, std::string_view message) {
  WriteLineAt(machine, 1, 1, message);
  machine.WriteText("Press any key to continue");
  machine.NewLine();
  Pause(machine);
}

}  // namespace

void MainMenu(Session& session) {
  session.machine.CloseAllFiles();
  AskDrive(session);
  AskPath(session);
}

void AskDrive(Session& session) {
  Machine& machine = session.machine;
  std::string& drive = session.job.drive;
  for (;;) {
    machine.SetColours(7, 0);
    machine.ClearScreen();
    WriteLineAt(machine, 10, 20, "ENTER Letter (A,B,C,...) of Drive your");
    WriteLineAt(machine, 11, 20, "Graphics Disk is in, and press <RETURN>.");
    drive.clear();
    EditField(machine, session.editor, {11, 62, 4}, drive);
    if (session.editor.escPressed) machine.EndProgram();

    if (drive.size() < 2) {
      drive += ':';
    } else if (drive.back() != ':') {
      // Written where the editor left the cursor, right after the entry.
      machine.WriteText("INVALID DRIVE");
      machine.NewLine();
      machine.WriteText("You must enter one letter only");
      machine.NewLine();
      machine.WriteText("Press any key to continue");
      machine.NewLine();
      Pause(machine);
      continue;
    }

    if (Probe(session, drive + "zzzz.zzz") == errorPathNotFound) {
      RefuseProbe(machine, "INVALID DRIVE");
      continue;
    }
    return;
  }
}

void AskPath(Session& session) {
  Machine& machine = session.machine;
  std::string& path = session.job.path;
  for (;;) {
    machine.ClearScreen();
    WriteLineAt(machine, 10, 10, "ENTER PATH (Directory Name) or");
    WriteLineAt(machine, 11, 10, "<RETURN> for current path ");
    path.clear();
    EditField(machine, session.editor, {11, 37, 40}, path);
    // An empty field is the current directory, whichever key ended it.
    if (path.empty()) break;
    if (session.editor.escPressed) machine.EndProgram();

    if (path.front() != '\\') path.insert(path.begin(), '\\');
    if (path.back() != '\\') path += '\\';
    if (Probe(session, session.job.drive + path + "zz.zzz") ==
        errorPathNotFound) {
      RefuseProbe(machine, "INVALID PATH ");
      continue;
    }
    break;
  }
  machine.SetColours(7, 0);
}

}  // namespace vantrel
