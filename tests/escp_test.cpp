// The 9-pin interpreter and the page model it fills: where each command
// puts marks on the paper, and what it says about bytes it cannot use.
#include "render/escp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/page_model.h"

namespace vantrel::render {
namespace {

const std::string esc = "\x1b";

PageModel Printed(std::string_view bytes, StreamReport* report = nullptr,
                  PrinterSetup setup = {}) {
  PageModel model;
  const StreamReport got = Interpret(bytes, setup, model);
  if (report != nullptr) *report = got;
  return model;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(EscpTest, BitImagesInEveryDensity) {
  struct Case {
    std::string command;  // up to the column count
    int columnPitch;      // in 1/1440 inch
  };
  const Case cases[] = {
      {esc + "K", 24},
      {esc + "L", 12},
      {esc + "Y", 12},
      {esc + "Z", 6},
      {esc + "*" + Bytes({0}), 24},
      {esc + "*" + Bytes({1}), 12},
      {esc + "*" + Bytes({2}), 12},
      {esc + "*" + Bytes({3}), 6},
      {esc + "*" + Bytes({4}), 18},
      {esc + "*" + Bytes({5}), 20},
      {esc + "*" + Bytes({6}), 16},
      {esc + "?K\x03" + esc + "K", 6},  // K taken for 240 dots an inch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(1));
    // Two columns: the top pin, then the eighth; then a character.
    const PageModel model =
        Printed(c.command + Bytes({2, 0, 0x80, 0x01}) + "A");
    ASSERT_EQ(model.images().size(), 1u);
    const ImageMark& mark = model.images()[0];
    EXPECT_EQ(mark.columnPitch, c.columnPitch);
    EXPECT_EQ(model.pattern(mark.pattern),
              (std::vector<uint16_t>{0x001, 0x080}));
    ASSERT_EQ(model.texts().size(), 1u);
    EXPECT_EQ(model.texts()[0].x, 2 * c.columnPitch);
  }
  // Nine pins: the second byte's top bit is the ninth pin.
  const PageModel nine = Printed(esc + "^" + Bytes({0, 1, 0, 0x80, 0x80}));
  ASSERT_EQ(nine.images().size(), 1u);
  EXPECT_EQ(nine.pattern(nine.images()[0].pattern),
            (std::vector<uint16_t>{0x101}));
}

// Columns that start at or past the right margin are not printed.
TEST(EscpTest, BitImagesStopAtTheRightMargin) {
  struct Case {
    std::string before;  // what puts the head where the image starts
    int columns;         // sent, 24 units apart
    size_t printed;
    int x;  // of the first
  };
  // The right margin two pica cells in: 288 units.
  const std::string margin = esc + "Q" + Bytes({2});
  const Case cases[] = {
      {margin, 14, 12, 0},  // the twelfth ends at the margin
      {margin, 12, 12, 0},  // all of them
      {margin + esc + "$" + Bytes({5, 0}), 14, 7, 120},  // 168 units left
      {margin + esc + "$" + Bytes({12, 0}), 3, 0, 0},    // at the margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    std::string columns(static_cast<size_t>(c.columns), '\xFF');
    const PageModel model =
        Printed(c.before + esc + "K" + Bytes({c.columns, 0}) + columns);
    if (c.printed == 0) {
      EXPECT_TRUE(model.images().empty());
      continue;
    }
    ASSERT_EQ(model.images().size(), 1u);
    EXPECT_EQ(model.images()[0].x, c.x);
    EXPECT_EQ(model.pattern(model.images()[0].pattern),
              std::vector<uint16_t>(c.printed, 0xFF));
  }
  // Nine pins a column, cut the same way.
  const PageModel nine =
      Printed(margin + esc + "^" + Bytes({0, 14, 0}) + std::string(28, '\x80'));
  ASSERT_EQ(nine.images().size(), 1u);
  EXPECT_EQ(nine.pattern(nine.images()[0].pattern),
            std::vector<uint16_t>(12, 0x101));
}

TEST(EscpTest, LineSpacingAndPaperMotion) {
  struct Case {
    std::string bytes;  // before "A"
    int y;              // of the A, in 1/216 inch
    int x;
  };
  const Case cases[] = {
      {"\r\n", 36, 0},                         // 1/6 inch from power-on
      {esc + "0\r\n", 27, 0},                  // 1/8
      {esc + "1\r\n", 21, 0},                  // 7/72
      {esc + "0" + esc + "2\r\n", 36, 0},      // 1/6 again
      {esc + "3\x05\r\n\r\n", 10, 0},          // n/216
      {esc + "A\x04\r\n\r\n\r\n", 36, 0},      // n/72
      {"AB" + esc + "J\x07", 7, 288},          // feed only, no return
      {esc + "J\x10" + esc + "j\x06", 10, 0},  // back up the paper
      {"ABC\r", 0, 0},
      {"ABC\n", 36, 0},  // a line feed returns too
      {"AB\b", 0, 144},
      {"A\t", 0, 8 * 144},  // tabs every 8 characters
      {esc + "D\x02\x05" + Bytes({0}) + "\t\t", 0, 5 * 144},
      {esc + "$" + Bytes({30, 0}), 0, 30 * 24},                // 1/60 inch
      {"AB" + esc + "\\" + Bytes({0xFE, 0xFF}), 0, 288 - 24},  // 1/120
      {"\x0c", 11 * 216, 0},               // form feed: the next page
      {esc + "C\x02\x0c\x0c", 2 * 72, 0},  // a form of two lines
      {esc + "C" + Bytes({0, 1}) + "\n\x0c", 216, 0},  // of one inch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageModel model = Printed(c.bytes + "A");
    ASSERT_FALSE(model.texts().empty());
    EXPECT_EQ(model.texts().back().y, c.y);
    EXPECT_EQ(model.texts().back().x, c.x);
  }
}

TEST(EscpTest, CharacterPitchAndStyle) {
  struct Case {
    std::string bytes;  // before "AB"
    int advance;
    int columnPitch;
    bool emphasized;
  };
  const Case cases[] = {
      {"", 144, 12, false},
      {esc + "M", 120, 10, false},  // elite
      {"\x0f", 84, 7, false},       // condensed
      {esc + "M\x0f", 72, 6, false},
      {"\x0f\x12", 144, 12, false},  // and back
      {esc + "W1", 288, 12, false},  // double width
      {"\x0e", 288, 12, false},      // for one line
      {"\x0e\r\n", 144, 12, false},
      {esc + " \x02", 168, 12, false},  // 2/120 between
      {esc + "E", 144, 12, true},
      {esc + "E\x0f", 144, 12, true},  // emphasized prints at full width
      {esc + "!" + Bytes({0x28}), 288, 12, true},  // master select
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageModel model = Printed(c.bytes + "AB");
    ASSERT_EQ(model.texts().size(), 1u);
    const TextRun& run = model.texts()[0];
    EXPECT_EQ(run.chars, "AB");
    EXPECT_EQ(run.advance, c.advance);
    EXPECT_EQ(run.style.columnPitch, c.columnPitch);
    EXPECT_EQ(run.style.emphasized, c.emphasized);
  }
  // Text past the right margin goes on at the start of the next line.
  const PageModel wrapped = Printed(std::string(81, 'x'));
  ASSERT_EQ(wrapped.texts().size(), 2u);
  EXPECT_EQ(wrapped.texts()[1].chars, "x");
  EXPECT_EQ(wrapped.texts()[1].y, 36);
  EXPECT_EQ(wrapped.texts()[1].x, 0);
  // One-line double width ends with the line the printer starts itself:
  // what goes on is single width, each character in its own cell.
  const PageModel wideWrapped = Printed("\x0e" + std::string(42, 'x'));
  ASSERT_EQ(wideWrapped.texts().size(), 2u);
  EXPECT_EQ(wideWrapped.texts()[0].advance, 288);
  EXPECT_EQ(wideWrapped.texts()[1].chars, "xx");
  EXPECT_EQ(wideWrapped.texts()[1].advance, 144);
  EXPECT_FALSE(wideWrapped.texts()[1].style.doubleWidth);
}

TEST(EscpTest, EmphasizedDotsAreStruckAgainOneDotToTheRight) {
  // "|" is one column of seven pins, column 5 of its cell.
  const auto dotsOf = [](std::string_view bytes) {
    std::vector<Dot> dots = Dots(Printed(bytes));
    std::sort(dots.begin(), dots.end());
    return dots;
  };
  std::vector<Dot> plain = dotsOf("|");
  ASSERT_EQ(plain.size(), 7u);
  EXPECT_EQ(plain.front(), (Dot{5 * 12, 0}));
  EXPECT_EQ(plain.back(), (Dot{5 * 12, 6 * 3}));
  const std::vector<Dot> emphasized = dotsOf(esc + "E|");
  std::vector<Dot> expected = plain;
  for (const Dot& dot : plain) expected.push_back({dot.x + 12, dot.y});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(emphasized, expected);
  // Double strike: a second pass 1/216 inch lower; with emphasis, four.
  EXPECT_EQ(dotsOf(esc + "G|").size(), 14u);
  EXPECT_EQ(dotsOf(esc + "G" + esc + "E|").size(), 28u);
  // Double width: each column twice, 1/120 inch apart, in a cell twice as
  // wide.
  const std::vector<Dot> wide = dotsOf(esc + "W1|");
  ASSERT_EQ(wide.size(), 14u);
  EXPECT_EQ(wide.front(), (Dot{10 * 12, 0}));
  EXPECT_EQ(wide.back(), (Dot{11 * 12, 6 * 3}));
  // Underline: the ninth pin in all twelve columns of the cell.
  const std::vector<Dot> underlined = dotsOf(esc + "-1 ");
  ASSERT_EQ(underlined.size(), 12u);
  EXPECT_EQ(underlined.front(), (Dot{0, 8 * 3}));
}

TEST(EscpTest, UnknownCommandsAreSkippedAndCountedOnce) {
  StreamReport report;
  const PageModel model = Printed(
      "AB" + esc + "z" + "\x05" + esc + "*" + Bytes({9, 1, 0, 0xFF}) + "C",
      &report);
  // ESC z is not a command; byte 05 is no control code; density 39 is not
  // a 9-pin one but its length is known, so its data is not printed.
  EXPECT_EQ(report.unknownCount, 3);
  ASSERT_EQ(report.Messages().size(), 1u);
  EXPECT_EQ(report.Messages()[0],
            "3 unknown commands skipped, the first ESC z at byte 2");
  std::string printed;
  for (const TextRun& run : model.texts()) printed += run.chars;
  EXPECT_EQ(printed, "ABC");
  EXPECT_TRUE(model.images().empty());

  PrinterSetup inFile;
  inFile.offset = 1000;
  Printed(esc + "\x9b", &report, inFile);
  EXPECT_EQ(report.Messages(),
            std::vector<std::string>{
                "1 unknown command skipped, the first ESC 0x9B at byte 1000"});
}

// The paper stops at its farthest place, 1,242,757 inches down, and says
// so once, whether a feed or a form feed takes it there.
TEST(EscpTest, PaperMotionPastItsFarthestPlaceIsSaid) {
  std::string farOff = esc + "C" + Bytes({0, 127});  // forms of 127 inches
  const int forms = paperLimit / (127 * unitsDownPerInch);
  farOff += std::string(static_cast<size_t>(forms), '\x0c');
  const int left = paperLimit - forms * 127 * unitsDownPerInch;
  std::string feeds;
  for (int fed = 0; fed <= left; fed += 255) feeds += esc + "J\xff";
  struct Case {
    std::string beyond;
    size_t passesAt;  // after farOff
  };
  const Case cases[] = {
      {"\x0c\x0c", 0},
      {feeds + feeds, feeds.size() - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beyond.size());
    StreamReport report;
    const PageModel model = Printed(farOff + c.beyond + "A", &report);
    ASSERT_EQ(model.texts().size(), 1u);
    EXPECT_EQ(model.texts()[0].y, paperLimit);
    EXPECT_EQ(report.Messages(),
              std::vector<std::string>{
                  "the paper goes no farther than 1242757 inches; the "
                  "motion past it, from byte " +
                  std::to_string(farOff.size() + c.passesAt) +
                  " on, is not followed"});
  }
  StreamReport report;
  Printed(farOff + "A", &report);
  EXPECT_TRUE(report.Messages().empty());
  // Form feeds at the paper's end all land there: the page model keeps
  // that place once, however many come.
  const size_t placesBefore = Printed(farOff + "\x0c").formFeeds().size();
  EXPECT_EQ(Printed(farOff + std::string(20000, '\x0c')).formFeeds().size(),
            placesBefore);
}

TEST(EscpTest, AStreamCutOffInsideACommandShowsWhatIsThere) {
  StreamReport report;
  const PageModel model = Printed(
      "A\r\n" + esc + "L" + Bytes({88, 0}) + std::string(40, '\xF0'), &report);
  ASSERT_EQ(model.images().size(), 1u);
  EXPECT_EQ(model.pattern(model.images()[0].pattern).size(), 40u);
  EXPECT_EQ(model.images()[0].y, 36);
  EXPECT_EQ(report.Messages(),
            std::vector<std::string>{
                "the stream ends inside ESC L at byte 3: 44 of its 92 bytes "
                "are there; what they hold is shown"});
  // Cut off before its count or its value: nothing but the report.
  for (const std::string& cut : {esc + "L\x58", esc + "A", esc}) {
    SCOPED_TRACE(cut);
    const PageModel rest = Printed("A" + cut, &report);
    EXPECT_TRUE(report.cutOff);
    EXPECT_EQ(report.cutOffAt, 1u);
    EXPECT_EQ(rest.texts().size(), 1u);
    EXPECT_TRUE(rest.images().empty());
  }
}

TEST(EscpTest, JobsBeginAtEachResetThatIsACommand) {
  // ESC @ inside graphics data is data; text before the first reset is a
  // job of its own.
  const std::string job1 = "lead-in";
  const std::string job2 = esc + "@" + esc + "L" + Bytes({2, 0, 0x1b, 0x40});
  const std::string job3 = esc + "@";
  const std::string job4 = esc + "@A";
  const std::vector<JobSpan> jobs = SplitJobs(job1 + job2 + job3 + job4);
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].end, job1.size());
  EXPECT_EQ(jobs[1].end - jobs[1].begin, job2.size());
  EXPECT_EQ(jobs[2].end - jobs[2].begin, job3.size());
  EXPECT_EQ(jobs[3].end, (job1 + job2 + job3 + job4).size());
  EXPECT_EQ(SplitJobs("").size(), 1u);
}

TEST(EscpTest, AStreamInPiecesOfAnySizeIsInterpretedAsAWhole) {
  // Every kind of length: fixed, counted, listed, unknown, cut off at the
  // end; a reset that begins a job is found wherever the pieces are cut.
  const std::string stream =
      "lead-in" + esc + "@" + esc + "E" + "Bold" + esc + "F\r\n" + esc +
      "A\x04" + esc + "L" + Bytes({3, 0, 0xF0, 0x1B, 0x40}) + esc + "D" +
      Bytes({4, 9, 0}) + "\tT" + esc + "z" + esc + "*" +
      Bytes({1, 2, 0, 0x81, 0x42}) + esc + "@" + esc + "C" + Bytes({0, 3}) +
      "\x0c" + esc + "^" + Bytes({0, 2, 0, 0xFF, 0x80, 0x01, 0x00}) + esc +
      "L" + Bytes({50, 0, 0xAA, 0x55});
  StreamReport whole;
  const PageModel expected = Printed(stream, &whole);
  const std::vector<JobSpan> jobs = SplitJobs(stream);
  for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
    SCOPED_TRACE(size);
    PageModel model;
    StreamInterpreter interpreter({}, model);
    JobFinder finder;
    std::vector<size_t> starts;
    for (size_t at = 0; at < stream.size(); at += size) {
      interpreter.Feed(std::string_view(stream).substr(at, size));
      finder.Feed(std::string_view(stream).substr(at, size), starts);
    }
    const StreamReport report = interpreter.Finish();
    EXPECT_EQ(report.Messages(), whole.Messages());
    EXPECT_EQ(Dots(model), Dots(expected));
    EXPECT_EQ(model.formFeeds(), expected.formFeeds());
    EXPECT_EQ(model.paperEnd(), expected.paperEnd());
    ASSERT_EQ(starts.size() + 1, jobs.size());
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_EQ(starts[i], jobs[i + 1].begin);
    }
  }
  EXPECT_EQ(whole.unknownCount, 1);
  EXPECT_TRUE(whole.cutOff);
}

TEST(PageModelTest, BandsOneBelowTheOtherArePictures) {
  const std::string band = esc + "L" + Bytes({2, 0, 0xF0, 0x0F});
  const PageModel model =
      Printed(esc + "A\x04" + band + "\r\n" + band + "\r\n" + band +
              "\r\n\r\n" + band + "\r\n" + esc + "$" + Bytes({10, 0}) + band);
  const std::vector<Picture> pictures = model.Pictures();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].markCount, 3u);
  EXPECT_EQ(pictures[0].top, 0);
  // Three bands of four rows, and the last one's lower four pins, which
  // fire below its line feed.
  EXPECT_EQ(pictures[0].bottom, 48);
  EXPECT_EQ(pictures[1].top, 48);  // a line left out between
  EXPECT_EQ(pictures[2].x, 240);   // not below the one before
  EXPECT_EQ(model.patternCount(), 1u);
  const DotGrid grid = PictureGrid(model, pictures[0]);
  EXPECT_EQ(grid.width, 2);
  EXPECT_EQ(grid.height, 16);
  EXPECT_TRUE(grid.At(0, 0) && grid.At(0, 3) && grid.At(1, 4 + 4 + 3));
  EXPECT_TRUE(grid.At(0, 11));  // the last band's fourth pin
  EXPECT_TRUE(grid.At(1, 15));  // and its eighth
  EXPECT_FALSE(grid.At(1, 0) || grid.At(1, 3));
}

TEST(PageModelTest, PagesOfStockAndCutSheets) {
  // Labels of an inch with a line of text 180/216 inch down each.
  std::string labels = esc + "A\x04";
  for (int label = 0; label < 30; ++label) {
    labels += std::string(15, '\n') + "NAME" + std::string(3, '\n');
  }
  const PageModel model = Printed(labels);
  const auto pages = [&](const Paper& paper) {
    std::vector<int> tops;
    for (const PageSpan& page : Paginate(model, paper))
      tops.push_back(page.top);
    return tops;
  };
  // Stock of 11 inches is cut every 11 inches, wherever that falls.
  EXPECT_EQ(pages(Paper{}), (std::vector<int>{0, 11 * 216, 22 * 216}));
  // A cut sheet holds one form of the printer's, whatever the sheet's
  // printable height (2355/216 inch on A4 with 10 mm margins).
  const Paper a4{true, 210, 297, 10};
  EXPECT_EQ(pages(a4), (std::vector<int>{0, 11 * 216, 22 * 216}));
  // A form feed goes to the next form; a short form set by ESC C begins
  // the sheet after it sooner.
  PrinterSetup sheet;
  sheet.formLength = PowerOnFormLength(a4);
  const PageModel fed = Printed("A\fB" + esc + "C\x06\fC", nullptr, sheet);
  const std::vector<PageSpan> sheets = Paginate(fed, a4);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].top, 11 * 216);
  EXPECT_EQ(sheets[2].top, 11 * 216 + 6 * 36);
}

}  // namespace
}  // namespace vantrel::render

namespace vantrel::render {
namespace {

// The glyphs and styles bytes print as under the character commands.
TEST(CharacterCommands, ChooseGlyphsAndStyles) {
  struct Case {
    std::string bytes;
    std::string glyphs;  // of the last run
    bool italic = false;
    int script = 0;
  };
  const std::string graphics = "\xc9\xcd\xbb\x81";
  const Case cases[] = {
      {graphics, graphics},                               // the power-on table
      {esc + "t" + Bytes({0}) + "\xc1\xe2", "Ab", true},  // italics
      {esc + "t" + Bytes({0}) + esc + "t\x01" + "\xb3", "\xb3"},  // and back
      {esc + "R\x02" + "@[]{}~", "\x15\x8e\x9a\x84\x81\xe1"},     // Germany
      {esc + "R\x04" + "[\\", "\x92\x03"},     // Denmark I: Æ Ø
      {esc + "R\x02" + esc + "@" + "@", "@"},  // ESC @ resets it
      {esc + "4" + "ab", "ab", true},
      {esc + "S\x01" + "2", "2", false, 2},
      {esc + "S0" + "2" + esc + "T" + "x", "x"},
  };
  for (const Case& c : cases) {
    const PageModel model = Printed(c.bytes);
    ASSERT_FALSE(model.texts().empty()) << c.glyphs;
    const TextRun& run = model.texts().back();
    EXPECT_EQ(run.chars, c.glyphs);
    EXPECT_EQ(run.style.italic, c.italic) << c.glyphs;
    EXPECT_EQ(run.style.script, c.script) << c.glyphs;
  }
}

// In the italic table codes 128 to 159 are control codes again, unless
// ESC 6 prints them; ESC R past the thirteen sets is unknown.
TEST(CharacterCommands, UpperControlCodesAndUnknownSets) {
  const PageModel feed = Printed(esc + "t" + Bytes({0}) + "a\x8a" + "b");
  ASSERT_EQ(feed.texts().size(), 2u);
  EXPECT_GT(feed.texts()[1].y, feed.texts()[0].y);
  const PageModel printed =
      Printed(esc + "t" + Bytes({0}) + esc + "6" + "\x8a");
  ASSERT_EQ(printed.texts().size(), 1u);
  EXPECT_EQ(printed.texts()[0].chars, " ");
  StreamReport report;
  Printed(esc + "R\x0d" + "x", &report);
  EXPECT_EQ(report.unknownCount, 1);
}

// Frame pieces meet the next cell and, at 1/6 inch, the next line.
TEST(CharacterCommands, FramePiecesJoinCellsAndLines) {
  const auto vertical = CharacterColumns(0xB3, TextStyle{});
  const auto horizontal = CharacterColumns(0xC4, TextStyle{});
  EXPECT_EQ(vertical[5], (1u << fontRows) - 1);  // all 12 rows
  EXPECT_NE(horizontal[11], 0u);                 // the 12th column too
  EXPECT_NE(horizontal[1], 0u);
  EXPECT_EQ(fontRows * pinPitch, 36);  // the 1/6-inch line
}

}  // namespace
}  // namespace vantrel::render

namespace vantrel::render {
namespace {

// Letter quality is twice as fine both ways and joins what the draft
// leaves apart: the bar of "-" is one unbroken line of fine columns, set in
// half-pin rows; frame pieces stay draft.
TEST(CharacterCommands, LetterQualityIsFinerAndJoined) {
  TextStyle quality;
  quality.letterQuality = true;
  const auto bar = CharacterColumns('-', quality);
  ASSERT_EQ(bar.size(), static_cast<size_t>(lqColumns));
  for (int c = 2; c <= 19; ++c) EXPECT_EQ(bar[c], 3u << 6) << c;
  EXPECT_EQ(CharacterColumns('-', TextStyle{})[2], 0u);  // the draft gap
  EXPECT_EQ(ColumnPitch('-', quality), 6);               // 1/240 inch at pica
  EXPECT_EQ(RowStepHalves('-', quality), pinPitch);
  EXPECT_EQ(CharacterColumns(0xC4, quality).size(),
            static_cast<size_t>(fontColumns));

  const PageModel model =
      Printed(esc + "x1" + "-" + esc + "x0" + "-" + esc + "x1" + "\x0f-");
  ASSERT_EQ(model.texts().size(), 3u);
  EXPECT_TRUE(model.texts()[0].style.letterQuality);
  EXPECT_FALSE(model.texts()[1].style.letterQuality);
  EXPECT_FALSE(model.texts()[2].style.letterQuality);  // condensed: draft
}

}  // namespace
}  // namespace vantrel::render

namespace vantrel::render {
namespace {

int TopDot(const PageModel& model) {
  int top = 1 << 30;
  for (const Dot& dot : Dots(model)) top = std::min(top, dot.y);
  return top;
}
int BottomDot(const PageModel& model) {
  int bottom = -1;
  for (const Dot& dot : Dots(model)) bottom = std::max(bottom, dot.y);
  return bottom;
}

// Double height grows up from the line's baseline, so that at 1/6 inch it
// stays clear of the next line; on the first line of a page, where no
// paper is above, it prints at normal height.
TEST(CharacterCommands, DoubleHeightStandsOnTheBaseline) {
  struct Case {
    std::string bytes;
    int top, bottom;  // of the dots' centres
  };
  const Case cases[] = {
      {"\r\nH", 36, 36 + 6 * pinPitch},  // capitals on pins 1 to 7
      {"\r\n" + esc + "w1H", 36 - 7 * pinPitch, 36 + 6 * pinPitch},
      {"\r\n" + esc + "w1g", 36 - 3 * pinPitch, 36 + 10 * pinPitch},
      {"\r\n" + esc + "x1" + esc + "w1H", 36 - 7 * pinPitch, 36 + 6 * pinPitch},
      {esc + "w1H", 0, 6 * pinPitch},  // the first line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageModel model = Printed(c.bytes);
    EXPECT_EQ(TopDot(model), c.top);
    EXPECT_EQ(BottomDot(model), c.bottom);
    EXPECT_LT(BottomDot(model), 72);  // the next line's top pin
  }
}

// CAN takes back the text of the line not yet printed: what came since the
// last line end, carriage return or paper motion. The next character goes
// where the first taken back would have been.
TEST(CharacterCommands, CancelTakesBackTheLinesText) {
  struct Run {
    std::string chars;
    int x, y;
  };
  struct Case {
    std::string bytes;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {"WRONG\x18RIGHT", {{"RIGHT", 0, 0}}},
      {"KEEP\r\nWRONG\x18RIGHT", {{"KEEP", 0, 0}, {"RIGHT", 0, 36}}},
      {"AB\rCD\x18", {{"AB", 0, 0}}},  // a return prints the line
      {"AB" + esc + "J\x01" + "CD\x18", {{"AB", 0, 0}}},
      {esc + "$" + Bytes({10, 0}) + "W" + esc + "E" + "RONG" + esc + "F" +
           "\x18" + "R",
       {{"R", 240, 0}}},
      {"A\x18\x18" + std::string("B"), {{"B", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageModel model = Printed(c.bytes);
    ASSERT_EQ(model.texts().size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(model.texts()[i].chars, c.runs[i].chars);
      EXPECT_EQ(model.texts()[i].x, c.runs[i].x);
      EXPECT_EQ(model.texts()[i].y, c.runs[i].y);
    }
  }
  // The line waiting is bounded: a line that never ends is printed as its
  // text comes, and CAN takes back no more than what is still held.
  std::string overprinted;
  for (int i = 0; i < 10000; ++i) overprinted += "A\b";
  const PageModel held = Printed(overprinted + "\x18");
  EXPECT_GT(held.texts().size(), 5000u);
  EXPECT_LT(held.texts().size(), 10000u);
}

// Bit 64 of master select is italic, as ESC 4 and ESC 5 set it.
TEST(CharacterCommands, MasterSelectChoosesItalic) {
  const PageModel model =
      Printed(esc + "!" + Bytes({0x40}) + "a" + esc + "!" + Bytes({0x48}) +
              "b" + esc + "!" + Bytes({0}) + "c");
  ASSERT_EQ(model.texts().size(), 3u);
  EXPECT_TRUE(model.texts()[0].style.italic);
  EXPECT_TRUE(model.texts()[1].style.italic);
  EXPECT_TRUE(model.texts()[1].style.emphasized);
  EXPECT_FALSE(model.texts()[2].style.italic);
}

}  // namespace
}  // namespace vantrel::render

namespace vantrel::render {
namespace {

// Superscript and subscript print glyphs of their own, two thirds of the
// draft's height: capitals on five pins, from the top pin or two lower;
// each letter and digit still its own, in dots the head can strike.
TEST(CharacterCommands, ScriptGlyphsAreSmallAndLegible) {
  struct Case {
    std::string bytes;
    int top, bottom;  // of the dots' centres
  };
  const Case cases[] = {
      {esc + "S0" + "A", 0, 4 * pinPitch},
      {esc + "S1" + "A", 2 * pinPitch, 6 * pinPitch},
      {esc + "S1" + "g", 3 * pinPitch, 8 * pinPitch},  // down to the ninth
      {esc + "S0" + esc + "x1" + "A", 0, 4 * pinPitch + 1},  // half pins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageModel model = Printed(c.bytes);
    EXPECT_EQ(TopDot(model), c.top);
    EXPECT_EQ(BottomDot(model), c.bottom);
  }
  TextStyle super;
  super.script = 1;
  std::vector<std::vector<uint32_t>> seen;
  for (const char c :
       std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                   "0123456789")) {
    SCOPED_TRACE(std::string(1, c));
    const auto columns = CharacterColumns(static_cast<uint8_t>(c), super);
    for (size_t i = 1; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i] & columns[i - 1], 0u);  // no dot beside another
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), columns), 0);
    seen.push_back(columns);
  }
  // Frame pieces keep their form.
  EXPECT_EQ(CharacterColumns(0xB3, super), CharacterColumns(0xB3, {}));
}

}  // namespace
}  // namespace vantrel::render
