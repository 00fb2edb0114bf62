#include "job/job_questions.h"

#include <string>

#include "platform/ascii.h"
#include "toolkit/keyboard.h"
#include "toolkit/line_editor.h"
#include "toolkit/numbers.h"
#include "toolkit/screen_lines.h"

namespace vantrel {

namespace {

// Waits until the key is y or n in either case; every other key, Esc
// included, is ignored and nothing is shown. True for yes.
bool AskYesNo(Machine& machine, KeyValue& answer) {
  answer.clear();
  while (answer != "Y" && answer != "N") {
    WaitKey(machine, answer);
    answer = AsciiUpper(answer);
  }
  return answer == "Y";
}

void AskStartingPicture(Session& session) {
  Machine& machine = session.machine;
  PrintJob& job = session.job;
  for (;;) {
    machine.ClearScreen();
    machine.MoveCursor(5, 20);
    machine.WriteText(job.setName);
    machine.WriteText(job.dataExtension);
    machine.WriteText(" contains ");
    machine.WriteNumber(job.pictureCount);
    machine.WriteText(" Pictures");
    machine.NewLine();
    WriteLineAt(machine, 7, 20, "Enter starting picture number ");
    session.answer.clear();
    EditField(machine, session.editor, {7, 51, 4}, session.answer);
    if (session.editor.escPressed) machine.EndProgram();

    // A number too large for 16 bits that is ignored leaves 0: refused.
    int16_t n = 0;
    StoreNumber(machine, session.answer, n);
    if (n >= 1 && n <= job.pictureCount) {
      job.nextPicture = n;
      return;
    }
    machine.Beep();
    WriteLineAt(machine, 10, 20, "NOT A VALID PICTURE NUMBER");
    WriteLineAt(machine, 11, 20, "Press any key to continue");
    KeyValue key;
    WaitKey(machine, key);
  }
}

}  // namespace

bool AskJobQuestions(Session& session) {
  Machine& machine = session.machine;
  PrintJob& job = session.job;
  AskStartingPicture(session);

  machine.MoveCursor(10, 20);
  machine.WriteText("USE SAME PICTURE ON EACH LABEL  (Y/N)");
  job.samePicture = AskYesNo(machine, session.answer) ? 1 : 0;
  machine.MoveCursor(12, 20);
  machine.WriteText("USE SAME NAME ON EACH LABEL (Y/N) ");
  job.sameName = AskYesNo(machine, session.answer) ? 1 : 0;

  machine.ClearScreen();
  WriteLineAt(machine, 10, 20, "Enter number of labels to print ");
  session.answer.clear();
  EditField(machine, session.editor, {10, 52, 4}, session.answer);
  if (session.editor.escPressed) machine.EndProgram();

  // A number too large for 16 bits that is ignored leaves 0: back to the
  // main menu rather than a run with a stale count.
  job.labelCount = 0;
  StoreNumber(machine, session.answer, job.labelCount);
  if (job.labelCount == 0) {
    machine.CloseAllFiles();
    return false;
  }
  return true;
}

}  // namespace vantrel
