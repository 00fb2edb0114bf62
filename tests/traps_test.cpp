// Failures delivered to the armed trap from inside the failing operation.
#include "recovery/traps.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

class TrapsTest : public ::testing::Test {
 protected:
  TrapsTest() {
    tm.machine.SetFailureHandler(&traps);
    tm.machine.MoveCursor(3, 1);
    tm.machine.WriteText("Printing label 1");
  }

  void ExpectSettled() const {
    EXPECT_FALSE(traps.InHandler());
    EXPECT_EQ(traps.ErrorCode(), 0);
  }

  TestMachine tm;
  ScreenAccess screen;
  ErrorBoxCells boxCells;
  ErrorTraps traps{tm.machine, screen, boxCells};
};

TEST_F(TrapsTest, RetryRepeatsTheWholeStep) {
  // Out of paper after three bytes: the whole output goes again.
  tm.printer.FailOutput(1, 27, 3);
  tm.terminal.Type("r");
  const std::string screenBefore = tm.ScreenText();
  tm.machine.PrintText("ABCDEF");
  EXPECT_EQ(tm.printer.bytes, "ABCABCDEF");
  EXPECT_EQ(tm.ScreenText(), screenBefore);
  ExpectSettled();
}

TEST_F(TrapsTest, RetryThatFailsAgainBringsTheBoxBack) {
  tm.printer.FailOutput(1, 24);
  tm.printer.FailOutput(2, 24);
  tm.terminal.Type("R");
  tm.terminal.Type("R");
  tm.machine.PrintText("AB");
  EXPECT_EQ(tm.printer.bytes, "AB");
  EXPECT_EQ(tm.printer.outputCount, 3u);
  EXPECT_FALSE(tm.terminal.KeysLeft());
  ExpectSettled();
}

TEST_F(TrapsTest, IgnoreGoesOnAfterTheStep) {
  tm.printer.FailOutput(1, 24, 2);
  tm.terminal.Type("i");
  tm.machine.PrintText("ABCD");
  tm.machine.PrintText("EF");
  EXPECT_EQ(tm.printer.bytes, "ABEF");
  EXPECT_EQ(tm.printer.outputCount, 2u);
  ExpectSettled();
}

// The run's printer output is completed as the program's last step, under
// the box: Retry completes it again, Ignore and Quit end without it, goto
// Main menu goes on with the run and completes it at the next end.
TEST_F(TrapsTest, FinishingThePrinterAtTheEndIsTrapped) {
  struct Case {
    std::string keys;
    unsigned failures;
    unsigned finishCount;
    bool finished;
  };
  const Case cases[] = {
      {"", 0, 1, true},   {"r", 1, 2, true},  {"rr", 2, 3, true},
      {"i", 1, 1, false}, {"q", 1, 1, false}, {"rq", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keys '" + c.keys + "'");
    TestMachine machine;
    ErrorTraps caseTraps{machine.machine, screen, boxCells};
    machine.machine.SetFailureHandler(&caseTraps);
    machine.printer.FailFinish(57, c.failures);
    machine.terminal.TypeText(c.keys);
    EXPECT_THROW(machine.machine.EndProgram(), ProgramEnd);
    EXPECT_EQ(machine.printer.finishCount, c.finishCount);
    EXPECT_EQ(machine.printer.finished, c.finished);
    EXPECT_FALSE(machine.terminal.KeysLeft());
    EXPECT_FALSE(caseTraps.InHandler());
  }

  tm.printer.FailFinish(24, 1);
  tm.terminal.Type("m");
  EXPECT_THROW(tm.machine.EndProgram(), GotoMainMenu);
  EXPECT_FALSE(tm.printer.finished);
  tm.machine.PrintText("AB");
  EXPECT_THROW(tm.machine.EndProgram(), ProgramEnd);
  EXPECT_EQ(tm.printer.finishCount, 2u);
  EXPECT_TRUE(tm.printer.finished);
  ExpectSettled();
}

TEST_F(TrapsTest, MenuUnwindsWithTheScreenPutBack) {
  tm.printer.FailOutput(1, 27);
  tm.terminal.Type("m");
  const std::string screenBefore = tm.ScreenText();
  EXPECT_THROW(tm.machine.PrintText("AB"), GotoMainMenu);
  EXPECT_EQ(tm.ScreenText(), screenBefore);
  EXPECT_EQ(tm.printer.bytes, "");
  EXPECT_EQ(tm.printer.outputCount, 1u);
  ExpectSettled();

  // The program goes on from the main menu: the next failure is trapped.
  tm.terminal.Type("i");
  EXPECT_EQ(tm.machine.Fail(27), Verdict::Ignore);
  ExpectSettled();
}

TEST_F(TrapsTest, QuitEndsTheProgramAndSendsNothingMore) {
  tm.printer.FailOutput(1, 24, 1);
  tm.terminal.Type("q");
  const std::string screenBefore = tm.ScreenText();
  try {
    tm.machine.PrintText("AB");
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(tm.printer.bytes, "A");
  EXPECT_EQ(tm.printer.outputCount, 1u);
  EXPECT_EQ(tm.ScreenText(), screenBefore);
  EXPECT_FALSE(traps.InHandler());
}

TEST_F(TrapsTest, RecordingTrapsKeepTheNumberAndShowNothing) {
  struct Case {
    Trap trap;
    int16_t errorNumber;
  };
  const Case cases[] = {
      {Trap::Probe, 76},
      {Trap::Probe, 71},
      {Trap::Listing, 53},
      {Trap::Listing, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorNumber);
    const Trap other = c.trap == Trap::Probe ? Trap::Listing : Trap::Probe;
    const int16_t otherBefore = traps.RecordedError(other);
    ArmedTrap armed(traps, c.trap);
    EXPECT_EQ(traps.Armed(), c.trap);
    EXPECT_EQ(armed.RecordedError(), 0);
    const std::string screenBefore = tm.ScreenText();
    EXPECT_EQ(tm.machine.Fail(c.errorNumber), Verdict::Ignore);
    EXPECT_EQ(armed.RecordedError(), c.errorNumber);
    EXPECT_EQ(traps.RecordedError(other), otherBefore);
    EXPECT_EQ(tm.ScreenText(), screenBefore);
    EXPECT_EQ(tm.terminal.waitCount, 0u);
    ExpectSettled();
  }
  // Each region ended with its object: the box is armed again.
  EXPECT_EQ(traps.Armed(), Trap::Box);

  {
    // A failing step under a recording trap is skipped, never repeated.
    ArmedTrap probe(traps, Trap::Probe);
    tm.printer.FailOutput(1, 57);
    tm.machine.PrintText("AB");
    EXPECT_EQ(tm.printer.outputCount, 1u);
    EXPECT_EQ(probe.RecordedError(), 57);
  }

  // Out of the region the box is back, and the number stays readable.
  tm.terminal.Type("i");
  EXPECT_EQ(tm.machine.Fail(57), Verdict::Ignore);
  EXPECT_FALSE(tm.terminal.KeysLeft());
  EXPECT_EQ(traps.RecordedError(Trap::Probe), 57);
}

TEST_F(TrapsTest, RegionsNestAndAnExceptionLeavesTheTrapArmedBefore) {
  try {
    ArmedTrap listing(traps, Trap::Listing);
    {
      ArmedTrap probe(traps, Trap::Probe);
      EXPECT_EQ(traps.Armed(), Trap::Probe);
    }
    EXPECT_EQ(traps.Armed(), Trap::Listing);
    throw GotoMainMenu{};
  } catch (const GotoMainMenu&) {
  }
  EXPECT_EQ(traps.Armed(), Trap::Box);
}

TEST(UnarmedFailure, AFailureWithNoHandlerIsAFaultNotAnIgnore) {
  TestMachine tm;
  tm.printer.FailOutput(1, 24);
  EXPECT_THROW(tm.machine.PrintText("AB"), UnarmedFailure);
  EXPECT_THROW(tm.machine.Fail(57), UnarmedFailure);
}

TEST_F(TrapsTest, BoxLeftByAnExceptionLeavesTheTrapsWorking) {
  // No key scripted: the wait inside the box throws through the handler.
  EXPECT_THROW(tm.machine.Fail(24), ScriptExhausted);
  EXPECT_FALSE(traps.InHandler());
  tm.terminal.Type("i");
  EXPECT_EQ(tm.machine.Fail(24), Verdict::Ignore);
  ExpectSettled();
}

// A terminal whose wait fails, as a failure while the box waits would.
class FailingTerminal : public MemoryTerminal {
 public:
  void WaitForInput(const Console& console) override {
    if (machine != nullptr && traps != nullptr) {
      inHandlerSeen = traps->InHandler();
      errorCodeSeen = traps->ErrorCode();
      machine->Fail(57);
    }
    MemoryTerminal::WaitForInput(console);
  }
  Machine* machine = nullptr;
  ErrorTraps* traps = nullptr;
  bool inHandlerSeen = false;
  int16_t errorCodeSeen = 0;
};

TEST(FatalError, FailureWhileTheBoxIsOpenEndsTheProgram) {
  struct Case {
    int cursorColumn;
    int messageRow;
  };
  // Always a line of its own, even from the start of a row with text on it.
  const Case cases[] = {{17, 22}, {1, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursorColumn);
    FailingTerminal terminal;
    CapturePrinter printer;
    Disk disk;
    Machine machine(terminal, printer, disk);
    ScreenAccess screen;
    ErrorBoxCells boxCells;
    ErrorTraps traps(machine, screen, boxCells);
    machine.SetFailureHandler(&traps);
    terminal.machine = &machine;
    terminal.traps = &traps;
    machine.MoveCursor(21, c.cursorColumn);

    EXPECT_THROW(machine.Fail(24), ProgramEnd);
    EXPECT_TRUE(terminal.inHandlerSeen);
    EXPECT_EQ(terminal.errorCodeSeen, 24);
    EXPECT_EQ(RowText(machine.console(), c.messageRow), "FATAL ERROR 57");
    EXPECT_FALSE(traps.InHandler());
  }
}

}  // namespace
}  // namespace vantrel
