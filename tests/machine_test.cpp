// The machine's own rules: failures reach the handler inside the operation,
// printer outputs go out whole, the listing's screen layout, screen memory.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/test_machine.h"
#include "recording_handler.h"

namespace vantrel {
namespace {

// " 12345 Bytes free" and blanks to the end of the row.
bool IsFreeBytesRow(const std::string& row) {
  const std::string_view words = " Bytes free";
  // The search starts after the leading blank and stops at the first character that is not a
  // digit, index 6 for 12345.
  const size_t digitsEnd = row.find_first_not_of("0123456789", 1);
  const size_t end = digitsEnd + words.size();
  // The order matters: compare throws when its start lies past the end of the row, so a missing
  // end of digits has to be ruled out first. A result of 1 means there was no digit at all.
  return row.size() > 1 && row[0] == ' ' && digitsEnd != 1 &&
         digitsEnd != std::string::npos &&
         row.compare(digitsEnd, words.size(), words) == 0 &&
         row.find_first_not_of(' ', end) == std::string::npos;
}

TEST(MachinePrinter, RetrySendsTheWholeOutputAgainAndIgnoreDropsIt) {
  TestMachine t;
  RecordingHandler handler;
  // The answers are used up in order, Retry for the first failure and Ignore for the second.
  handler.AnswerInTurn({Verdict::Retry, Verdict::Ignore});
  t.machine.SetFailureHandler(&handler);
  // The arguments are which output fails, the error, and how many bytes still get through.
  t.printer.FailOutput(2, 27, 3);
  // The retry counts as an output of its own: AB is 1, CDEFG is 2 and again 3, so HIJ is 4.
  t.printer.FailOutput(4, 57, 1);
  t.machine.PrintText("AB");
  t.machine.PrintText("CDEFG");  // fails after CDE, then sent again
  t.machine.PrintText("HIJ");    // fails after H, ignored
  t.machine.PrintText("K");
  // Bytes sent before a failure are not taken back: AB, CDE, the whole CDEFG, H, then K.
  EXPECT_EQ(t.printer.bytes, "ABCDECDEFGHK");
  EXPECT_EQ(handler.errors, (std::vector<int16_t>{27, 57}));
}

TEST(MachinePrinter, WidthRuleWith300BytesAfterALineEnd) {
  TestMachine t;
  t.machine.SetPrinterWidth(255);
  t.machine.PrintNewLine();
  t.machine.PrintText(std::string(300, 'x'));
  const std::string expected =
      "\r\n\r\n" + std::string(255, 'x') + "\r\n" + std::string(45, 'x');
  // Two line ends come before the text although PrintNewLine is called once; the 300 bytes then
  // split into 255 and 45.
  EXPECT_EQ(t.printer.bytes, expected);
}

TEST(MachinePrinter, AFailedOutputLeavesTheColumnCountAsItWas) {
  TestMachine t;
  RecordingHandler handler;
  handler.AnswerInTurn({Verdict::Ignore});
  t.machine.SetFailureHandler(&handler);
  t.machine.SetPrinterWidth(10);
  // The second output fails before any byte gets through.
  t.printer.FailOutput(2, 24, 0);
  t.machine.PrintText("123456");
  t.machine.PrintText("7890");  // ignored: the count stays at 6
  t.machine.PrintText(
      "abcd");  // 6 + 4 fits exactly: the break comes after the last byte
  // Had the ignored 7890 been counted, the line would have been full before abcd, and the break
  // would not fall after it.
  EXPECT_EQ(t.printer.bytes, "123456abcd\r\n");
}

TEST(MachineListFiles, FourEntriesToARowThenFreeBytes) {
  TestMachine t;
  for (const char* name :
       {"ONE.NAM", "TWO.NAM", "THREE.NAM", "FOUR.NAM", "FIVE.NAM"})
    t.WriteFile('A', name, "x");
  // The directory matches the pattern too and is listed among the files, marked <DIR>.
  t.MakeDirectory('A', "OLD.NAM");
  t.machine.ListFiles("A:*.NAM");
  // The listing begins with a line end, so the first row stays blank.
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(t.Row(2).substr(0, 72),
            "FIVE    .NAM      FOUR    .NAM      OLD     .NAM<DIR> "
            "ONE     .NAM      ");
  // Each entry takes 18 cells, so four fill 72 and the other two of the six start a new row. They
  // come in name order, not in the order they were made.
  EXPECT_EQ(t.Row(3).substr(0, 18), "THREE   .NAM      ");
  EXPECT_EQ(t.Row(3).substr(18, 18), "TWO     .NAM      ");
  // Only the form of the row is checked, so the test does not depend on the number of free bytes.
  EXPECT_TRUE(IsFreeBytesRow(t.Row(4))) << t.Row(4);
  EXPECT_EQ(t.machine.CursorRow(), 5);
}

TEST(MachineListFiles, NoMatchWritesOneLineEndAndFails53) {
  TestMachine t;
  RecordingHandler handler;
  handler.AnswerInTurn({Verdict::Ignore, Verdict::Ignore});
  t.machine.SetFailureHandler(&handler);
  t.machine.ListFiles("A:zzzz.zzz");
  EXPECT_EQ(t.machine.CursorRow(), 2);
  // Drive Q fails with 76, unlike drive A, where merely no file matched and the error is 53.
  t.machine.ListFiles("Q:zzzz.zzz");
  EXPECT_EQ(handler.errors, (std::vector<int16_t>{53, 76}));
}

TEST(MachineScreenMemory, VideoQueryPortAndCellWords) {
  TestMachine t;
  Registers regs;
  // Function 0x0F in the high byte asks the video BIOS for the current mode; the answer has the
  // mode in the low byte and the columns in the high byte.
  regs.ax = 0x0F00;
  t.machine.CallInterrupt(0x10, regs);
  EXPECT_EQ(regs.ax & 0xFF, 3);
  EXPECT_EQ(regs.ax >> 8, 80);
  t.terminal.videoMode = 7;
  // The first answer overwrote ax, so the function number has to be set again.
  regs.ax = 0x0F00;
  t.machine.CallInterrupt(0x10, regs);
  EXPECT_EQ(regs.ax & 0xFF, 7);

  // The display status port alternates between displaying and in retrace
  // (bits 0 and 3), so every wait for the next retrace ends.
  for (int wait = 0; wait < 3; ++wait) {
    EXPECT_EQ(t.machine.ReadPort(0x3DA) & 9, 0);
    EXPECT_EQ(t.machine.ReadPort(0x3DA) & 9, 9);
  }

  // Each cell takes two bytes, so row 25, column 80 is at 2 * 1999 = 3998. The low byte 0x41 is
  // the letter A and the high byte 0x4E its attribute.
  t.machine.PokeWord(0xB800, 2 * (24 * 80 + 79), 0x4E41);
  EXPECT_EQ(t.machine.console().At(25, 80).ch, 'A');
  EXPECT_EQ(t.machine.PeekWord(0xB800, 2 * (24 * 80 + 79)), 0x4E41);
}

TEST(MachineEndProgram, ClosesFilesAndPutsBackTheCursor) {
  TestMachine t;
  t.WriteFile('C', "PICS.DAT", std::string(572, '\0'));
  t.machine.OpenFile(FileMode::Input, 1, "C:PICS.DAT", 0);
  // The shape and visibility are changed first so that putting them back can be seen.
  t.machine.SetCursorShape(0, 7);
  t.machine.ShowCursor(false);
  // EndProgram leaves by throwing ProgramEnd, so the machine is still there to be checked
  // afterwards.
  EXPECT_THROW(t.machine.EndProgram(), ProgramEnd);
  EXPECT_FALSE(t.disk.IsOpen(1));
  EXPECT_TRUE(t.machine.console().CursorVisible());
  EXPECT_EQ(t.machine.console().CursorStart(), 6);
}

// Presenting is skipped when nothing changed since the last time: every
// kind of change must still reach the terminal.
TEST(MachinePresent, EveryChangeReachesTheTerminal) {
  const struct {
    const char* what;
    void (*change)(Machine&);
  } cases[] = {
      {"text", [](Machine& m) { m.WriteText("Hello"); }},
      {"line end", [](Machine& m) { m.NewLine(); }},
      {"cursor", [](Machine& m) { m.MoveCursor(7, 9); }},
      {"hidden cursor", [](Machine& m) { m.ShowCursor(false); }},
      {"cursor shape", [](Machine& m) { m.SetCursorShape(0, 7); }},
      {"cell word", [](Machine& m) { m.PokeWord(0xB800, 2 * 81, 0x4E41); }},
      {"cleared", [](Machine& m) { m.ClearScreen(); }},
      {"beep", [](Machine& m) { m.Beep(); }},
      {"scrolled",
       [](Machine& m) {
         m.MoveCursor(24, 1);
         m.NewLine();
       }},
  };
  // One machine runs through all the cases, so each change adds to the state the earlier ones
  // left: a cursor hidden once stays hidden for the next case.
  TestMachine t;
  t.machine.WriteText("x");
  // Presenting once here gives the first case an earlier picture to differ from.
  t.machine.Present();
  for (const auto& c : cases) {
    c.change(t.machine);
    t.machine.Present();
    const Console& shown = t.terminal.shown;
    const Console& console = t.machine.console();
    EXPECT_EQ(shown.Cells(), console.Cells()) << c.what;
    EXPECT_EQ(shown.CursorRow(), console.CursorRow()) << c.what;
    EXPECT_EQ(shown.CursorColumn(), console.CursorColumn()) << c.what;
    EXPECT_EQ(shown.CursorVisible(), console.CursorVisible()) << c.what;
    EXPECT_EQ(shown.CursorStart(), console.CursorStart()) << c.what;
    // A beep alters no cell and no cursor value, so only this count shows that it got through.
    EXPECT_EQ(shown.BeepCount(), console.BeepCount()) << c.what;
  }
}

TEST(MemoryTerminalScript, KeysArriveAtWaitsAndARunOutFails) {
  TestMachine t;
  t.terminal.TypeAhead("a");  // already waiting
  t.terminal.Type("b");
  t.terminal.TypeAhead("c");  // typed together with b
  EXPECT_EQ(t.machine.ReadKey(), "a");
  // The b is not there yet: keys given to Type arrive only at a wait.
  EXPECT_EQ(t.machine.ReadKey(), "");
  // One wait brings both b and c, as c was queued to come along with b.
  t.machine.WaitForKeyboard();
  EXPECT_EQ(t.machine.ReadKey(), "b");
  EXPECT_EQ(t.machine.ReadKey(), "c");
  // With the script used up, the wait throws instead of hanging the test.
  EXPECT_THROW(t.machine.WaitForKeyboard(), ScriptExhausted);
}

}  // namespace
}  // namespace vantrel
