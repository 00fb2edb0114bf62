// The title screen and the printer reset, run from the program's start.
#include "job/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "job/session.h"
#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

// The title screen as the user sees it while it waits for a key.
std::string TitleScreen() {
  const std::string indent(27, ' ');
  std::string screen;
  screen += indent + "\xC9" + std::string(22, '\xCD') + "\xBB\n";
  screen += indent + "\xBA Vantrel v1.0" + std::string(9, ' ') + "\xBA\n";
  screen += indent + "\xC8" + std::string(22, '\xCD') + "\xBC\n";
  screen += std::string(19, '\n');  // rows 4 to 22 stay blank
  screen += "        Press any key to continue\n";
  // The text has 24 line breaks for 25 rows, 3 + 19 + 1 + 1, as the last row ends without one.
  screen += "\n";  // rows 24 and 25
  return screen;
}

// The text alone would miss a box that was cleared but left its colours behind, so the attributes
// are checked too. The assertion leaves just this helper; the calling test goes on.
void ExpectTitleScreen(const TestMachine& tm) {
  EXPECT_EQ(tm.ScreenText(), TitleScreen());
  for (int row = 1; row <= screenRows; ++row)
    for (int column = 1; column <= screenCols; ++column)
      ASSERT_EQ(tm.Attr(row, column), 0x07) << row << "," << column;
}

TEST(StartUpTest, TitleScreenWaitsForAKeyBeforeThePrinterHearsAnything) {
  TestMachine tm;
  RunUntilWaiting(tm);
  ExpectTitleScreen(tm);
  EXPECT_EQ(tm.Row(23).substr(8, 5), "Press");  // the words from column 9
  EXPECT_EQ(tm.printer.bytes, "");
}

// A printer that notes what the terminal shows at each output: a wait on
// the printer may be long, and the user looks at that screen meanwhile.
class WatchedPrinter : public PrinterPort {
 public:
  WatchedPrinter(PrinterPort& printer, const MemoryTerminal& terminal)
      : printer_(printer), terminal_(terminal) {}
  int16_t Send(std::string_view bytes) override {
    // Noted before the bytes are passed on, so an output that then fails is in the list as well.
    shown.push_back(ScreenText(terminal_.shown));
    return printer_.Send(bytes);
  }
  int16_t Finish() override { return printer_.Finish(); }
  void CloseWithin(int waitMs) override { printer_.CloseWithin(waitMs); }
  bool Completed() const override { return printer_.Completed(); }
  std::string Report() const override { return printer_.Report(); }

  std::vector<std::string> shown;

 private:
  PrinterPort& printer_;
  const MemoryTerminal& terminal_;
};

TEST(StartUpTest, TheBoxLeavesTheTerminalBeforeTheRetriedReset) {
  TestMachine tm;
  tm.printer.FailOutput(1, 27);
  WatchedPrinter printer(tm.printer, tm.terminal);
  // The machine inside tm is wired to tm.printer and would go past the watcher. This second one
  // shares the terminal and disk, so the screen to compare at the end is its own console and not
  // that of tm.machine.
  Machine machine(tm.terminal, printer, tm.disk);
  Keys(tm, {"x", "r"});
  // The keys pass the title and answer the box with a retry; the run then stops at the next wait,
  // where the script is empty.
  EXPECT_THROW(RunProgram(machine), ScriptExhausted);
  ASSERT_EQ(printer.shown.size(), 2u);
  EXPECT_EQ(printer.shown[0], TitleScreen());
  EXPECT_EQ(printer.shown[1], TitleScreen()) << "the box is still shown";
  EXPECT_EQ(ScreenText(tm.terminal.shown), ScreenText(machine.console()));
}

TEST(StartUpTest, AKeySendsOnlyTheResetAndOpensTheMainMenu) {
  TestMachine tm;
  // The second key is for the drive field, where Esc ends the program with exit code 0.
  Keys(tm, {"x", escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Hex(tm.printer.bytes), Hex(resetBytes));
  EXPECT_EQ(tm.printer.outputCount, 1u);
  EXPECT_EQ(RowText(tm, 10),
            std::string(19, ' ') + "ENTER Letter (A,B,C,...) of Drive your");
}

TEST(StartUpTest, KeyTypedAheadOrExtendedEndsTheWait) {
  // A character, a function key and a cursor key must do equally well, each on a new machine.
  for (const KeyValue& key : {KeyValue("q"), ExtendedKey(scan::f1), upKey}) {
    TestMachine tm;
    tm.terminal.TypeAhead(key);  // waiting before the title is drawn
    Keys(tm, {escKey});
    EXPECT_EQ(RunToEnd(tm), 0);
    // The only wait was the drive field's: the title took the waiting key.
    EXPECT_EQ(tm.terminal.waitCount, 1u);
    EXPECT_EQ(tm.printer.bytes, resetBytes);
  }
}

TEST(StartUpTest, PrinterTimeOutAtTheResetShowsTheBoxOverTheTitle) {
  TestMachine tm;
  tm.printer.FailOutput(1, 24);
  // The one key passes the title. Nothing answers the box, so the run stops while it is still on
  // the screen.
  Keys(tm, {" "});
  RunUntilWaiting(tm);
  EXPECT_EQ(TextAt(tm, 10, 25, 30), "        DEVICE TIMEOUT        ");
  EXPECT_EQ(TextAt(tm, 11, 25, 30), "   CHECK TO SEE IF PRINTER    ");
  // Outside the box the title stays.
  EXPECT_EQ(tm.Row(2).substr(27, 14), "\xBA Vantrel v1.0");
  EXPECT_EQ(tm.Row(23).substr(0, 33), "        Press any key to continue");
}

// The outputs count attempts, failed ones included, while printed holds what got through: two
// failures and a success make 3 outputs but one reset.
struct ResetFailureCase {
  const char* name;
  std::vector<KeyValue> answers;  // to the boxes, in turn
  std::string printed;
  unsigned outputs;
};

TEST(StartUpTest, AnswersToAFailedResetLeadOnToTheMainMenu) {
  const ResetFailureCase cases[] = {
      {"retry", {"r"}, resetBytes, 2},
      {"retry twice, failing again", {"R", "r"}, resetBytes, 3},
      {"ignore", {"i"}, "", 1},
      {"goto main menu", {"m"}, "", 1},
  };
  for (const ResetFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    tm.printer.FailOutput(1, 27);
    // The second output fails just in the case with two answers. In the plain retry case it would
    // bring up another box, and the Esc meant for the drive field would go to that.
    if (c.answers.size() > 1) tm.printer.FailOutput(2, 27);
    Keys(tm, {" "});
    // The script is used up in order: the title's key, the answers to the boxes, then Esc at the
    // drive field.
    for (const KeyValue& answer : c.answers) tm.terminal.Type(answer);
    Keys(tm, {escKey});
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(Hex(tm.printer.bytes), Hex(c.printed));
    EXPECT_EQ(tm.printer.outputCount, c.outputs);
    EXPECT_EQ(RowText(tm, 11), std::string(19, ' ') +
                                   "Graphics Disk is in, and press <RETURN>.");
  }
}

TEST(StartUpTest, QuitAtAFailedResetEndsWithTheTitleScreenBack) {
  TestMachine tm;
  tm.printer.FailOutput(1, 57);
  // No Esc follows, since quitting must end the run before the main menu asks for anything;
  // RunToEnd also checks that both keys were used.
  Keys(tm, {" ", "Q"});
  EXPECT_EQ(RunToEnd(tm), 0);
  ExpectTitleScreen(tm);
  EXPECT_EQ(tm.printer.bytes, "");
  EXPECT_EQ(tm.printer.outputCount, 1u);
}

TEST(StartUpTest, FillsTheTables) {
  TestMachine tm;
  Session session(tm.machine);
  // StartUp is called here without RunProgram, so the test installs the session's handler itself.
  tm.machine.SetFailureHandler(&session.traps);
  Keys(tm, {" "});
  StartUp(session);
  // The session is declared after tm and so destroyed first; taking the handler off keeps the
  // machine from holding a pointer into it.
  tm.machine.SetFailureHandler(nullptr);
  const PrinterSettings& settings = session.settings;
  EXPECT_EQ(settings.linePlacement[2][3], 6);
  EXPECT_EQ(settings.linePlacement[4][3], 0);
  EXPECT_EQ(settings.bitWeights[8], 1);
}

}  // namespace
}  // namespace vantrel
