// Mailings from an address list: the same printer bytes as the program
// gives for the same answers, start and resume, and the printer failures
// that no one is there to answer.
#include "addresses/mailing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "addresses/set_name.h"
#include "codes/symbols.h"
#include "golden.h"
#include "platform/error_numbers.h"
#include "temp_dir.h"
#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

const std::vector<LabelLines> addresses = {
    {"ANNE SMITH", "1 HIGH STREET", "LEEDS"},
    {"BEN JONES", "ROME", ""},
    {"CARLA", "", ""},
};

const std::string addressBlocks =
    "# three members\nANNE SMITH\n1 HIGH STREET\nLEEDS\n\nBEN JONES\nROME\n"
    "\nCARLA\n";

// A mailing on a machine of its own: the picture set HOME (pictures 1 to 4
// of the bytes 11 to 14) on drive A:, the three addresses in a list on
// host file, the printer captured, a clock that moves only when the run
// pauses.
struct MailingBench {
  MailingBench() {
    WriteUniformSet(tm, 'A', "HOME", false, 4, 0x11);
    WriteList(addressBlocks);
    options.pictureSet = "A:HOME.DAT";
    waits.check = [this] {
      if (++checks == interruptAtCheck) throw ProgramEnd{130};
    };
    waits.pause = [this](int ms) { clockMs += ms; };
    waits.nowMs = [this] { return clockMs; };
  }

  void WriteList(const std::string& text) {
    options.addressFile = folder.path() / "list.txt";
    std::ofstream(options.addressFile, std::ios::binary) << text;
  }

  int Run() {
    MailingPlace place{tm.disk, tm.printer, in, out, err, -1,
                       waits,   {},         {}, {},  {}};
    place.printerMayStillPrint = [this] { return mayStillPrint; };
    place.resumeCommand = resumeCommand;
    return RunMailing(options, place);
  }

  // The last line of standard error.
  std::string LastErrLine() const {
    std::string text = err.str();
    if (text.ends_with('\n')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  TestMachine tm;
  TempDir folder;  // for the list, which is a host file
  MailingOptions options;
  std::istringstream in;
  std::ostringstream out, err;
  RunWaits waits;
  std::function<std::string(const std::string&, const std::string&, bool)>
      resumeCommand;
  long long clockMs = 0;
  int checks = 0;
  int interruptAtCheck = -1;
  bool mayStillPrint = false;  // as a print command left at work says
};

// The program itself, answered as a person would for the same labels.
std::string InteractiveBytes(bool samePicture, const std::string& start) {
  TestMachine tm;
  WriteUniformSet(tm, 'A', "HOME", false, 4, 0x11);
  ToSelection(tm, "A");
  Keys(tm, {enterKey});
  Answer(tm, start);
  Keys(tm, {samePicture ? "y" : "n", "n"});
  Answer(tm, std::to_string(addresses.size()));
  for (const LabelLines& lines : addresses)
    for (const std::string& line : lines) Answer(tm, line);
  EXPECT_EQ(RunToEnd(tm), 0);
  return tm.printer.bytes;
}

TEST(MailingTest, SendsWhatTheProgramSendsForTheSameAnswers) {
  for (const bool samePicture : {false, true}) {
    SCOPED_TRACE(samePicture ? "same picture" : "changing pictures");
    MailingBench bench;
    bench.options.pictureSet = "a:home.dat";
    bench.options.startPicture = 3;
    bench.options.samePicture = samePicture;
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    EXPECT_EQ(Hex(bench.tm.printer.bytes),
              Hex(InteractiveBytes(samePicture, "3")));
    EXPECT_EQ(bench.err.str(), "vantrel: labels 1 to 3 of 3 sent\n");
    EXPECT_EQ(bench.out.str(), "");
    EXPECT_TRUE(bench.tm.printer.finished);
  }
}

TEST(MailingTest, LabelsOfOneToSevenLinesStandWhereThePlacementPutsThem) {
  std::string runs;
  for (int lineCount = 1; lineCount <= 7; ++lineCount) {
    SCOPED_TRACE(lineCount);
    MailingBench bench;
    WriteUniformSet(bench.tm, 'A', "DOT", false, 1, 0x80);
    bench.options.pictureSet = "A:DOT.DAT";
    std::string list;
    for (int k = 1; k <= lineCount; ++k)
      list += "LINE " + std::to_string(k) + "\n";
    bench.WriteList(list);
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    runs += bench.tm.printer.bytes;
  }
  ExpectGoldenStream("label_lines", runs);
}

TEST(MailingTest, ATableIsLaidOutForItsLinesAndABlockListForItsLongest) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> templates;
    std::vector<std::pair<int, std::string>> beside;  // of the first label
  };
  const Case cases[] = {
      {"one --line", "name\nANNE\n", {"{name}"}, {{7, "ANNE"}}},
      // The empty second line is closed up, as with three.
      {"two --line, the second empty",
       "name,town\nANNE,\n",
       {"{name}", "{town}"},
       {{4, "ANNE"}}},
      {"blocks of one and two lines: the longer sets the layout",
       "ANNE\n\nBEN\nROME\n",
       {},
       {{4, "ANNE"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailingBench bench;
    bench.WriteList(c.list);
    bench.options.rules.lineTemplates = c.templates;
    bench.options.samePicture = true;
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    const std::string first = resetBytes + lineSpacingBytes +
                              LabelBytesBeside(UniformBands(0x11), c.beside);
    EXPECT_EQ(Hex(bench.tm.printer.bytes.substr(0, first.size())), Hex(first));
  }
}

TEST(MailingTest, NarrowerPitchesGoOnceAndCondensedLinesAreStruckTwice) {
  struct Case {
    LabelPitch pitch;
    std::string longLine;
  };
  const Case cases[] = {
      {LabelPitch::elite, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"},
      {LabelPitch::condensed,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
  };
  std::string runs;
  for (const Case& c : cases) {
    MailingBench bench;
    WriteUniformSet(bench.tm, 'A', "DOT", false, 1, 0x80);
    bench.options.pictureSet = "A:DOT.DAT";
    bench.WriteList(c.longLine + "\nZ\n");
    bench.options.pitch = c.pitch;
    bench.options.rules.lineWidth = c.longLine.size();
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    runs += bench.tm.printer.bytes;
  }
  ExpectGoldenStream("label_pitch", runs);
}

TEST(MailingTest, LettersOfNamesPrintFromTheTablesOrAsOurOwnImages) {
  struct Case {
    LabelPitch pitch;
    std::string list;
  };
  const Case cases[] = {
      {LabelPitch::pica,
       "\xC5\x81ukasz S\xC3\xB8ren\n2\xC2\xBA Gda\xC5\x84sk\n"
       "Zo\xC3\xAB M\xC3\xBCller\nK\xC4\x99pno\n"},
      {LabelPitch::elite, "Gda\xC5\x84sk\n"},
      {LabelPitch::condensed, "\xC5\x81ukasz \xC4\x85\n"},
  };
  std::string runs;
  for (const Case& c : cases) {
    MailingBench bench;
    WriteUniformSet(bench.tm, 'A', "DOT", false, 1, 0x80);
    bench.options.pictureSet = "A:DOT.DAT";
    bench.WriteList(c.list);
    bench.options.pitch = c.pitch;
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    runs += bench.tm.printer.bytes;
  }
  ExpectGoldenStream("label_letters", runs);
}

// A line of drawn letters is far longer in bytes than the channel's 255:
// no line end goes inside it.
TEST(MailingTest, ALineOfDrawnLettersIsSentWhole) {
  MailingBench bench;
  std::string line;
  for (int i = 0; i < 22; ++i) line += "\xC5\x81";  // Ł
  bench.WriteList(line + "\n");
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  const std::string& bytes = bench.tm.printer.bytes;
  const size_t text = bytes.find(
      "\x1B"
      "E    ");
  ASSERT_NE(text, std::string::npos);
  const size_t end = bytes.find(
      "\x1B"
      "F",
      text);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(end - text, 6u + 22u * 16u);
  EXPECT_EQ(bytes.substr(end, 4),
            "\x1B"
            "F\r\n");
}

// The original of a shortened line stands in one column, however many
// bytes the line's letters take.
TEST(MailingTest, TheCheckListsLettersInTheirColumns) {
  MailingBench bench;
  bench.WriteList("Ma\xC5\x82gorzata Wi\xC5\x9Bniewska-Kowal\nRiverton\n");
  bench.options.check = true;
  bench.options.rules.shorten = true;
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_EQ(bench.out.str(),
            "label 1, picture 1:\n"
            "  M. Wi\xC5\x9Bniewska-Kowal     (shortened from "
            "\"Ma\xC5\x82gorzata Wi\xC5\x9Bniewska-Kowal\")\n"
            "  Riverton\n");
}

// Picture n of the HOME set is uniform byte 0x10 + n.
std::string LabelOf(int address, int picture) {
  return LabelBytes(UniformBands(static_cast<uint8_t>(0x10 + picture)),
                    addresses[address]);
}

// A label goes to the printer as one output, after the reset and the line
// spacing, which are the first.
unsigned OutputOf(int label) { return static_cast<unsigned>(label) + 1; }

TEST(MailingTest, FromAndCopiesCountLabelsAndKeepThePicturesOfTheWholeRun) {
  // Three addresses twice each: six labels; pictures from 3 of 4 onwards.
  const int wholePictures[] = {3, 4, 1, 2, 3, 4};
  MailingBench whole;
  whole.options.startPicture = 3;
  whole.options.copies = 2;
  ASSERT_EQ(whole.Run(), 0) << whole.err.str();
  std::string expected = resetBytes + lineSpacingBytes;
  for (int label = 1; label <= 6; ++label)
    expected += LabelOf((label - 1) / 2, wholePictures[label - 1]);
  EXPECT_EQ(Hex(whole.tm.printer.bytes), Hex(expected));

  MailingBench resumed;
  resumed.options = whole.options;
  resumed.options.from = 4;
  ASSERT_EQ(resumed.Run(), 0) << resumed.err.str();
  std::string tail = resetBytes + lineSpacingBytes;
  for (int label = 4; label <= 6; ++label)
    tail += LabelOf((label - 1) / 2, wholePictures[label - 1]);
  EXPECT_EQ(Hex(resumed.tm.printer.bytes), Hex(tail));
  EXPECT_EQ(resumed.err.str(), "vantrel: labels 4 to 6 of 6 sent\n");

  resumed.options.check = true;
  resumed.options.from = 5;
  resumed.tm.printer.bytes.clear();
  ASSERT_EQ(resumed.Run(), 0);
  EXPECT_EQ(resumed.out.str(),
            "label 5, picture 3:\n  CARLA\nlabel 6, picture 4:\n  CARLA\n");
  EXPECT_EQ(resumed.tm.printer.bytes, "");
  EXPECT_EQ(resumed.LastErrLine(),
            "vantrel: 2 labels shown (5 to 6 of the 6 that " +
                resumed.options.addressFile.string() +
                " makes); nothing was sent");

  // Labels chosen after a jam: each with its picture of the whole run.
  MailingBench chosen;
  chosen.options = whole.options;
  chosen.options.labels = {{2, 2}, {4, 5}};
  ASSERT_EQ(chosen.Run(), 0) << chosen.err.str();
  std::string some = resetBytes + lineSpacingBytes;
  for (int label : {2, 4, 5})
    some += LabelOf((label - 1) / 2, wholePictures[label - 1]);
  EXPECT_EQ(Hex(chosen.tm.printer.bytes), Hex(some));
  EXPECT_EQ(chosen.err.str(), "vantrel: labels 2,4-5 of 6 sent\n");

  chosen.options.check = true;
  chosen.options.labels = {{1, 1}, {6, 6}};
  ASSERT_EQ(chosen.Run(), 0);
  EXPECT_EQ(chosen.out.str(),
            "label 1, picture 3:\n  ANNE SMITH\n  1 HIGH STREET\n  LEEDS\n"
            "label 6, picture 4:\n  CARLA\n");

  chosen.options.labels = {{2, 7}};
  EXPECT_EQ(chosen.Run(), 2);
  EXPECT_EQ(chosen.LastErrLine(),
            "vantrel: --labels 2-7: the list makes 6 labels");
}

TEST(MailingTest, TheResumeLineGivesTheLabelsLeftAndTheWholeCommand) {
  struct Case {
    const char* name;
    LabelRanges labels;
    long long from;
    unsigned failFrom;  // the first output that keeps failing
    std::string lines;
  };
  const Case cases[] = {
      {"from",
       {},
       2,
       OutputOf(2),
       "vantrel: label 2 of 3 was the last sent whole; run again with --from "
       "3 to go on:\n  vantrel --set 'A:HOME.DAT' --from 3\n"},
      {"labels, stopped between ranges",
       {{1, 1}, {3, 3}},
       1,
       OutputOf(2),
       "vantrel: label 1 of 3 was the last sent whole; run again with "
       "--labels 3 to go on:\n  vantrel --set 'A:HOME.DAT' --labels 3\n"},
      {"labels, none sent",
       {{2, 3}},
       1,
       OutputOf(1),
       "vantrel: no label was sent whole; run again with --labels 2-3 to "
       "start:\n  vantrel --set 'A:HOME.DAT' --labels 2-3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailingBench bench;
    bench.options.labels = c.labels;
    bench.options.from = c.from;
    for (unsigned output = c.failFrom; output < c.failFrom + 100; ++output)
      bench.tm.printer.FailOutput(output, 24);
    bench.resumeCommand = [](const std::string& option,
                             const std::string& value, bool) {
      return "vantrel --set 'A:HOME.DAT' " + option + " " + value;
    };
    EXPECT_EQ(bench.Run(), exitPrinterFailed);
    const std::string err = bench.err.str();
    EXPECT_EQ(err.substr(err.find('\n') + 1), c.lines);
  }

  // A list that came on standard input has to come so again.
  MailingBench piped;
  piped.options.addressFile = "-";
  piped.in.str(addressBlocks);
  for (unsigned output = OutputOf(2); output < OutputOf(2) + 100; ++output)
    piped.tm.printer.FailOutput(output, 24);
  piped.resumeCommand = [](const std::string& option, const std::string& value,
                           bool) {
    return "vantrel --addresses - " + option + " " + value;
  };
  EXPECT_EQ(piped.Run(), exitPrinterFailed);
  const std::string err = piped.err.str();
  EXPECT_EQ(err.substr(err.find('\n') + 1),
            "vantrel: label 1 of 3 was the last sent whole; run again with "
            "--from 2 to go on, giving the address list on standard input "
            "again:\n  vantrel --addresses - --from 2\n");

  // Sent but not completed: every label of the run again.
  MailingBench unfinished;
  unfinished.options.labels = {{1, 1}, {3, 3}};
  unfinished.options.printerTimeoutMs = 1000;
  unfinished.tm.printer.FailFinish(27, 100);
  EXPECT_EQ(unfinished.Run(), exitPrinterFailed);
  EXPECT_EQ(unfinished.LastErrLine(),
            "vantrel: labels 1,3 may not have been printed; run again with "
            "--labels 1,3");
}

TEST(MailingTest, APrinterThatKeepsFailingEndsWithTheResumePoint) {
  MailingBench bench;
  bench.options.printerTimeoutMs = 5000;
  // Out of paper from label 3 on.
  for (unsigned output = OutputOf(3); output < OutputOf(3) + 200; ++output)
    bench.tm.printer.FailOutput(output, 27);
  EXPECT_EQ(bench.Run(), exitPrinterFailed);
  EXPECT_EQ(bench.err.str(),
            "vantrel: the printer failed: out of paper (error 27), and kept "
            "failing for 5 s\n"
            "vantrel: label 2 of 3 was the last sent whole; run again with "
            "--from 3 to go on\n");
  EXPECT_GE(bench.clockMs, 5000);
  EXPECT_LT(bench.clockMs, 6000);
  // Labels 1 and 2 whole, and nothing of label 3.
  EXPECT_EQ(Hex(bench.tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes + LabelOf(0, 1) + LabelOf(1, 2)));
  EXPECT_FALSE(bench.tm.printer.finished);
}

TEST(MailingTest, APrinterThatComesBackWithinTheTimeOutLosesNothing) {
  MailingBench bench;
  for (unsigned output = OutputOf(2); output < OutputOf(2) + 3; ++output)
    bench.tm.printer.FailOutput(output, 57);
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_EQ(Hex(bench.tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes + LabelOf(0, 1) + LabelOf(1, 2) +
                LabelOf(2, 3)));
  EXPECT_GT(bench.clockMs, 0);
}

TEST(MailingTest, ATimeOutHasWaitedAlreadyAndAnInterruptStopsBetweenLabels) {
  MailingBench timedOut;
  timedOut.tm.printer.FailOutput(1, 24);
  EXPECT_EQ(timedOut.Run(), exitPrinterFailed);
  EXPECT_EQ(timedOut.clockMs, 0);
  EXPECT_EQ(timedOut.LastErrLine(),
            "vantrel: no label was sent whole; run again with --from 1 to "
            "start");

  MailingBench interrupted;
  interrupted.options.copies = 2;
  interrupted.options.from = 2;
  interrupted.interruptAtCheck = 3;  // before the third label sent: 4
  EXPECT_EQ(interrupted.Run(), 130);
  EXPECT_EQ(interrupted.err.str(),
            "vantrel: interrupted\nvantrel: label 3 of 6 was the last sent "
            "whole; run again with --from 4 to go on\n");
  EXPECT_EQ(Hex(interrupted.tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes + LabelOf(0, 2) + LabelOf(1, 3)));
  // What was sent is completed, so the labels named as sent are printed.
  EXPECT_TRUE(interrupted.tm.printer.finished);

  // A device is given a moment to take its last bytes; a second signal in
  // that moment lets go of it at once, and the run still says where to go
  // on.
  MailingBench impatient;
  impatient.interruptAtCheck = 2;
  impatient.tm.printer.onCloseWithin = [](int waitMs) {
    if (waitMs > 0) throw ProgramEnd{128 + 15};
  };
  EXPECT_EQ(impatient.Run(), 130);
  EXPECT_TRUE(impatient.tm.printer.closed);
  EXPECT_EQ(impatient.LastErrLine(),
            "vantrel: label 1 of 3 was the last sent whole; run again with "
            "--from 2 to go on");
}

// A run rendered into a file and stopped short: when the file was not
// made nothing of the run is anywhere, and it goes on from its start; when
// it was, it holds the labels sent, and the run goes on after them into a
// file of a new name.
TEST(MailingTest, AStoppedRenderedRunGoesOnAfterWhatItsFileHolds) {
  const auto command = [](const std::string& option, const std::string& value,
                          bool newOutput) {
    return std::string("vantrel --set 'A:HOME.DAT' --printer ") +
           (newOutput ? "new.pdf " : "run.pdf ") + option + " " + value;
  };
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "made" : "not made");
    MailingBench bench;
    bench.interruptAtCheck = 3;  // label 2 sent whole
    bench.tm.printer.runLost = !made;
    bench.tm.printer.madeFile = made ? "run.pdf" : "";
    bench.resumeCommand = command;
    EXPECT_EQ(bench.Run(), 130);
    const std::string err = bench.err.str();
    EXPECT_EQ(err.substr(err.find('\n') + 1),
              made ? "vantrel: label 2 of 3 was the last sent whole, into "
                     "run.pdf; run again with --from 3 into a new file to go "
                     "on:\n  vantrel --set 'A:HOME.DAT' --printer new.pdf "
                     "--from 3\n"
                   : "vantrel: labels 1 to 2 may not have been printed; run "
                     "again with --from 1:\n  vantrel --set 'A:HOME.DAT' "
                     "--printer run.pdf --from 1\n");
  }
  // A renderer that kept failing made nothing either.
  MailingBench failed;
  for (unsigned output = OutputOf(3); output < OutputOf(3) + 200; ++output)
    failed.tm.printer.FailOutput(output, 57);
  failed.options.printerTimeoutMs = 1000;
  failed.tm.printer.runLost = true;
  EXPECT_EQ(failed.Run(), exitPrinterFailed);
  EXPECT_EQ(failed.LastErrLine(),
            "vantrel: labels 1 to 2 may not have been printed; run again with "
            "--from 1");
}

TEST(MailingTest, AnOutputThatCannotBeCompletedIsSentAgainFromTheStart) {
  MailingBench bench;
  bench.options.from = 2;
  bench.options.printerTimeoutMs = 2000;
  bench.tm.printer.FailFinish(27, 100);
  EXPECT_EQ(bench.Run(), exitPrinterFailed);
  EXPECT_EQ(bench.err.str(),
            "vantrel: the printer could not complete the output: out of paper "
            "(error 27), and kept failing for 2 s\n"
            "vantrel: labels 2 to 3 may not have been printed; run again with "
            "--from 2\n");
  EXPECT_GE(bench.clockMs, 2000);
}

TEST(MailingTest, AJobThatMayStillPrintIsNotSentAgain) {
  // A spooler still at work when the run let go of it may deliver the job
  // yet: running again from the start would print it twice.
  MailingBench bench;
  bench.options.printerTimeoutMs = 2000;
  bench.tm.printer.FailFinish(24, 1);
  bench.mayStillPrint = true;
  EXPECT_EQ(bench.Run(), exitPrinterFailed);
  EXPECT_EQ(bench.LastErrLine(),
            "vantrel: labels 1 to 3 may still print, as the print command was "
            "still running; lpstat -o shows whether the job is queued");
  EXPECT_EQ(bench.err.str().find("--from"), std::string::npos)
      << bench.err.str();
}

// A printer whose outputs all go through.
class TakingPort : public PrinterPort {
 public:
  int16_t Send(std::string_view) override { return 0; }
  int16_t Finish() override { return 0; }
  void CloseWithin(int) override {}
  bool Completed() const override { return true; }
  std::string Report() const override { return {}; }
};

TEST(LabelBatchTest, ALabelCountsOnceThePrinterHasTakenAllOfIt) {
  TakingPort port;
  unsigned long long pending = 0;
  LabelBatch batch(port, [&] { return pending; });
  EXPECT_EQ(batch.LastTaken(), -1);
  // Labels of 10 bytes; the reader has the first 25 of them.
  for (long long label = 1; label <= 3; ++label) {
    batch.Send("0123456789");
    ASSERT_EQ(batch.SendHeld(), 0);
    pending = 10 * label - std::min(10 * label, 25LL);
    batch.LabelSent(label);
  }
  EXPECT_EQ(batch.LastTaken(), 2);
  pending = 0;
  EXPECT_EQ(batch.LastTaken(), 3);

  // Past what any pipe holds, no more labels are noted: the count stays
  // where it is however much the reader then takes, never past a label
  // it was not seen to take.
  LabelBatch stalled(port, [&] { return pending; });
  for (long long label = 1; label <= 100000; ++label) {
    stalled.Send("0123456789");
    ASSERT_EQ(stalled.SendHeld(), 0);
    pending = 10 * label;
    stalled.LabelSent(label);
  }
  EXPECT_EQ(stalled.LastTaken(), -1);
  pending = 0;
  EXPECT_EQ(stalled.LastTaken(), 65536);
}

TEST(MailingTest, AnOutputNameTakenMeanwhileNamesTheOutputNotTheSet) {
  MailingBench bench;
  bench.tm.printer.FailFinish(errorFileAlreadyExists, 1);
  bench.tm.printer.report =
      "vantrel: the printer output was not written: q-3.png already exists";
  EXPECT_EQ(bench.Run(), 2);
  EXPECT_EQ(bench.err.str(),
            "vantrel: the printer output was not written: q-3.png already "
            "exists\n"
            "vantrel: labels 1 to 3 may not have been printed; run again with "
            "--from 1\n");
  EXPECT_EQ(bench.tm.printer.finishCount, 1u);  // not tried again
}

TEST(MailingTest, APictureThatCannotBeReadStopsBeforeItsLabel) {
  MailingBench bench;
  bench.tm.Drive('A').FailOperation(DriveOperation::Read, 72, 2);
  EXPECT_EQ(bench.Run(), exitListRefused);
  EXPECT_EQ(bench.err.str(),
            "vantrel: reading A:HOME.DAT failed: disk media error (error 72)\n"
            "vantrel: label 1 of 3 was the last sent whole; run again with "
            "--from 2 to go on\n");
  EXPECT_EQ(Hex(bench.tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes + LabelOf(0, 1)));
  EXPECT_TRUE(bench.tm.printer.finished);
}

TEST(MailingTest, TheListMayComeFromStandardInput) {
  MailingBench bench;
  bench.options.addressFile = "-";
  bench.in.str("ONE\nTWO\n\n# and no more\n");
  bench.options.check = true;
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_EQ(bench.out.str(), "label 1, picture 1:\n  ONE\n  TWO\n");
  EXPECT_EQ(bench.err.str(), "vantrel: - makes 1 label; nothing was sent\n");

  bench.options.addressFile = bench.folder.path();
  EXPECT_EQ(bench.Run(), exitListRefused);
  EXPECT_EQ(bench.LastErrLine(),
            "vantrel: " + bench.folder.path().string() + ": is a directory");
}

TEST(MailingTest, TheCheckCountsTheBlankRowsLeftOut) {
  MailingBench bench;
  bench.WriteList("name,town\n,\nANNE,LEEDS\n,\n\"\",\n");
  bench.options.rules.lineTemplates = {"{name}", "{town}"};
  bench.options.check = true;
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_EQ(bench.out.str(), "label 1, picture 1:\n  ANNE\n  LEEDS\n");
  EXPECT_EQ(bench.LastErrLine(),
            "vantrel: " + bench.options.addressFile.string() +
                " makes 1 label; 3 blank rows left out; nothing was sent");
}

// The last line of a check says what it showed, out of the whole run.
TEST(MailingTest, TheCheckTellsWhichLabelsItShowed) {
  const struct {
    LabelRanges labels;
    long long from;
    std::string list;
    std::string last;  // FILE for the list's name
  } cases[] = {
      {{}, 1, addressBlocks, "vantrel: FILE makes 3 labels; nothing was sent"},
      {{{2, 3}},
       1,
       addressBlocks,
       "vantrel: 2 labels shown (2-3 of the 3 that FILE makes); nothing was "
       "sent"},
      {{{1, 1}, {3, 3}},
       1,
       addressBlocks,
       "vantrel: 2 labels shown (1,3 of the 3 that FILE makes); nothing was "
       "sent"},
      {{{2, 2}},
       1,
       addressBlocks,
       "vantrel: 1 label shown (2 of the 3 that FILE makes); nothing was "
       "sent"},
      {{},
       2,
       addressBlocks,
       "vantrel: 2 labels shown (2 to 3 of the 3 that FILE makes); nothing "
       "was sent"},
  };
  for (const auto& c : cases) {
    MailingBench bench;
    bench.options.labels = c.labels;
    bench.options.from = c.from;
    bench.options.check = true;
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    std::string last = bench.LastErrLine();
    const std::string file = bench.options.addressFile.string();
    if (const size_t at = last.find(file); at != std::string::npos)
      last.replace(at, file.size(), "FILE");
    EXPECT_EQ(last, c.last);
  }
  // Blank rows are counted before the end.
  MailingBench bench;
  bench.WriteList("name,town\nANNE,LEEDS\nBEN,ROME\n,\n");
  bench.options.rules.lineTemplates = {"{name}"};
  bench.options.labels = {{2, 2}};
  bench.options.check = true;
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_TRUE(bench.LastErrLine().ends_with(
      "makes); 1 blank row left out; nothing was sent"))
      << bench.LastErrLine();
}

TEST(MailingTest, TheCheckNamesTheSeparatorOfATable) {
  const struct {
    char given;
    std::string list;
    std::string err;  // FILE for the list's name
  } cases[] = {
      {'\0', "name,town\nANNE,LEEDS\n",
       "vantrel: FILE: a table of fields separated by commas (guessed from "
       "its header; --separator chooses)\n"
       "vantrel: FILE makes 1 label; nothing was sent\n"},
      {';', "name;town, county\nANNE;LEEDS\n",
       "vantrel: FILE: a table of fields separated by semicolons (as "
       "--separator says)\n"
       "vantrel: FILE makes 1 label; nothing was sent\n"},
      // Named also when the list is refused, where it matters most.
      {'\0', "name;town, county\nANNE;LEEDS\n",
       "vantrel: FILE: a table of fields separated by commas (guessed from "
       "its header; --separator chooses)\n"
       "FILE:1: the header has no column \"name\" (its columns: "
       "name;town, county)\n"
       "FILE:2: this row has 1 field; the header has 2\n"
       "vantrel: 2 problems in FILE; nothing was printed\n"},
      {'\t', "name\ttown\nANNE\tLEEDS\n",
       "vantrel: FILE: a table of fields separated by tabs (as --separator "
       "says)\n"
       "vantrel: FILE makes 1 label; nothing was sent\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    MailingBench bench;
    bench.WriteList(c.list);
    bench.options.rules.lineTemplates = {"{name}"};
    bench.options.rules.separator = c.given;
    bench.options.check = true;
    bench.Run();
    std::string err = bench.err.str();
    const std::string file = bench.options.addressFile.string();
    for (size_t at; (at = err.find(file)) != std::string::npos;)
      err.replace(at, file.size(), "FILE");
    EXPECT_EQ(err, c.err);
  }
  // Without --check a run says nothing of it.
  MailingBench bench;
  bench.WriteList("name,town\nANNE,LEEDS\n");
  bench.options.rules.lineTemplates = {"{name}"};
  EXPECT_EQ(bench.Run(), 0);
  EXPECT_EQ(bench.err.str(), "vantrel: labels 1 to 1 of 1 sent\n");
}

TEST(MailingTest, NothingIsSentWhenTheListOrTheSetIsWrong) {
  struct Case {
    const char* name;
    std::string list;
    std::string set;
    long long startPicture, from;
    int exitCode;
    std::string lastLine;
  };
  const Case cases[] = {
      {"a problem in the list",
       "OK\n\nA \xE2\x80\x9C"
       "B\xE2\x80\x9D\n",
       "A:HOME.DAT", 1, 1, exitListRefused,
       "vantrel: 1 problem in LIST; nothing was printed"},
      {"accents alone", "Ma\xC4\xA7\n\n\xC4\xA6of\n", "A:HOME.DAT", 1, 1,
       exitListRefused,
       "vantrel: 2 problems in LIST; nothing was printed; --plain-letters "
       "mends them all"},
      {"an accent among other problems",
       "Ma\xC4\xA7\n\nBartholomew Featherstonehaugh\n", "A:HOME.DAT", 1, 1,
       exitListRefused,
       "vantrel: 2 problems in LIST; nothing was printed; --plain-letters "
       "mends the one with accented letters"},
      {"an accent and a sign", "Ma\xC4\xA7\n\n\xE2\x82\xAC 5\n", "A:HOME.DAT",
       1, 1, exitListRefused,
       "vantrel: 2 problems in LIST; nothing was printed"},
      {"the picture file missing, not only its companion", addressBlocks,
       "A:GONE.DAT", 1, 1, exitListRefused,
       "vantrel: no picture file A:GONE.DAT"},
      {"no companion file", addressBlocks, "A:LONE.DAT", 1, 1, exitListRefused,
       "vantrel: A:LONE.DAT is not a picture set: its companion A:LONE.NAM "
       "is missing"},
      {"a picture set's name too long", addressBlocks, "A:HOMESTEAD.DAT", 1, 1,
       2,
       "vantrel: invalid picture set 'A:HOMESTEAD.DAT' (expected "
       "X:NAME.DAT or X:\\DIR\\NAME.SHP, NAME of 1 to 8 characters)"},
      {"no such directory", addressBlocks, "A:\\PICS\\HOME.DAT", 1, 1,
       exitListRefused, "vantrel: no such drive or directory: A:\\PICS\\"},
      {"a set that holds no pictures", addressBlocks, "A:EMPTY.DAT", 1, 1,
       exitListRefused, "vantrel: A:EMPTY.DAT holds no pictures"},
      {"a picture past the last", addressBlocks, "A:HOME.DAT", 5, 1, 2,
       "vantrel: --picture 5: A:HOME.DAT holds pictures 1 to 4"},
      {"a label past the last", addressBlocks, "A:HOME.DAT", 1, 4, 2,
       "vantrel: --from 4: the list makes 3 labels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailingBench bench;
    bench.tm.WriteFile('A', "LONE.DAT", UniformPicture(1));
    bench.tm.WriteFile('A', "EMPTY.NAM", "");
    bench.tm.WriteFile('A', "EMPTY.DAT", "");
    bench.WriteList(c.list);
    bench.options.pictureSet = c.set;
    bench.options.startPicture = c.startPicture;
    bench.options.from = c.from;
    EXPECT_EQ(bench.Run(), c.exitCode);
    std::string last = bench.LastErrLine();
    const std::string file = bench.options.addressFile.string();
    if (const size_t at = last.find(file); at != std::string::npos)
      last.replace(at, file.size(), "LIST");
    EXPECT_EQ(last, c.lastLine);
    EXPECT_EQ(bench.tm.printer.bytes, "");
  }
}

// A code label as the rules build it: three line ends, 13 band lines of
// ESC L 88 0 and 88 columns of four pins (then the text of the slot), two
// line ends; the dots are the symbol's modules, three columns by two rows
// each, the last column of each dark run in a row left blank, with the
// quiet zone of 12 columns on the left of the 88 x 52 of the picture.
TEST(MailingTest, ACodeTakesThePicturesPlaceBesideTheSameText) {
  MailingBench bench;
  bench.WriteList("id,name\n7,ANNE\n");
  bench.options.rules.lineTemplates = {"{name}", "", "M{id}"};
  bench.options.code = "qr:https://club.example/m/{id}";
  ASSERT_EQ(bench.Run(), 0) << bench.err.str();
  const Encoded encoded =
      EncodeSymbol(CodeType::Qr, "https://club.example/m/7");
  ASSERT_TRUE(encoded.symbol);
  const ModuleMatrix& m = encoded.symbol->modules;
  ASSERT_EQ(m.columns, 25);
  const int left = 12;
  const int top = (52 - 2 * m.rows) / 2;
  std::string label = "\r\n\r\n\r\n";
  for (int band = 1; band <= 13; ++band) {
    std::string columns(88, '\0');
    for (int pin = 0; pin < 4; ++pin) {
      const int row = 4 * (band - 1) + pin - top;
      if (row < 0 || row >= 2 * m.rows) continue;
      for (int c = 0; c < 3 * m.columns; ++c) {
        const int module = c / 3;
        const bool runEnds = c % 3 == 2 && (module + 1 == m.columns ||
                                            !m.Dark(row / 2, module + 1));
        if (m.Dark(row / 2, module) && !runEnds)
          columns[static_cast<size_t>(left + c)] |=
              static_cast<char>(0x80 >> pin);
      }
    }
    label += std::string("\x1bL\x58\x00", 4) + columns;
    if (band == 2)
      label +=
          "\x1b"
          "E    ANNE\x1b"
          "F";
    // The empty second line is closed up: M7 is the label's second line.
    if (band == 6)
      label +=
          "\x1b"
          "E    M7\x1b"
          "F";
    label += "\r\n";
  }
  label += "\r\n\r\n";
  EXPECT_EQ(bench.tm.printer.bytes,
            "\x1b@\x1b"
            "A\x04" +
                label);
}

TEST(MailingTest, APostalCodeTakesTheLinesAboveThePictureAndNothingElse) {
  const auto run = [](const std::string& code) {
    MailingBench bench;
    bench.WriteList("zip,name\n01234567094987654321-01234567891,ANNE\n");
    bench.options.rules.lineTemplates = {"{name}", "MAIN ST", "TOWN"};
    bench.options.code = code;
    EXPECT_EQ(bench.Run(), 0) << bench.err.str();
    return bench.tm.printer.bytes;
  };
  const std::string plain = run("");
  const std::string coded = run("imb:{zip}");
  const std::string start =
      "\x1b@\x1b"
      "A\x04";
  ASSERT_TRUE(plain.starts_with(start + "\r\n\r\n\r\n"));
  // Each of the three lines above the picture is one bit image from the
  // label's edge to the last bar, 136 + 64 x 5 + 1 columns; the rest of
  // the label is sent as it is without the code.
  size_t at = start.size();
  for (int line = 0; line < 3; ++line) {
    ASSERT_EQ(coded.substr(at, 4), std::string("\x1bL\xC9\x01", 4));
    at += 4 + 457;
    ASSERT_EQ(coded.substr(at, 2), "\r\n");
    at += 2;
  }
  EXPECT_EQ(coded.substr(at), plain.substr(start.size() + 6));
  // With five lines, one beside band 1, only the Intelligent Mail barcode
  // fits above it.
  MailingBench bench;
  bench.WriteList("zip,name\n01234567094987654321,ANNE\n");
  bench.options.rules.lineTemplates = {"{name}", "2", "3", "4", "5"};
  bench.options.code = "imb:{zip}";
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
}

TEST(MailingTest, ACodeInThePicturesPlaceNeedsNoPictureSet) {
  const auto run = [](const std::string& set, const std::string& code,
                      bool check = false) {
    MailingBench bench;
    bench.WriteList("id,name\n7,ANNE\n8,BOB\n");
    bench.options.rules.lineTemplates = {"{name}"};
    bench.options.pictureSet = set;
    bench.options.code = code;
    bench.options.check = check;
    const int status = bench.Run();
    return std::tuple{status, bench.tm.printer.bytes, bench.out.str(),
                      bench.LastErrLine()};
  };
  const auto [withSet, setBytes, setListing, setErr] =
      run("A:HOME.DAT", "qr:M{id}");
  const auto [without, bytes, listing, err] = run("", "qr:M{id}");
  EXPECT_EQ(withSet, 0);
  EXPECT_EQ(without, 0) << err;
  EXPECT_EQ(bytes, setBytes);
  EXPECT_EQ(std::get<2>(run("", "qr:M{id}", true)),
            "label 1:\n  qr: M7\n  ANNE\nlabel 2:\n  qr: M8\n  BOB\n");
  const auto [refused, none, nothing, why] = run("", "imb:{id}");
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(none, "");
  EXPECT_EQ(why,
            "vantrel: --code imb prints above the text, beside the pictures: "
            "give --set, the picture set");
}

TEST(MailingTest, ACodeIsCheckedBeforeAnythingIsSent) {
  const struct {
    const char* name;
    std::string code;
    std::vector<std::string> lines;
    std::string list;
    int exitCode;
    std::string err;  // LIST for the list's name
  } cases[] = {
      {"too long for the room",
       "qr:{url}",
       {"{name}"},
       "name,url\nANNE,x\nBEN," + std::string(120, 'x') + "\n",
       exitListRefused,
       "LIST:3: the data is too long for a QR code that fits on the label: "
       "it needs 41 x 41 modules, at most 40 fit\n"
       "vantrel: 1 problem in LIST; nothing was printed\n"},
      {"a code of no data",
       "datamatrix:{id}",
       {"{name}"},
       "name,id\nANNE,\n",
       exitListRefused,
       "LIST:2: the Data Matrix has no data\n"
       "vantrel: 1 problem in LIST; nothing was printed\n"},
      {"a column that is not there",
       "qr:{code}",
       {"{name}"},
       "name\nANNE\n",
       exitListRefused,
       "LIST:1: the header has no column \"code\" (its columns: name)\n"
       "vantrel: 1 problem in LIST; nothing was printed\n"},
      {"no such type",
       "ean:{id}",
       {"{name}"},
       "name\nANNE\n",
       2,
       "vantrel: --code 'ean:{id}': expected TYPE:TEMPLATE, TYPE one of qr, "
       "datamatrix, code128, imb, rm4scc, mailmark, kix, auspost\n"},
      {"a postal code too tall above a line beside band 1",
       "rm4scc:{id}",
       {"{name}", "a", "b", "c", "d"},
       "name,id\nANNE,AB1\n",
       2,
       "vantrel: --code rm4scc: the Royal Mail 4-state customer code needs "
       "13 dot rows above the label's first line, and labels of 5 lines "
       "leave 11; it fits labels of 1, 2, 3, 4 or 6 lines\n"},
      {"data the postal code does not take",
       "imb:{id}",
       {"{name}"},
       "name,id\nANNE,7\n",
       1,
       "LIST:2: USPS Intelligent Mail barcode: Error 452: Invalid length for "
       "tracking code (20 characters required) (it takes a 20-digit "
       "tracking code, then a dash and a routing code of 0, 5, 9 or 11 "
       "digits)\nvantrel: 1 problem in LIST; nothing was printed\n"},
      {"a Code 128 too long for the stock",
       "code128:{id}",
       {"{name}"},
       "name,id\nANNE,ABCDEFGHIJKLMNOP\n",
       1,
       "LIST:2: the Code 128 of 211 modules is too long for the label: 162 "
       "fit on 4-inch stock\nvantrel: 1 problem in LIST; nothing was "
       "printed\n"},
      {"a template that names no column",
       "qr:{}",
       {"{name}"},
       "name\nA\n",
       2,
       "vantrel: --code '{}' has a {} that names no column\n"},
      {"blocks, not a table",
       "qr:{id}",
       {},
       "ANNE\n",
       2,
       "vantrel: --code fills its data from a table's columns: give the "
       "label's lines with --line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailingBench bench;
    bench.WriteList(c.list);
    bench.options.rules.lineTemplates = c.lines;
    bench.options.code = c.code;
    EXPECT_EQ(bench.Run(), c.exitCode);
    std::string err = bench.err.str();
    const std::string file = bench.options.addressFile.string();
    for (size_t at; (at = err.find(file)) != std::string::npos;)
      err.replace(at, file.size(), "LIST");
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(bench.tm.printer.bytes, "");
  }
  // The check lists each label's code above its lines.
  MailingBench bench;
  bench.WriteList("name,id\nANNE,7\n");
  bench.options.rules.lineTemplates = {"{name}"};
  bench.options.code = "datamatrix:M-{id}";
  bench.options.check = true;
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
  EXPECT_EQ(bench.out.str(),
            "label 1, picture 1:\n  datamatrix: M-7\n  ANNE\n");
}

TEST(MailingTest, ARunPastTheMostLabelsIsRefusedAtTheStart) {
  // Else a resume line past a billion would name a --from that is refused.
  MailingBench bench;
  bench.options.copies = 400'000'000;
  EXPECT_EQ(bench.Run(), 2);
  EXPECT_EQ(bench.LastErrLine(),
            "vantrel: --copies 400000000: the list's 3 addresses make "
            "1200000000 labels, and a run makes at most 1000000000; split "
            "the list");
  EXPECT_EQ(bench.tm.printer.bytes, "");
  bench.options.copies = 333'333'333;
  bench.options.from = 999'999'999;
  bench.options.check = true;
  bench.err.str("");
  EXPECT_EQ(bench.Run(), 0) << bench.err.str();
}

TEST(MailingTest, PictureSetsAreFoundAsTheListFindsThem) {
  TestMachine tm;
  tm.WriteFile('A', "pics/birds.shp", ShpFile({UniformPicture(1)}));
  tm.WriteFile('A', "pics/birds.sdr", "names");
  tm.WriteFile('A', "pics/fish.shp", ShpFile({UniformPicture(1)}));
  tm.WriteFile('A', "pics/fish.nam", "names of another kind");
  struct Case {
    const char* set;
    std::string problem;
    const char* path;
    const char* setName;
  };
  const Case cases[] = {
      {"A:\\PICS\\BIRDS.SHP", "", "\\PICS\\", "BIRDS"},
      {"a:pics/birds.shp", "", "\\pics\\", "BIRDS"},
      {"A:\\PICS\\FISH.SHP",
       "A:\\PICS\\FISH.SHP is not a picture set: its companion "
       "A:\\PICS\\FISH.SDR is missing",
       "\\PICS\\", "FISH"},
      {"A:\\PICS\\CATS.SHP", "no picture file A:\\PICS\\CATS.SHP", "\\PICS\\",
       "CATS"},
      // Without a drive, on C:.
      {"BIRDS.SHP", "no picture file C:BIRDS.SHP", "", "BIRDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    PrintJob job;
    ASSERT_EQ(ParsePictureSet(c.set, job), "");
    EXPECT_EQ(job.path, c.path);
    EXPECT_EQ(job.setName, c.setName);
    EXPECT_EQ(job.dataExtension, ".SHP");
    EXPECT_EQ(PictureSetProblem(tm.disk, job), c.problem);
  }
  PrintJob job;
  // A host folder mapped as a drive is named as the user named it.
  ASSERT_EQ(ParsePictureSet("A:FISH.SHP", job), "");
  EXPECT_EQ(PictureSetProblem(tm.disk, job, "~/pics/"),
            "no picture file ~/pics/FISH.SHP");
  ASSERT_EQ(ParsePictureSet("A:PICS/FISH.SHP", job), "");
  EXPECT_EQ(PictureSetProblem(tm.disk, job, "~/pics/"),
            "~/pics/FISH.SHP is not a picture set: its companion "
            "~/pics/FISH.SDR is missing");
  ASSERT_EQ(ParsePictureSet("D:FISH.SHP", job), "");
  EXPECT_EQ(PictureSetProblem(tm.disk, job, "/gone/"),
            "no such folder: /gone/");
  for (const char* host : {"/home/me/GARDEN.DAT", "pics/HOME.DAT"})
    EXPECT_TRUE(IsHostPath(host)) << host;
  for (const char* dos : {"A:pics/HOME.DAT", "HOME.DAT", "A:\\PICS\\X.DAT"})
    EXPECT_FALSE(IsHostPath(dos)) << dos;
  for (const char* wrong : {"X.DAT:", "A:BIRDS.BMP", "A:\\PICS\\", "A:.DAT",
                            "A:B*.DAT", "A:A.B.DAT"}) {
    EXPECT_NE(ParsePictureSet(wrong, job), "") << wrong;
  }
}

}  // namespace
}  // namespace vantrel
