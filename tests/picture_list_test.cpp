// The picture sets found by the hidden listings, and the selection screen.
#include "job/picture_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "job/session.h"
#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;

// A listing of drive A:'s \PICS\ on its own, with the traps of a run.
struct ListRun {
  ListRun() {
    tm.machine.SetFailureHandler(&session.traps);
    tm.MakeDirectory('A', "PICS");
    session.job.drive = "A:";
    session.job.path = "\\PICS\\";
  }
  // Runs before the members are destroyed. The session, declared last, goes first, and without
  // this line the machine would be left with a pointer to traps that no longer exist.
  ~ListRun() { tm.machine.SetFailureHandler(nullptr); }

  // A name ending in "/" is a directory.
  void Add(const std::string& name) {
    // Reads the last character, so a name must not be empty.
    if (name.back() == '/')
      tm.MakeDirectory('A', "PICS/" + name);
    else
      tm.WriteFile('A', "PICS/" + name, "x");
  }
  std::vector<std::string> List() {
    // Cleared here so that a second call counts from zero. Sets are read from entries 1 to
    // setCount, so entry 0 is not one of them.
    session.sets.setCount = 0;
    ListPictureSets(session);
    std::vector<std::string> names;
    for (int i = 1; i <= session.sets.setCount; ++i)
      names.push_back(session.sets.entries[i].name +
                      session.sets.entries[i].extension);
    return names;
  }

  TestMachine tm;
  Session session{tm.machine};
};

using Names = std::vector<std::string>;

struct ListCase {
  const char* name;
  Names files;
  Names sets;
};

// A fresh drive and session for each case, so no file of one case can complete a set of another.
// .NAM pairs only with .DAT and .SDR only with .SHP. In the byte-order case 1 (31 hex) comes
// before A (41), Z (5A) before _ (5F) and that before ~ (7E); A.DAT precedes AZ.DAT because the
// shorter name wins when one begins the other.
TEST(PictureListTest, SetsNeedBothFilesOfOneKindAndComeOutInByteOrder) {
  const ListCase cases[] = {
      {"companion and picture", {"PICS.NAM", "PICS.DAT"}, {"PICS.DAT"}},
      {"companion alone", {"PICS.NAM"}, {}},
      {"picture alone", {"PICS.DAT"}, {}},
      {"SHP kind", {"PICS.SDR", "PICS.SHP"}, {"PICS.SHP"}},
      {"both kinds, DAT first",
       {"PICS.NAM", "PICS.DAT", "PICS.SDR", "PICS.SHP"},
       {"PICS.DAT", "PICS.SHP"}},
      {"an SHP picture confirms only an SHP set",
       {"PICS.NAM", "PICS.SDR", "PICS.SHP"},
       {"PICS.SHP"}},
      {"a DAT picture confirms only a DAT set",
       {"PICS.NAM", "PICS.SDR", "PICS.DAT"},
       {"PICS.DAT"}},
      {"crossed kinds give nothing", {"PICS.NAM", "PICS.SHP"}, {}},
      {"sorted across the kinds",
       {"ZED.NAM", "ZED.DAT", "ABC.SDR", "ABC.SHP"},
       {"ABC.SHP", "ZED.DAT"}},
      {"byte order, shorter first",
       {"B.NAM", "B.DAT", "A_.NAM", "A_.DAT", "AZ.NAM", "AZ.DAT", "A.NAM",
        "A.DAT", "1A.NAM", "1A.DAT", "~X.NAM", "~X.DAT"},
       {"1A.DAT", "A.DAT", "AZ.DAT", "A_.DAT", "B.DAT", "~X.DAT"}},
      {"directories count like files",
       {"OLD.NAM/", "OLD.DAT", "NEW.NAM", "NEW.DAT/"},
       {"NEW.DAT", "OLD.DAT"}},
      {"host names in small letters", {"cats.nam", "cats.dat"}, {"CATS.DAT"}},
      {"long names whole", {"ABCDEFGH.NAM", "ABCDEFGH.DAT"}, {"ABCDEFGH.DAT"}},
      {"other files ignored",
       {"READ.ME", "PICS.TXT", "NAM", "DAT.NAM", "PICS.NAM", "PICS.DAT"},
       {"PICS.DAT"}},
      {"empty directory", {}, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListRun run;
    for (const std::string& file : c.files) run.Add(file);
    EXPECT_EQ(run.List(), c.sets);
    // Checked for every case, the empty directory too: a listing must end with the box trap armed
    // and the attribute at 0x07.
    EXPECT_EQ(run.session.traps.Armed(), Trap::Box);
    EXPECT_EQ(run.tm.machine.console().Attribute(), 0x07);
  }
}

TEST(PictureListTest, ListingsStayHidden) {
  ListRun run;
  for (const char* file : {"PICS.NAM", "PICS.DAT", "MORE.SDR", "MORE.SHP"})
    run.Add(file);
  run.List();
  EXPECT_EQ(VisibleScreen(run.tm), std::string(24, '\n'));
}

// C has a companion of one kind and a picture of the other and drops out. The first result is
// checked against literal names so that the second comparison rests on a known list; the second
// call meets a screen and session already used.
TEST(PictureListTest, ASecondListingGivesTheSameList) {
  ListRun run;
  for (const char* file : {"B.NAM", "B.DAT", "B.SDR", "B.SHP", "A.SDR", "A.SHP",
                           "C.NAM", "C.SHP", "A.NAM", "A.DAT"})
    run.Add(file);
  const Names first = run.List();
  EXPECT_EQ(first, (Names{"A.DAT", "A.SHP", "B.DAT", "B.SHP"}));
  EXPECT_EQ(run.List(), first);
}

std::string Numbered(char letter, int n) {
  // Pads to three digits so that byte order is number order: 7 with N gives N007. Testing the
  // length first keeps the unsigned subtraction from wrapping round for numbers of four digits or
  // more.
  const std::string digits = std::to_string(n);
  return letter + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') +
         digits;
}

struct LongListingCase {
  int pairs;
  int firstKept;  // the names listed before it scrolled away
};

TEST(PictureListTest, LongListingsKeepOnlyTheNamesLeftOnTheScreen) {
  // Four names a row from row 2; past row 22 the screen scrolls and only the
  // last 80 + (names on the last row) remain on rows 2 to 22.
  const LongListingCase cases[] = {
      {84, 0}, {85, 4}, {88, 4}, {89, 8}, {90, 8}, {100, 16},
  };
  // 85 names fill 21 rows and put one on a 22nd, so 80 + 1 stay and the first 4 are lost; 84 just
  // fit and lose none. With 100 the last row is full: 80 + 4 stay and 16 go.
  for (const LongListingCase& c : cases) {
    SCOPED_TRACE(c.pairs);
    ListRun run;
    for (int n = 0; n < c.pairs; ++n) {
      run.Add(Numbered('N', n) + ".NAM");
      run.Add(Numbered('N', n) + ".DAT");
    }
    Names expected;
    for (int n = c.firstKept; n < c.pairs; ++n)
      expected.push_back(Numbered('N', n) + ".DAT");
    EXPECT_EQ(run.List(), expected);
  }
}

// 80 pairs of each kind stay below the 84 names that fit on the screen, so no name scrolls away
// and only the limit cuts: 80 .NAM files and the first 32 .SDR files make 112.
TEST(PictureListTest, MoreThan112CompanionFilesKeepTheFirst112) {
  ListRun run;
  for (int n = 0; n < 80; ++n) {
    for (const char* ext : {".NAM", ".DAT"}) run.Add(Numbered('D', n) + ext);
    for (const char* ext : {".SDR", ".SHP"}) run.Add(Numbered('S', n) + ext);
  }
  Names expected;
  for (int n = 0; n < 80; ++n) expected.push_back(Numbered('D', n) + ".DAT");
  for (int n = 0; n < 32; ++n) expected.push_back(Numbered('S', n) + ".SHP");
  EXPECT_EQ(run.List(), expected);
}

// Whole runs: the selection screen.

// Three sets of 1, 2 and 3 pictures: the questions screen tells which
// picture file was opened.
void WriteThreeSets(TestMachine& tm) {
  // The flag picks the kind: false writes a DAT set, true an SHP set. In list order they are
  // ABC.DAT, PICS.DAT and PICS.SHP.
  WriteUniformSet(tm, 'A', "ABC", false, 1);
  WriteUniformSet(tm, 'A', "PICS", false, 2);
  WriteUniformSet(tm, 'A', "PICS", true, 3);
}

TEST(PictureListTest, SelectionScreenShowsOneSetOverTheHiddenListing) {
  TestMachine tm;
  WriteThreeSets(tm);
  ToSelection(tm);
  RunUntilWaiting(tm);
  // 19 spaces put the text at column 20; the four empty rows above bring the title to row 5 and
  // the set's name to row 12, where later tests read it.
  const std::string at20(19, ' ');
  EXPECT_EQ(VisibleScreen(tm),
            std::string(4, '\n') +
                Rows({at20 + "Select Graphic file name", "",
                      at20 + "Press <RETURN>    to select file",
                      at20 + "Use  <UP ARROW>   for previous file",
                      at20 + "Use <DOWN ARROW>  for next file", "",
                      at20 + "File Name:", at20 + "ABC     .DAT"}) +
                std::string(12, '\n'));
  EXPECT_EQ(tm.machine.console().Attribute(), 0x07);
}

struct SelectionCase {
  const char* name;
  std::vector<KeyValue> keys;  // before Enter
  std::string opened;          // row 5 of the questions from column 20
  unsigned beeps;
};

// The list does not wrap: a step past either end beeps and stays. Down, Up, Up goes to PICS.DAT,
// back to ABC.DAT, then beeps there. The keys are typed ahead; Enter opens the set and Esc ends
// the run at the questions, whose row 5 is still on the screen.
TEST(PictureListTest, ArrowsStepThroughTheSetsAndEnterOpensOne) {
  const SelectionCase cases[] = {
      {"Enter at once", {}, "ABC.DAT contains  1  Pictures", 0},
      {"Up on the first beeps", {upKey}, "ABC.DAT contains  1  Pictures", 1},
      {"Down", {downKey}, "PICS.DAT contains  2  Pictures", 0},
      {"Down twice", {downKey, downKey}, "PICS.SHP contains  3  Pictures", 0},
      {"Down on the last beeps",
       {downKey, downKey, downKey},
       "PICS.SHP contains  3  Pictures",
       1},
      {"Down and back up",
       {downKey, upKey, upKey},
       "ABC.DAT contains  1  Pictures",
       1},
      {"H and P act as the arrows",
       {"P", "P", "H"},
       "PICS.DAT contains  2  Pictures",
       0},
      {"other keys do nothing",
       {"p", "h", "x", " ", ExtendedKey(scan::f1), ExtendedKey(scan::left),
        KeyValue(1, '\0')},
       "ABC.DAT contains  1  Pictures",
       0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    WriteThreeSets(tm);
    ToSelection(tm);
    for (const KeyValue& key : c.keys) tm.terminal.Type(key);
    Keys(tm, {enterKey, escKey});
    EXPECT_EQ(RunToEnd(tm), 0);
    EXPECT_EQ(TextAt(tm, 5, 20, c.opened.size()), c.opened);
    EXPECT_EQ(Beeps(tm), c.beeps);
  }
}

TEST(PictureListTest, EveryKeyShowsTheCurrentSet) {
  TestMachine tm;
  WriteThreeSets(tm);
  ToSelection(tm);
  Keys(tm, {downKey, downKey});
  RunUntilWaiting(tm);
  EXPECT_EQ(RowText(tm, 12), std::string(19, ' ') + "PICS    .SHP");
}

// Esc leaves the last shown set in row 12, no file open under number 1 and nothing on the printer
// but resetBytes.
TEST(PictureListTest, EscOnTheSelectionEndsTheProgram) {
  TestMachine tm;
  WriteThreeSets(tm);
  ToSelection(tm);
  Keys(tm, {downKey, escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(RowText(tm, 12), std::string(19, ' ') + "PICS    .DAT");
  EXPECT_FALSE(tm.disk.IsOpen(1));
  EXPECT_EQ(tm.printer.bytes, resetBytes);
}

TEST(PictureListTest, ASingleSetStillWaitsForEnter) {
  TestMachine tm;
  WriteUniformSet(tm, 'A', "ONLY", false, 1);
  ToSelection(tm);
  RunUntilWaiting(tm);
  EXPECT_EQ(RowText(tm, 12), std::string(19, ' ') + "ONLY    .DAT");
  EXPECT_FALSE(tm.disk.IsOpen(1));
}

// PICS.NAM has no PICS.DAT and must not add a second set beside the SHP one: Down beeps at once,
// and Enter opens PICS.SHP.
TEST(PictureListTest, SetWithoutItsPictureKindIsNotOffered) {
  TestMachine tm;
  tm.WriteFile('A', "PICS/PICS.NAM", "names");
  WriteUniformSet(tm, 'A', "PICS/PICS", true, 1);
  ToSelection(tm, "A", "PICS");
  Keys(tm, {downKey, enterKey, escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(Beeps(tm), 1u);  // one set only
  EXPECT_EQ(TextAt(tm, 5, 20, 30), "PICS.SHP contains  1  Pictures");
}

// A companion alone makes no set. One key leaves the notice, and row 10 then shows the main menu's
// question for a drive.
TEST(PictureListTest, NoSetsShowTheNoticeAndGoBackToTheMainMenu) {
  TestMachine tm;
  tm.WriteFile('A', "PICS.NAM", "names");
  ToSelection(tm);
  Keys(tm, {"x"});
  RunUntilWaiting(tm);
  EXPECT_EQ(RowText(tm, 10),
            std::string(19, ' ') + "ENTER Letter (A,B,C,...) of Drive your");
  EXPECT_EQ(Beeps(tm), 1u);
}

// Three machines, since each outcome of the box needs a run of its own: left waiting, m for the
// main menu, and i to ignore.
TEST(PictureListTest, PictureFileThatCannotBeOpenedShowsTheBox) {
  // A directory named like a picture file makes a set that cannot be read.
  TestMachine tm;
  tm.WriteFile('A', "PICS.NAM", "names");
  tm.MakeDirectory('A', "PICS.DAT");
  ToSelection(tm);
  Keys(tm, {enterKey});
  RunUntilWaiting(tm);
  EXPECT_EQ(TextAt(tm, 10, 25, 30), "    PATH/FILE ACCESS ERROR    ");
  EXPECT_EQ(TextAt(tm, 12, 20, 4), "PICS");  // under the box's left edge

  // goto Main menu: a new job can begin.
  TestMachine again;
  again.WriteFile('A', "PICS.NAM", "names");
  again.MakeDirectory('A', "PICS.DAT");
  ToSelection(again);
  Keys(again, {enterKey, "m", escKey});
  EXPECT_EQ(RunToEnd(again), 0);
  EXPECT_EQ(RowText(again, 10),
            std::string(19, ' ') + "ENTER Letter (A,B,C,...) of Drive your");
  EXPECT_FALSE(again.disk.IsOpen(1));

  // Ignore: asked once, then the job goes on with no pictures.
  TestMachine ignored;
  ignored.WriteFile('A', "PICS.NAM", "names");
  ignored.MakeDirectory('A', "PICS.DAT");
  ToSelection(ignored);
  // A box shown a second time would stop the run there, and row 5 would not hold the questions.
  Keys(ignored, {enterKey, "i"});
  RunUntilWaiting(ignored);
  EXPECT_EQ(RowText(ignored, 5),
            std::string(19, ' ') + "PICS.DAT contains  0  Pictures");
}

// Zero beeps show that the second selection starts at the first set again: had it stayed on the
// third, the first Down would beep. With a doubled list, two Downs would fall short of PICS.SHP.
TEST(PictureListTest, ASecondJobInTheRunListsTheSameSets) {
  TestMachine tm;
  WriteThreeSets(tm);
  ToSelection(tm);
  Keys(tm, {downKey, downKey, enterKey});
  Answer(tm, "1");
  Keys(tm, {"n", "n"});
  Answer(tm, "0");  // no labels: back to the main menu
  Answer(tm, "A");
  Answer(tm, "");
  Keys(tm, {downKey, downKey, enterKey, escKey});
  EXPECT_EQ(RunToEnd(tm), 0);
  EXPECT_EQ(TextAt(tm, 5, 20, 30), "PICS.SHP contains  3  Pictures");
  EXPECT_EQ(Beeps(tm), 0u);
}

}  // namespace
}  // namespace vantrel
