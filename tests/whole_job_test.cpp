// Whole jobs from the title screen to the last label, checked by the exact
// bytes the printer receives against golden streams in tests/data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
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

TEST(WholeJobTest, SamePictureAndTextOnEveryLabel) {
  TestMachine tm;
  WriteHomeSet(tm);
  ScriptSamePictureJob(tm);
  EXPECT_EQ(RunToEnd(tm), 0);
  ExpectGoldenStream("same_picture_same_text", tm.printer.bytes);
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
  ExpectGoldenStream("shp_changing_pictures", tm.printer.bytes);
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
  ExpectGoldenStream("up_goes_back", tm.printer.bytes);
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
  ExpectGoldenStream("esc_during_a_label", tm.printer.bytes);
}

// Output 23 of the same-picture job carries the bytes of band 5 of label 1:
// the reset, the line spacing, three line ends, then for each band its
// prefix, its bytes, four outputs of text where it has any, and a line end.
constexpr unsigned band5Output = 23;

TEST(WholeJobTest, OutOfPaperInTheMiddleOfABand) {
  struct Case {
    const char* answer;
    const char* golden;
  };
  const Case cases[] = {
      {"r", "out_of_paper_retry"},
      {"i", "out_of_paper_ignore"},
      {"q", "out_of_paper_quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    TestMachine tm;
    WriteHomeSet(tm);
    tm.printer.FailOutput(band5Output, 27, 10);
    ScriptSamePictureJob(tm);
    tm.terminal.Type(c.answer);
    EXPECT_EQ(RunToEnd(tm), 0);
    ExpectGoldenStream(c.golden, tm.printer.bytes);
    // The box has gone again.
    EXPECT_EQ(RowText(tm, 10), at20 + "12 HIGH STREET");
  }
}

TEST(WholeJobTest, GotoMainMenuInTheMiddleOfALabelThenASecondJob) {
  TestMachine tm;
  WriteHomeSet(tm);
  tm.WriteFile('C', "LATER.NAM", "names");
  tm.WriteFile('C', "LATER.DAT", DatFile({UniformPicture(0x0F)}));
  tm.printer.FailOutput(band5Output, 27, 10);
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
  ExpectGoldenStream("main_menu_from_the_box", tm.printer.bytes);
}

}  // namespace
}  // namespace vantrel
