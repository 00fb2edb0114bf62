// The job questions, run from the title screen: starting picture, the two
// yes/no questions and the number of labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

// Plays an operator answering the questions between choosing a picture file and printing. A test
// lines up keys and answers in the order the program will ask for them, then either runs until the
// program waits, to look at the screen, or runs to the end, to look at the printer's bytes. Since
// picture n is made of the byte n, the printed bands tell which picture was used. Rows and columns
// count from 1, so nineteen blanks put a text at column 20.
const std::string at20(19, ' ');

// PICS.DAT in A:'s root with `pictures` uniform pictures, picture n made
// of the byte n; the run goes as far as the starting picture question.
void ToQuestions(TestMachine& tm, int pictures = 40) {
  // Because each picture holds only its own number, UniformBands(n) is what a label with picture n
  // must print.
  WriteUniformSet(tm, 'A', "PICS", false, pictures);
  ToSelection(tm);
  Keys(tm, {enterKey});
}

// After the starting number: changing pictures, one text for all, one
// label with empty lines.
void OneLabelOfChangingPictures(TestMachine& tm) {
  Keys(tm, {"n", "y"});
  Answer(tm, "1");
  Keys(tm, {enterKey, enterKey, enterKey});
}

// The main menu's prompt, on row 10; the tests take it as the sign that a job was given up or had
// nothing to print.
const std::string drivePrompt = at20 + "ENTER Letter (A,B,C,...) of Drive your";

TEST(JobQuestionsTest, StartingPictureScreenNamesTheSetAndItsCount) {
  TestMachine tm;
  ToQuestions(tm, 24);
  RunUntilWaiting(tm);
  EXPECT_EQ(VisibleScreen(tm),
            std::string(4, '\n') +
                Rows({at20 + "PICS.DAT contains  24  Pictures", "",
                      at20 + "Enter starting picture number"}) +
                std::string(17, '\n'));
  // The prompt's 29 characters fill columns 20 to 48 and two blanks follow, so the field starts at
  // 51.
  EXPECT_EQ(tm.machine.console().CursorColumn(), 51);
}

struct StartCase {
  const char* entry;
  int picture;
};

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding comes before the range
// check, so 40.5 becomes 40 and is accepted in a set of 40. Reading stops at the first character
// that does not fit, as in "12AB", and &H and &O introduce hexadecimal and octal: &H1F is 31, &O17
// is 15.
TEST(JobQuestionsTest, StartingNumbersAreReadAndRounded) {
  const StartCase cases[] = {
      {"1", 1},     {"40", 40},   {"2.5", 2},   {"3.5", 4},
      {"12AB", 12}, {"1 2", 1},   {"&H1F", 31}, {" 7", 7},
      {"&O17", 15}, {"39.5", 40}, {"40.5", 40},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.entry);
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, c.entry);
    OneLabelOfChangingPictures(tm);
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(ReadJob(tm.printer.bytes),
              (std::vector<PrintedLabel>{
                  {UniformBands(static_cast<uint8_t>(c.picture)), {}}}));
  }
}

// The valid range is 1 to 40 after rounding: 0.5 becomes 0 and 41.5 becomes 42, so both are
// refused.
TEST(JobQuestionsTest, NumbersOutsideThePicturesAreRefused) {
  for (const char* entry :
       {"0", "41", "-1", "", "X", "&H", "0.5", "-0", "41.5"}) {
    SCOPED_TRACE(entry);
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, entry);
    RunUntilWaiting(tm);
    std::string field = at20 + "Enter starting picture number  " + entry;
    // For the empty entry the expected row would end in the prompt's two blanks, which RowText
    // does not return.
    field.erase(field.find_last_not_of(' ') + 1);
    EXPECT_EQ(RowText(tm, 7), field);
    EXPECT_EQ(RowText(tm, 10), at20 + "NOT A VALID PICTURE NUMBER");
    EXPECT_EQ(RowText(tm, 11), at20 + "Press any key to continue");
    EXPECT_EQ(Beeps(tm), 1u);
  }
}

TEST(JobQuestionsTest, RefusedNumberDrawsTheScreenAgainWithAnEmptyField) {
  TestMachine tm;
  ToQuestions(tm);
  Answer(tm, "99");
  Keys(tm, {ExtendedKey(scan::f1)});  // any key ends the pause
  RunUntilWaiting(tm);
  EXPECT_EQ(RowText(tm, 7), at20 + "Enter starting picture number");
  EXPECT_EQ(RowText(tm, 10), "");
  EXPECT_EQ(RowText(tm, 11), "");

  // A second machine carries on after the refusal, to show that the new answer 3 is used and
  // nothing of 99 remains.
  TestMachine then;
  ToQuestions(then);
  Answer(then, "99");
  Keys(then, {" "});
  Answer(then, "3");
  OneLabelOfChangingPictures(then);
  EXPECT_EQ(RunToEnd(then), 0);
  EXPECT_EQ(ReadJob(then.printer.bytes),
            (std::vector<PrintedLabel>{{UniformBands(3), {}}}));
}

// With no pictures the range is empty, so 1 is refused just like 0. Each refusal beeps once and
// waits for a key; the Esc at the third prompt ends the program.
TEST(JobQuestionsTest, EmptyPictureFileRefusesEveryNumber) {
  TestMachine tm;
  ToQuestions(tm, 0);
  Answer(tm, "1");
  Keys(tm, {" "});
  Answer(tm, "0");
  Keys(tm, {" ", escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(RowText(tm, 5), at20 + "PICS.DAT contains  0  Pictures");
  EXPECT_EQ(Beeps(tm), 2u);
  EXPECT_EQ(tm.printer.bytes, resetBytes);
}

TEST(JobQuestionsTest, YesNoQuestionsShowNeitherKeyNorAnswer) {
  TestMachine tm;
  ToQuestions(tm);
  Answer(tm, "5");
  // Answers only the first question, so the screen is caught with the second one showing and no
  // trace of the "y".
  Keys(tm, {"y"});
  RunUntilWaiting(tm);
  EXPECT_EQ(VisibleScreen(tm),
            std::string(4, '\n') +
                Rows({at20 + "PICS.DAT contains  40  Pictures", "",
                      at20 + "Enter starting picture number  5", "", "",
                      at20 + "USE SAME PICTURE ON EACH LABEL  (Y/N)", "",
                      at20 + "USE SAME NAME ON EACH LABEL (Y/N)"}) +
                std::string(12, '\n'));
  EXPECT_EQ(Beeps(tm), 0u);
}

// The last key of each list is the answer; the ones before it must be ignored. The two flags are
// what the answers should mean.
struct YesNoCase {
  const char* name;
  std::vector<KeyValue> samePictureKeys;
  std::vector<KeyValue> sameNameKeys;
  bool samePicture;
  bool sameName;
};

TEST(JobQuestionsTest, YesNoTakeEitherCaseAndIgnoreEverythingElse) {
  // Alt-Y and Alt-N: the sixth keys of their rows.
  const KeyValue altY = ExtendedKey(scan::qRowFirst + 5);
  const KeyValue altN = ExtendedKey(scan::zRowFirst + 5);
  // ExtendedKey('Y') and ExtendedKey('y') carry the letter's code but are not the letter typed, so
  // they must not count as a yes.
  const YesNoCase cases[] = {
      {"Y and Y", {"Y"}, {"Y"}, true, true},
      {"y and n", {"y"}, {"n"}, true, false},
      {"N and y", {"N"}, {"y"}, false, true},
      {"n and N", {"n"}, {"N"}, false, false},
      {"other keys wait",
       {"x", escKey, enterKey, altY, ExtendedKey('Y'), ExtendedKey('y'), "1",
        "n"},
       {" ", altN, "Z", "y"},
       false,
       true},
  };
  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, "7");
    for (const KeyValue& key : c.samePictureKeys) tm.terminal.Type(key);
    for (const KeyValue& key : c.sameNameKeys) tm.terminal.Type(key);
    // Two labels are the fewest that tell the answers apart: the first is the same in every case,
    // and only the second shows picture 7 again or 8, "ONE" again or "TWO".
    Answer(tm, "2");
    // Text once for both labels, or for each label.
    Answer(tm, "ONE");
    Keys(tm, {enterKey, enterKey});
    if (!c.sameName) {
      Answer(tm, "TWO");
      Keys(tm, {enterKey, enterKey});
    }
    EXPECT_EQ(RunToEnd(tm), 0);
    const std::string second = c.sameName ? "ONE" : "TWO";
    EXPECT_EQ(ReadJob(tm.printer.bytes),
              (std::vector<PrintedLabel>{
                  {UniformBands(7), {"ONE", "", ""}},
                  {UniformBands(c.samePicture ? 7 : 8), {second, "", ""}}}));
  }
}

TEST(JobQuestionsTest, LabelCountScreenStartsWithAnEmptyField) {
  TestMachine tm;
  ToQuestions(tm);
  Answer(tm, "1");
  Keys(tm, {"y", "y"});
  RunUntilWaiting(tm);
  EXPECT_EQ(VisibleScreen(tm),
            std::string(9, '\n') +
                Rows({at20 + "Enter number of labels to print"}) +
                std::string(14, '\n'));
  // The 31 characters of the prompt end at column 50 and one blank follows, so the field starts at
  // 52.
  EXPECT_EQ(tm.machine.console().CursorColumn(), 52);
}

// Each entry comes to zero: 0.4 rounds down, and an empty or unreadable entry counts as 0.
TEST(JobQuestionsTest, NoLabelsCloseTheFilesAndGoBackToTheMainMenu) {
  for (const char* entry : {"0", "", "X", "0.4", "-0", "&"}) {
    SCOPED_TRACE(entry);
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, "1");
    Keys(tm, {"y", "y"});
    Answer(tm, entry);
    RunUntilWaiting(tm);
    EXPECT_EQ(RowText(tm, 10), drivePrompt);
    EXPECT_FALSE(tm.disk.IsOpen(1));
    EXPECT_EQ(tm.printer.bytes, resetBytes);
  }
}

TEST(JobQuestionsTest, NegativeLabelCountGoesToThePrintRunUnchanged) {
  // No label is printed; the run still sets the line spacing and ends.
  for (const char* samePicture : {"y", "n"}) {
    SCOPED_TRACE(samePicture);
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, "1");
    // With differing names the text belongs to each label, so a run without labels asks for
    // nothing more after the count.
    Keys(tm, {samePicture, "n"});
    Answer(tm, "-3");
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(Hex(tm.printer.bytes), Hex(resetBytes + lineSpacingBytes));
  }
}

TEST(JobQuestionsTest, EscInEitherNumberFieldEndsTheProgram) {
  {
    TestMachine tm;
    ToQuestions(tm);
    // Typed without Enter, so that Esc arrives while the field is still being edited.
    tm.terminal.TypeText("3");
    Keys(tm, {escKey});
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(RowText(tm, 7), at20 + "Enter starting picture number  3");
  }
  {
    TestMachine tm;
    ToQuestions(tm);
    Answer(tm, "3");
    Keys(tm, {"y", "y"});
    tm.terminal.TypeText("5");
    Keys(tm, {escKey});
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_FALSE(tm.disk.IsOpen(1));
    EXPECT_EQ(tm.printer.bytes, resetBytes);
  }
}

const char overflowLine[] = "           OVERFLOW           ";

TEST(JobQuestionsTest, NumberTooLargeForSixteenBitsShowsTheBox) {
  TestMachine tm;
  ToQuestions(tm);
  Answer(tm, "9E99");
  RunUntilWaiting(tm);
  // The box's line is 30 characters wide, from column 25 to 54.
  EXPECT_EQ(TextAt(tm, 10, 25, 30), overflowLine);
  EXPECT_EQ(TextAt(tm, 7, 51, 4), "9E99");  // beside the box
}

struct OverflowCase {
  const char* name;
  bool atStart;                 // the starting number, else the label count
  std::vector<KeyValue> boxes;  // the answers, box after box
  std::string lands;            // row and text that come next
  int row;
};

// An ignored overflow acts like 0: as a starting number it is refused, as a count it means no
// labels. Retry converts the same entry again and brings the box back, which is why that case
// needs a second answer.
TEST(JobQuestionsTest, AnswersToTheOverflowBox) {
  const std::string refused = at20 + "NOT A VALID PICTURE NUMBER";
  const OverflowCase cases[] = {
      {"start, ignore: refused", true, {"i"}, refused, 10},
      {"start, retry fails again", true, {"r", "I"}, refused, 10},
      {"start, main menu", true, {"m"}, drivePrompt, 10},
      {"count, ignore: no labels", false, {"i"}, drivePrompt, 10},
      {"count, main menu", false, {"M"}, drivePrompt, 10},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    ToQuestions(tm);
    if (!c.atStart) {
      Answer(tm, "2");
      Keys(tm, {"y", "y"});
    }
    Answer(tm, "9E99");
    for (const KeyValue& key : c.boxes) tm.terminal.Type(key);
    RunUntilWaiting(tm);
    EXPECT_EQ(RowText(tm, c.row), c.lands);
    EXPECT_EQ(tm.printer.bytes, resetBytes);
    // Only the way back to the main menu closes the picture file, so it is not checked after a
    // refusal.
    if (c.lands == drivePrompt) {
      EXPECT_FALSE(tm.disk.IsOpen(1));
    }
  }
}

TEST(JobQuestionsTest, IgnoredOverflowNeverReusesAnEarlierJobsCount) {
  // The first job is abandoned at its first printer output by "goto Main
  // menu"; the second one's count overflows and is ignored.
  TestMachine tm;
  tm.printer.FailOutput(2, 27);
  ToQuestions(tm);
  Answer(tm, "1");
  Keys(tm, {"y", "n"});
  // This count of 2 must not survive: if the second job picked it up, labels would follow instead
  // of the drive prompt.
  Answer(tm, "2");
  Keys(tm, {"m"});
  // Back at the main menu, these answers lead through drive and file selection to the questions a
  // second time.
  Answer(tm, "A");
  Answer(tm, "");
  Keys(tm, {enterKey});
  Answer(tm, "1");
  Keys(tm, {"y", "n"});
  Answer(tm, "9E99");
  Keys(tm, {"i"});
  RunUntilWaiting(tm);
  EXPECT_EQ(RowText(tm, 10), drivePrompt);
  EXPECT_EQ(tm.printer.bytes, resetBytes);
}

}  // namespace
}  // namespace vantrel
