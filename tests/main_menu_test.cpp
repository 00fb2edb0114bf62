// The drive and path questions, with temporary directories as drives.
#include "job/main_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/session.h"
#include "platform/error_numbers.h"
#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

// The main menu on its own, with the traps of a program run.
struct MenuRun {
  // The directories are there for the path question to find. Errors of the machine go to the
  // session's traps, as the menu relies on a trap to catch a failed probe.
  MenuRun() {
    tm.MakeDirectory('A', "PICS/SUB");
    tm.machine.SetFailureHandler(&session.traps);
  }
  // The session is declared after the machine and so is destroyed before it. Without this the
  // machine would be left with a pointer to traps that no longer exist.
  ~MenuRun() { tm.machine.SetFailureHandler(nullptr); }

  // Queues keys behind those already waiting, so a script can be given in several parts.
  void Script(const std::vector<KeyValue>& keys) {
    for (const KeyValue& key : keys) tm.terminal.Type(key);
  }
  // Runs the menu up to the first wait that the script cannot serve.
  void RunUntilWaiting() {
    // The terminal throws ScriptExhausted when a key is wanted and none is left. Catching it
    // leaves the screen and the session as they were at that wait, ready to be examined.
    try {
      MainMenu(session);
      ADD_FAILURE() << "the main menu returned instead of waiting";
    } catch (const ScriptExhausted&) {
    }
  }

  // The machine has to come before the session, which is built on a reference to it.
  TestMachine tm;
  Session session{tm.machine};
};

// The keys of an entry: its characters, then the key that ends the edit.
std::vector<KeyValue> Typed(std::string_view text, KeyValue end = enterKey) {
  std::vector<KeyValue> keys;
  for (char ch : text) keys.push_back(KeyValue(1, ch));
  keys.push_back(end);
  return keys;
}

// Takes the first script by value and appends to that copy, so scripts such as emptyPath can be
// used again and calls can be nested in typing order.
std::vector<KeyValue> Then(std::vector<KeyValue> a,
                           const std::vector<KeyValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EntryCase {
  const char* name;
  std::vector<KeyValue> keys;
  // What the job holds after the menu has returned: the entry as completed, not as typed.
  std::string drive;
  std::string path;
};

TEST(MainMenuTest, AcceptedEntriesAreCompletedAsTheyStand) {
  // Just the Enter key, which accepts the current directory at the path question.
  const std::vector<KeyValue> emptyPath = Typed("");
  const EntryCase cases[] = {
      {"one letter gets its colon", Then(Typed("A"), emptyPath), "A:", ""},
      {"lower case stays", Then(Typed("a"), emptyPath), "a:", ""},
      {"drive with colon as typed", Then(Typed("A:"), emptyPath), "A:", ""},
      {"empty drive is the colon alone", Then(Typed(""), emptyPath), ":", ""},
      {"other drive", Then(Typed("C"), emptyPath), "C:", ""},
      {"path gets both backslashes", Then(Typed("A"), Typed("PICS")),
       "A:", "\\PICS\\"},
      {"path with leading backslash", Then(Typed("A"), Typed("\\PICS")),
       "A:", "\\PICS\\"},
      {"path with trailing backslash", Then(Typed("A"), Typed("PICS\\")),
       "A:", "\\PICS\\"},
      {"path letters as typed", Then(Typed("A"), Typed("pics")),
       "A:", "\\pics\\"},
      {"nested path", Then(Typed("A"), Typed("PICS\\SUB")),
       "A:", "\\PICS\\SUB\\"},
      {"root stays one backslash", Then(Typed("A"), Typed("\\")), "A:", "\\"},
      {"Esc in an empty path is Enter", Then(Typed("A"), {escKey}), "A:", ""},
      {"Up ends the path like Enter", Then(Typed("A"), Typed("PICS", upKey)),
       "A:", "\\PICS\\"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuRun run;
    run.Script(c.keys);
    MainMenu(run.session);
    EXPECT_EQ(run.session.job.drive, c.drive);
    EXPECT_EQ(run.session.job.path, c.path);
    // While it tests a path the menu has the probe trap armed. By its return the box trap must be
    // back, or later errors would be recorded without being shown.
    EXPECT_EQ(run.session.traps.Armed(), Trap::Box);
    EXPECT_EQ(Beeps(run.tm), 0u);
    // Nothing of the script is left over, so the menu has asked both questions and did not return
    // early.
    EXPECT_FALSE(run.tm.terminal.KeysLeft());
    EXPECT_EQ(run.tm.machine.console().Attribute(), 0x07);
  }
}

TEST(MainMenuTest, EveryEntryClosesTheFilesOfTheJobBefore) {
  MenuRun run;
  run.tm.WriteFile('A', "OLD.DAT", "x");
  run.tm.machine.OpenFile(FileMode::Input, 1, "A:OLD.DAT", 0);
  ASSERT_TRUE(run.tm.disk.IsOpen(1));
  // Only the drive is answered, so the menu stops at the path question. The file must be closed by
  // then, not just once the menu has finished.
  run.Script(Typed("A"));
  run.RunUntilWaiting();
  EXPECT_FALSE(run.tm.disk.IsOpen(1));
}

TEST(MainMenuTest, ProbeFailuresOtherThanPathNotFoundPassWithoutABox) {
  // Drive not ready, media error: recorded under probeTrap, not shown.
  for (int16_t error : {71, 72, 53}) {
    MenuRun run;
    // The scan is what the menu uses to test the path, so the error turns up while PICS is being
    // checked.
    run.tm.Drive('A').FailOperation(DriveOperation::Scan, error);
    run.Script(Then(Typed("A"), Typed("PICS")));
    MainMenu(run.session);
    // The error was seen and recorded, and the path accepted all the same: only a path that is not
    // found is a reason to ask again.
    EXPECT_EQ(run.session.traps.RecordedError(Trap::Probe), error);
    EXPECT_EQ(run.session.job.path, "\\PICS\\");
    EXPECT_EQ(run.session.traps.Armed(), Trap::Box);
  }
}

const std::string driveQuestion =
    std::string(19, ' ') + "ENTER Letter (A,B,C,...) of Drive your";
// The two spaces at the end are where the answer begins, so a message written straight after the
// typed letters joins on to them, as in ABINVALID DRIVE below.
const std::string driveLine =
    std::string(19, ' ') + "Graphics Disk is in, and press <RETURN>.  ";

struct RefusedDriveCase {
  const char* entry;
  std::string screen;  // at the pause, as ScreenText shows it
};

TEST(MainMenuTest, RefusedDrivesPauseAndAskTheDriveAgain) {
  // This message appears on a cleared screen, the other one below the question with the entry
  // still in view. Both texts come to the same height: 2 rows and 22 newlines here, 9 newlines, 4
  // rows and 11 newlines there.
  const std::string notFound =
      Rows({"INVALID DRIVE", "Press any key to continue"}) +
      std::string(22, '\n');
  const std::string notOneLetter =
      std::string(9, '\n') +
      Rows({driveQuestion, driveLine + "ABINVALID DRIVE",
            "You must enter one letter only", "Press any key to continue"}) +
      std::string(11, '\n');
  // Two letters without a colon break the one-letter rule. With a colon the entry is tried as a
  // drive, so AB: is simply not found, like Q, which is first completed to Q:.
  const RefusedDriveCase cases[] = {
      {"AB", notOneLetter}, {"AB:", notFound}, {"ABC:", notFound},
      {"Q:", notFound},     {"Q", notFound},
  };
  for (const RefusedDriveCase& c : cases) {
    SCOPED_TRACE(c.entry);
    {
      MenuRun run;
      run.Script(Typed(c.entry));
      run.RunUntilWaiting();
      EXPECT_EQ(run.tm.ScreenText(), c.screen);
      EXPECT_EQ(Beeps(run.tm), 1u);
    }
    {
      // After the pause the drive is asked again, its field empty.
      MenuRun run;
      // The space is the key that ends the pause. The script stops there, so the screen shows the
      // new question before anything is typed.
      run.Script(Then(Typed(c.entry), {" "}));
      run.RunUntilWaiting();
      EXPECT_EQ(RowText(run.tm, 10), driveQuestion);
      // Written out without the closing spaces of driveLine, as RowText leaves off the blanks at
      // the end of a row.
      EXPECT_EQ(
          RowText(run.tm, 11),
          std::string(19, ' ') + "Graphics Disk is in, and press <RETURN>.");
    }
    {
      MenuRun run;
      // A full second round: nothing of the refused entry may remain in the drive that is
      // accepted.
      run.Script(
          Then(Then(Typed(c.entry), {" "}), Then(Typed("A"), Typed(""))));
      MainMenu(run.session);
      EXPECT_EQ(run.session.job.drive, "A:");
    }
  }
}

TEST(MainMenuTest, UnknownPathPausesAndAsksOnlyThePathAgain) {
  {
    MenuRun run;
    run.Script(Then(Typed("A"), Typed("NOPE")));
    run.RunUntilWaiting();
    // The message has 12 characters, so the two blanks after it show that nothing of an earlier
    // screen is left behind it.
    EXPECT_EQ(run.tm.Row(1).substr(0, 14), "INVALID PATH  ");
    EXPECT_EQ(RowText(run.tm, 2), "Press any key to continue");
    EXPECT_EQ(RowText(run.tm, 10), "");
    EXPECT_EQ(Beeps(run.tm), 1u);
  }
  {
    MenuRun run;
    // The key ends the pause and the path question comes back at once. If the drive were asked
    // again, row 10 would hold that question instead.
    run.Script(Then(Then(Typed("A"), Typed("NOPE")), {" "}));
    run.RunUntilWaiting();
    EXPECT_EQ(RowText(run.tm, 10),
              std::string(9, ' ') + "ENTER PATH (Directory Name) or");
    EXPECT_EQ(RowText(run.tm, 11),
              std::string(9, ' ') + "<RETURN> for current path");
  }
  {
    // A path below an unknown one, then the current directory: the drive
    // typed first is kept.
    MenuRun run;
    run.Script(
        Then(Then(Typed("A"), Typed("PICS\\NOPE")), Then({" "}, Typed(""))));
    MainMenu(run.session);
    EXPECT_EQ(run.session.job.drive, "A:");
    // The refused PICS\NOPE has left nothing behind: the empty answer gives the current directory.
    EXPECT_EQ(run.session.job.path, "");
  }
}

TEST(MainMenuTest, MissingDriveDirectoryPassesAndFindsNoFiles) {
  TestMachine tm;
  // The drive exists but is not ready. The menu lets that pass, as with the other probe errors, so
  // the failure shows only later, as a selection without files.
  tm.AddDrive('D').FailOperation(DriveOperation::CheckReady, errorDiskNotReady);
  ToSelection(tm, "D");
  RunUntilWaiting(tm);
  EXPECT_EQ(tm.ScreenText(),
            std::string(11, '\n') +
                Rows({std::string(19, ' ') + "NO FILES FOUND ON DISK",
                      std::string(19, ' ') + "PRESS ANY KEY TO CONTINUE"}) +
                std::string(11, '\n'));
  EXPECT_EQ(Beeps(tm), 1u);
}

TEST(MainMenuTest, EscEndsTheProgramExceptInAnEmptyPath) {
  // Esc at the empty drive question, after a typed drive, after a typed path, and at the drive
  // question that follows a refusal. Esc in an empty path is missing because it counts as Enter
  // there.
  const std::vector<KeyValue> scripts[] = {
      {escKey},
      Typed("A", escKey),
      Then(Typed("A"), Typed("PICS", escKey)),
      Then(Then(Typed("AB"), {" "}), {escKey}),
  };
  for (const std::vector<KeyValue>& keys : scripts) {
    TestMachine tm;
    // The whole program runs here and not the menu alone, so a key is needed for the wait that
    // comes before the drive question.
    Keys(tm, {" "});
    for (const KeyValue& key : keys) tm.terminal.Type(key);
    EXPECT_EQ(RunToEnd(tm), 0);
  }
}

TEST(MainMenuTest, EscInThePathLeavesThePathScreenShown) {
  TestMachine tm;
  Keys(tm, {" "});
  Answer(tm, "A");
  // Typed without Enter, so the text is still being edited when Esc arrives.
  tm.terminal.TypeText("PICS");
  Keys(tm, {escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  // Ending the program does not clear the screen: the question and the unfinished entry stay
  // visible.
  EXPECT_EQ(RowText(tm, 11),
            std::string(9, ' ') + "<RETURN> for current path  PICS");
  // The reset goes to the printer even in a run that ends before a picture is chosen, and nothing
  // follows it.
  EXPECT_EQ(tm.printer.bytes, resetBytes);
}

}  // namespace
}  // namespace vantrel
