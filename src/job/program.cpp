// The program's course: start-up, then jobs for ever. A job goes main
// menu, picture-set list (no sets: the no-files screen, and the menu
// again), set chosen, questions (no labels to print: the menu again), print
// run. Two exceptions cut across it: GotoMainMenu from anywhere (M in the
// error box) abandons the job and starts the next at the menu; ProgramEnd
// from anywhere ends the run with its exit code.
#include "job/program.h"

#include "job/job_questions.h"
#include "job/main_menu.h"
#include "job/picture_list.h"
#include "job/session.h"
#include "job/startup.h"
#include "printing/print_run.h"
#include "recovery/traps.h"

namespace vantrel {

namespace {

// The traps live in the session; the machine must not keep pointing at them
// once the run is over, however it ends.
class HandlerGuard {
 public:
  HandlerGuard(Machine& machine, FailureHandler* handler) : machine_(machine) {
    machine_.SetFailureHandler(handler);
  }
  ~HandlerGuard() { machine_.SetFailureHandler(nullptr); }
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;

 private:
  Machine& machine_;
};

// One job from the main menu on: it ends the program with its print run,
// or returns for every way back to the menu that the job flow itself takes.
void RunJob(Session& session) {
  MainMenu(session);
  session.sets.setCount = 0;
  ListPictureSets(session);
  if (session.sets.setCount == 0) {
    NoFilesScreen(session);
    return;
  }
  SelectPictureSet(session);
  if (!AskJobQuestions(session)) return;
  PrintRunContext run{session.machine, session.editor, session.settings,
                      session.job};
  PrintRun(run);
}

}  // namespace

int RunProgram(Machine& machine) {
  Session session(machine);
  HandlerGuard guard(machine, &session.traps);
  // The one place the program's end arrives, however it is reached.
  try {
    try {
      StartUp(session);
    } catch (const GotoMainMenu&) {
      // The main menu comes next either way.
    }
    for (;;) {
      try {
        RunJob(session);
      } catch (const GotoMainMenu&) {
        // Everything in progress is abandoned; the box trap is armed.
      }
    }
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace vantrel
