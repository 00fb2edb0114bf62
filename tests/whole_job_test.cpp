// Whole jobs from the title screen to the last label, checked by the exact
// bytes the printer receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

const std::string at20(19, ' ');

// A frame of dots round the picture's edge: rows 1 and 52 full, and the
// first and last dot column on every row.
std::string BorderPicture() {
  std::string picture(pictureSize, '\0');
  for (int row = 1; row <= 52; ++row) {
    const size_t first = 11 * static_cast<size_t>(row - 1);
    if (row == 1 || row == 52) {
      picture.replace(first, 11, 11, '\xFF');
    } else {
      picture[first] = '\x80';
      picture[first + 10] = '\x01';
    }
  }
  return picture;
}

// Its bands worked out by hand: the edge columns have all four pins in
// every band; the top row is pin 128 of band 1, the bottom row pin 16 of
// band 13.
Bands BorderBands() {
  Bands bands;
  for (int band = 1; band <= 13; ++band) {
    const char fill = band == 1 ? '\x80' : band == 13 ? '\x10' : '\0';
    bands[band - 1] = std::string(88, fill);
    bands[band - 1].front() = '\xF0';
    bands[band - 1].back() = '\xF0';
  }
  return bands;
}

void TypeLines(TestMachine& tm, const LabelLines& lines) {
  for (const std::string& line : lines) Answer(tm, line);
}

// HOME.DAT in A:\LABELS\: picture 1 blank, picture 2 the border.
void WriteHomeSet(TestMachine& tm) {
  tm.WriteFile('A', "LABELS/HOME.NAM", "Blank\r\nBorder\r\n");
  tm.WriteFile('A', "LABELS/HOME.DAT",
               DatFile({UniformPicture(0), BorderPicture()}));
}

const LabelLines address = {"JOHN SMITH", "12 HIGH STREET", "LONDON"};

// The border picture on two labels with one address typed once.
void ScriptSamePictureJob(TestMachine& tm) {
  ToSelection(tm, "A", "LABELS");
  Keys(tm, {enterKey});
  Answer(tm, "2");
  Keys(tm, {"Y", "Y"});
  Answer(tm, "2");
  TypeLines(tm, address);
}

std::vector<std::string> SamePictureJobOutputs() {
  std::vector<std::string> outputs = {resetBytes, lineSpacingBytes};
  for (int label = 0; label < 2; ++label) {
    const std::vector<std::string> one = LabelOutputs(BorderBands(), address);
    outputs.insert(outputs.end(), one.begin(), one.end());
  }
  return outputs;
}

TEST(WholeJobTest, SamePictureAndTextOnEveryLabel) {
  TestMachine tm;
  WriteHomeSet(tm);
  ScriptSamePictureJob(tm);
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Hex(tm.printer.bytes), Hex(Joined(SamePictureJobOutputs())));
  // The entry screen stays until the end; the files are closed.
  EXPECT_EQ(
      VisibleScreen(tm),
      Rows({"", "", at20 + "ENTER  3  LINES OF INFORMATION", "", "", "", "", "",
            at20 + "JOHN SMITH", at20 + "12 HIGH STREET", at20 + "LONDON"}) +
          std::string(13, '\n'));
  EXPECT_FALSE(tm.disk.IsOpen(1));
}

TEST(WholeJobTest, ChangingPicturesWithTextForEachLabel) {
  // SHP records: their filler bytes must never reach the printer.
  TestMachine tm;
  tm.WriteFile('A', "SHAPES.SDR", "names");
  tm.WriteFile(
      'A', "SHAPES.SHP",
      ShpFile({UniformPicture(0xAA), BorderPicture(), UniformPicture(0x0F)}));
  tm.WriteFile('A', "OTHER.NAM", "names");
  tm.WriteFile('A', "OTHER.DAT", UniformPicture(0xFF));
  const LabelLines labels[] = {
      {"ANNE", "", "PARIS"},
      {"BEN", "      ", "ROME"},
      {"CARLOTTA ABCDEFGHIJKLM", "1 WAY", "OSLO"},
  };
  ToSelection(tm);
  Keys(tm, {downKey, enterKey});  // OTHER, then SHAPES
  Answer(tm, "2");
  Keys(tm, {"n", "n"});
  Answer(tm, "3");
  for (const LabelLines& lines : labels) TypeLines(tm, lines);
  EXPECT_EQ(RunToEnd(tm), 0);

  // From picture 2 on, round to picture 1 after the last.
  EXPECT_EQ(
      Hex(tm.printer.bytes),
      Hex(resetBytes + lineSpacingBytes + LabelBytes(BorderBands(), labels[0]) +
          LabelBytes(UniformBands(0x0F), labels[1]) +
          LabelBytes(UniformBands(0xAA), labels[2])));
  EXPECT_EQ(RowText(tm, 4), at20 + "For label number  3");
  EXPECT_EQ(RowText(tm, 9), at20 + "CARLOTTA ABCDEFGHIJKLM");
}

TEST(WholeJobTest, UpGoesBackToTheLineAboveWithItsText) {
  TestMachine tm;
  WriteHomeSet(tm);
  ToSelection(tm, "A", "\\LABELS\\");
  Keys(tm, {enterKey});
  Answer(tm, "2");
  Keys(tm, {"y", "n"});
  Answer(tm, "1");
  Keys(tm, {upKey});  // on the first line: stays there
  Answer(tm, "MARY");
  Answer(tm, "ELM ROAD");
  tm.terminal.TypeText("YORK");
  Keys(tm, {upKey, ExtendedKey(scan::end)});  // back to ELM ROAD, add to it
  Answer(tm, " 7");
  Keys(tm, {enterKey});  // YORK as it was
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Hex(tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes +
                LabelBytes(BorderBands(), {"MARY", "ELM ROAD 7", "YORK"})));
}

TEST(WholeJobTest, EscTypedDuringALabelEndsBeforeTheNext) {
  TestMachine tm;
  WriteHomeSet(tm);
  ToSelection(tm, "A", "LABELS");
  Keys(tm, {enterKey});
  Answer(tm, "1");
  Keys(tm, {"y", "n"});
  Answer(tm, "5");
  Answer(tm, "ONE");
  Answer(tm, "");
  Answer(tm, "");
  tm.terminal.TypeAhead(escKey);  // typed with the last Enter
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Hex(tm.printer.bytes),
            Hex(resetBytes + lineSpacingBytes +
                LabelBytes(UniformBands(0), {"ONE", "", ""})));
}

// The 1-based number of the output that carries band `band` of the first
// label, in the outputs of a whole job.
unsigned BandOutput(const std::vector<std::string>& outputs, int band) {
  int prefixes = 0;
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].rfind("\x1bL", 0) == 0 && ++prefixes == band)
      return static_cast<unsigned>(i + 2);
  }
  return 0;
}

struct PrinterFaultCase {
  const char* name;
  KeyValue answer;
  bool resent;    // the failed output sent again whole
  bool finished;  // the rest of the job sent
};

TEST(WholeJobTest, OutOfPaperInTheMiddleOfABand) {
  const std::vector<std::string> outputs = SamePictureJobOutputs();
  const unsigned failing = BandOutput(outputs, 5);
  ASSERT_GT(failing, 0u);
  const size_t bytesBefore = 10;
  std::string before;
  for (unsigned i = 0; i + 1 < failing; ++i) before += outputs[i];
  before += outputs[failing - 1].substr(0, bytesBefore);
  std::string after;
  for (size_t i = failing; i < outputs.size(); ++i) after += outputs[i];

  const PrinterFaultCase cases[] = {
      {"retry", "r", true, true},
      {"ignore", "i", false, true},
      {"quit", "q", false, false},
  };
  for (const PrinterFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    WriteHomeSet(tm);
    tm.printer.FailOutput(failing, 27, bytesBefore);
    ScriptSamePictureJob(tm);
    tm.terminal.Type(c.answer);
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(Hex(tm.printer.bytes),
              Hex(before + (c.resent ? outputs[failing - 1] : "") +
                  (c.finished ? after : "")));
    // The box has gone again.
    EXPECT_EQ(RowText(tm, 10), at20 + "12 HIGH STREET");
  }
}

TEST(WholeJobTest, GotoMainMenuInTheMiddleOfALabelThenASecondJob) {
  const std::vector<std::string> outputs = SamePictureJobOutputs();
  const unsigned failing = BandOutput(outputs, 5);
  std::string before;
  for (unsigned i = 0; i + 1 < failing; ++i) before += outputs[i];
  before += outputs[failing - 1].substr(0, 10);

  TestMachine tm;
  WriteHomeSet(tm);
  tm.WriteFile('C', "LATER.NAM", "names");
  tm.WriteFile('C', "LATER.DAT", DatFile({UniformPicture(0x0F)}));
  tm.printer.FailOutput(failing, 27, 10);
  ScriptSamePictureJob(tm);
  Keys(tm, {"m"});
  // The second job asks everything again, here of drive C:.
  Answer(tm, "C:");
  Answer(tm, "");
  Keys(tm, {enterKey});
  Answer(tm, "1");
  Keys(tm, {"n", "y"});
  Answer(tm, "1");
  TypeLines(tm, {"SECOND", "", "JOB"});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Hex(tm.printer.bytes),
            Hex(before + lineSpacingBytes +
                LabelBytes(UniformBands(0x0F), {"SECOND", "", "JOB"})));
}

}  // namespace
}  // namespace vantrel
