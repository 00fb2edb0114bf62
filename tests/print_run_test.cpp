// The print run on the in-memory machine: the label text entry, the labels'
// byte stream, Esc between labels and printer faults in the middle of a run.
#include "printing/print_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "platform/memory/test_machine.h"
#include "printing/picture_file.h"
#include "recording_handler.h"

namespace vantrel {
namespace {

const std::string lineEnd = "\r\n";
// The literal is split because a hex escape takes in every hex digit that follows: "\x1BA" would
// be read as one escape. The same holds for the E and F below.
const std::string spacingCommand =
    "\x1B"
    "A\x04";
const std::string emphasisOn =
    "\x1B"
    "E";
const std::string emphasisOff =
    "\x1B"
    "F";

using LineTexts = std::vector<std::string>;  // the lines of one label

// One label taken back apart from the printer stream.
struct PrintedLabel {
  PictureBands bands;
  // Index 0 belongs to band 1. The emphasis commands stay in the string, so a test compares text
  // and commands together.
  std::array<std::string, bandCount> afterBand;  // bytes before the line end
};

// The run's stream as the spacing command and whole labels; anything else
// fails the test.
std::vector<PrintedLabel> Labels(const std::string& bytes) {
  std::vector<PrintedLabel> labels;
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
  if (bytes.rfind(spacingCommand, 0) != 0) {
    ADD_FAILURE() << "the run does not start with the line spacing command";
    return labels;
  }
  size_t at = spacingCommand.size();
  // Moves on only after a match. Since at never passes the end of the stream, compare cannot
  // throw; at the end it finds an empty rest and take returns false.
  auto take = [&](const std::string& expected) {
    if (bytes.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  };
  // The loop ends only when the stream stops exactly at a label boundary. A label cut short fails
  // the test, and the whole labels before it are returned.
  while (at < bytes.size()) {
    PrintedLabel label;
    if (!take(lineEnd + lineEnd + lineEnd)) {
      ADD_FAILURE() << "label " << labels.size() + 1 << ": no top margin";
      return labels;
    }
    for (int k = 0; k < bandCount; ++k) {
      // The length 4 is needed because the prefix ends in a zero byte, which a plain C string
      // would lose. Its last two bytes are the column count, low byte first: X is 88, the size of
      // one band. take has already moved past the prefix when the bounds are checked.
      if (!take(std::string("\x1BLX\0", 4)) || at + bandBytes > bytes.size()) {
        ADD_FAILURE() << "label " << labels.size() + 1 << ", band " << k + 1;
        return labels;
      }
      // The band is cut out by length, as its data may hold any byte, even a CR LF pair. The
      // search for the line end starts only behind it.
      label.bands[k] = bytes.substr(at, bandBytes);
      at += bandBytes;
      const size_t end = bytes.find(lineEnd, at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "band line " << k + 1 << " has no line end";
        return labels;
      }
      label.afterBand[k] = bytes.substr(at, end - at);
      at = end + lineEnd.size();
    }
    if (!take(lineEnd + lineEnd)) {
      ADD_FAILURE() << "label " << labels.size() + 1 << ": no bottom margin";
      return labels;
    }
    labels.push_back(label);
  }
  return labels;
}

// What stands after band k of a label: nothing, or the emphasized text.
std::string TextPart(const std::string& text) {
  // Only an empty line prints nothing. A line of blanks is text: three blanks give 2 + 4 + 3 + 2 =
  // 11 bytes with both commands and the indent.
  return text.empty() ? "" : emphasisOn + "    " + text + emphasisOff;
}

// The band lines of a label with lines 1, 2 and 3 beside bands 2, 6, 10.
std::array<std::string, bandCount> AfterBands(const LineTexts& lines) {
  std::array<std::string, bandCount> after;
  const int bands[] = {2, 6, 10};
  for (size_t i = 0; i < lines.size(); ++i) {
    // The band numbers count from 1 and the array from 0. The table has three entries, so lines
    // must not hold more than three; bands without a line keep an empty string.
    after[bands[i] - 1] = TextPart(lines[i]);
  }
  return after;
}

std::string Hex(const std::string& bytes) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // char may be signed; without the cast a byte such as 0xFF would give a negative index into
    // digits.
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (!text.empty() && text.back() != '\n') text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
    // Breaks the dump after each CR LF, so that a mismatch shows up in one printed line: 0D 0A 1B
    // becomes "0D 0A" and, on the next line, "1B".
    if (b == '\n' && i > 0 && bytes[i - 1] == '\r') text += '\n';
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Fixture for a whole run: a test sets up the picture file and the job, queues all keys, calls Run
// and then looks at the printer bytes and the screen.
class PrintRunTest : public testing::Test {
 protected:
  PrintRunTest() {
    FillTables(settings);
    BuildPrinterCommands(settings);
    tm.machine.SetFailureHandler(&handler);
    tm.machine.SetPrinterWidth(255);  // as start-up leaves it
    job.drive = "A:";
    job.setName = "LABELS";
    job.dataExtension = ".DAT";
    job.nextPicture = 1;
  }

  // A picture file of count pictures, each told apart by its bytes.
  void UsePictures(int count) {
    pictures.clear();
    std::string file;
    for (int p = 1; p <= count; ++p) {
      std::string picture(pictureBytes, '\0');
      for (int i = 0; i < pictureBytes; ++i) {
        // The picture number shifts every byte by 31, so picture 1 starts with 31, 38, 45 and
        // picture 2 with 62, 69, 76. PictureOn needs them to differ.
        picture[i] = static_cast<char>((i * 7 + p * 31) & 0xFF);
      }
      pictures.push_back(picture);
      file += picture;
    }
    UseFile(file);
  }
  void UseFile(const std::string& file) {
    // The name must agree with the drive, set name and extension put into job by the constructor,
    // and the file must exist before it is opened.
    tm.WriteFile('A', "LABELS.DAT", file);
    OpenPictureFile(tm.machine, job);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(handler.errors.empty());
  }

  void TypeLines(const LineTexts& lines) {
    // An empty line still needs its Enter, so a full text entry takes three strings.
    for (const std::string& line : lines) {
      tm.terminal.TypeText(line);
      tm.terminal.Type(KeyValue(1, keyEnter));
    }
  }

  // Runs to the end of the program; the bands the run converted last.
  PictureBands Run() {
    PrintRunContext run{tm.machine, editor, settings, job};
    bool ended = false;
    // PrintRun finishes by throwing ProgramEnd, also after Esc. A plain return leaves ended false
    // and fails the test. The context is declared outside the try block so that its bands can
    // still be read afterwards.
    try {
      PrintRun(run);
    } catch (const ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_TRUE(ended);
    return run.pictureBands;
  }

  PictureBands BandsOf(int picture) {
    PictureBands bands;
    // Pictures count from 1; at throws for a number outside the file. The expected bands come from
    // PictureToBands itself, so tests using them check which picture is printed, while the golden
    // stream pins the bytes.
    PictureToBands(pictures.at(picture - 1), bands);
    return bands;
  }
  // Which picture of the file a label carries, 0 for none.
  int PictureOn(const PrintedLabel& label) {
    for (size_t p = 1; p <= pictures.size(); ++p) {
      if (BandsOf(static_cast<int>(p)) == label.bands) {
        return static_cast<int>(p);
      }
    }
    return 0;
  }
  // The text from column 20 of a screen row, trailing blanks removed.
  std::string FieldText(int row) {
    std::string text = tm.Row(row).substr(19);
    // For an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  TestMachine tm;
  RecordingHandler handler;
  EditorFlags editor;
  PrinterSettings settings;
  PrintJob job;
  std::vector<std::string> pictures;
};

TEST_F(PrintRunTest, TwoLabelsOfTheSamePictureWithoutText) {
  // A box along the picture's edge.
  std::string box(pictureBytes, '\0');
  for (int row = 0; row < 52; ++row) {
    for (int c = 0; c < 11; ++c) {
      const bool edgeRow = row == 0 || row == 51;
      box[row * 11 + c] = static_cast<char>(edgeRow ? 0xFF : 0);
    }
    // The side lines are the highest bit of a row's first byte and the lowest bit of its last, the
    // outermost dots of the 88. A picture shifted or cut at an edge would change the stream.
    box[row * 11] |= static_cast<char>(0x80);
    box[row * 11 + 10] |= 0x01;
  }
  UseFile(box);
  job.samePicture = 1;
  job.sameName = 1;
  job.labelCount = 2;
  TypeLines({"", "", ""});
  Run();
  test::ExpectGoldenStream("two_labels_same_picture", tm.printer.bytes);
  EXPECT_FALSE(tm.terminal.KeysLeft());
}

struct ChangingCase {
  int16_t pictureCount;
  int16_t start;
  int16_t labelCount;
  std::vector<int> pictures;  // on the labels, in order
};

class ChangingPictures : public PrintRunTest,
                         public testing::WithParamInterface<ChangingCase> {};

TEST_P(ChangingPictures, FollowOneAnotherAndStartAgainAfterTheLast) {
  const ChangingCase& c = GetParam();
  UsePictures(c.pictureCount);
  job.samePicture = 0;
  job.sameName = 1;
  job.nextPicture = c.start;
  job.labelCount = c.labelCount;
  TypeLines({"", "NAME", ""});
  Run();

  std::vector<int> printed;
  for (const PrintedLabel& label : Labels(tm.printer.bytes)) {
    printed.push_back(PictureOn(label));
    EXPECT_EQ(label.afterBand, AfterBands({"", "NAME", ""}));
  }
  EXPECT_EQ(printed, c.pictures);
  EXPECT_FALSE(tm.terminal.KeysLeft()) << "the text is asked once";
}

// Starting at 2 of 3 pictures, five labels carry 2, 3, 1, 2, 3. The other cases cover a file with
// a single picture, which repeats, and a start on the last picture, which wraps at once.
INSTANTIATE_TEST_SUITE_P(Runs, ChangingPictures,
                         testing::Values(ChangingCase{3, 2, 5, {2, 3, 1, 2, 3}},
                                         ChangingCase{1, 1, 3, {1, 1, 1}},
                                         ChangingCase{4, 4, 2, {4, 1}}));

struct TextCase {
  const char* name;
  LineTexts lines;
  // Written out as numbers in the cases, so the layout is also checked without the help of
  // AfterBands.
  std::vector<size_t> lineBytes;  // of the 13 band lines
};
// googletest finds this overload by argument lookup and names the case in its messages instead of
// dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class LabelText : public PrintRunTest,
                  public testing::WithParamInterface<TextCase> {};

TEST_P(LabelText, StandsBesideBandsTwoSixAndTen) {
  const LineTexts& lines = GetParam().lines;
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 1;
  job.labelCount = 2;
  TypeLines(lines);
  Run();

  const std::vector<PrintedLabel> labels = Labels(tm.printer.bytes);
  ASSERT_EQ(labels.size(), 2u);
  for (const PrintedLabel& label : labels) {
    EXPECT_EQ(label.afterBand, AfterBands(lines));
  }
  // Bytes of each band line before its line end.
  std::vector<size_t> lineBytes;
  for (const std::string& after : labels[0].afterBand) {
    lineBytes.push_back(4 + bandBytes + after.size());
  }
  EXPECT_EQ(lineBytes, GetParam().lineBytes);
  EXPECT_EQ(FieldText(3), "ENTER  3  LINES OF INFORMATION");
  EXPECT_EQ(FieldText(4), "") << "no label number when the text serves all";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string shown = lines[i];
    // FieldText drops trailing blanks, so the expected text must lose them too; the printed text
    // keeps them.
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(FieldText(9 + static_cast<int>(i)), shown);
  }
}

// A band line without text has 4 + 88 = 92 bytes. Text adds two 2-byte commands and four blanks:
// 22 characters make 92 + 8 + 22 = 122, three blanks 103 and a single "x" 101.
INSTANTIATE_TEST_SUITE_P(
    Lines, LabelText,
    testing::Values(
        TextCase{"FullWidth",
                 {"ABCDEFGHIJKLMNOPQRSTUV", "abcdefghijklmnopqrstuv",
                  "0123456789 0123456789!"},
                 {92, 122, 92, 92, 92, 122, 92, 92, 92, 122, 92, 92, 92}},
        TextCase{"BlanksAndEmpty",
                 {"   ", "", "x"},
                 {92, 103, 92, 92, 92, 92, 92, 92, 92, 101, 92, 92, 92}}),
    [](const testing::TestParamInfo<TextCase>& info) {
      // googletest allows only letters, digits and underscores in these names, so a case name must
      // not contain blanks.
      return std::string(info.param.name);
    });

TEST_F(PrintRunTest, TextForEveryLabelIsAskedAfreshWithEmptyFields) {
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 0;
  job.labelCount = 3;
  TypeLines({"ONE", "UNO", "EINS"});
  TypeLines({"X", "", ""});  // typed over "ONE" it would leave "XNE"
  TypeLines({"", "", "Z"});
  Run();

  const std::vector<PrintedLabel> labels = Labels(tm.printer.bytes);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].afterBand, AfterBands({"ONE", "UNO", "EINS"}));
  EXPECT_EQ(labels[1].afterBand, AfterBands({"X", "", ""}));
  EXPECT_EQ(labels[2].afterBand, AfterBands({"", "", "Z"}));
  // The last entry screen stays.
  EXPECT_EQ(FieldText(3), "ENTER  3  LINES OF INFORMATION");
  // Compared without FieldText, because the blank after the number counts here: 16 characters of
  // prompt, two blanks, the digit and one blank make 20.
  EXPECT_EQ(tm.Row(4).substr(19, 20), "For label number  3 ");
  EXPECT_EQ(FieldText(9), "");
  EXPECT_EQ(FieldText(11), "Z");
}

TEST_F(PrintRunTest, UpStaysOnTheFirstLineAndReopensTheLineAbove) {
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 1;
  job.labelCount = 1;
  tm.terminal.Type(ExtendedKey(scan::up));  // on line 1: stays there
  TypeLines({"A", "B"});
  tm.terminal.TypeText("C");
  tm.terminal.Type(ExtendedKey(scan::up));  // back to line 2, "B" in it
  TypeLines({"Z", ""});
  Run();

  const std::vector<PrintedLabel> labels = Labels(tm.printer.bytes);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].afterBand, AfterBands({"A", "Z", "C"}));
  EXPECT_EQ(FieldText(10), "Z");
  EXPECT_FALSE(tm.terminal.KeysLeft());
}

struct NegativeCase {
  int16_t samePicture;
  int16_t sameName;
  int16_t labelCount;
};

class NegativeLabelCount : public PrintRunTest,
                           public testing::WithParamInterface<NegativeCase> {};

TEST_P(NegativeLabelCount, PrintsNoLabelButTheLineSpacing) {
  const NegativeCase& c = GetParam();
  UsePictures(3);
  job.samePicture = c.samePicture;
  job.sameName = c.sameName;
  job.labelCount = c.labelCount;
  job.nextPicture = 2;
  // A text shared by all labels is asked before the count matters, so it needs its keys even here.
  // With a text per label no entry opens, and row 3 stays empty.
  if (c.sameName) TypeLines({"", "", ""});
  const PictureBands bands = Run();

  EXPECT_EQ(tm.printer.bytes, spacingCommand);
  EXPECT_FALSE(tm.terminal.KeysLeft());
  EXPECT_EQ(FieldText(3), c.sameName ? "ENTER  3  LINES OF INFORMATION" : "");
  EXPECT_EQ(job.nextPicture, 2);
  // The same-picture mode reads and converts its picture first.
  if (c.samePicture) {
    EXPECT_EQ(bands, BandsOf(2));
  }
}

// The four cases cover each pairing of the two modes; -32768 is the lowest 16-bit value, where a
// negation or a further step down would overflow.
INSTANTIATE_TEST_SUITE_P(Modes, NegativeLabelCount,
                         testing::Values(NegativeCase{1, 1, -1},
                                         NegativeCase{1, 0, -32768},
                                         NegativeCase{0, 1, -5},
                                         NegativeCase{0, 0, -1}));

struct PendingKeyCase {
  const char* name;
  KeyValue key;
  size_t labelsPrinted;
};
void PrintTo(const PendingKeyCase& c, std::ostream* os) { *os << c.name; }

class KeyAtLabelStart : public PrintRunTest,
                        public testing::WithParamInterface<PendingKeyCase> {};

TEST_P(KeyAtLabelStart, EndsTheRunOnlyForEsc) {
  const PendingKeyCase& c = GetParam();
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 0;
  job.labelCount = 3;
  TypeLines({"A", "", ""});
  // The text is asked for each label, so a key that slipped through would show up as text on label
  // 2. After Esc the lines queued below stay unread, which is why this test does not check
  // KeysLeft.
  tm.terminal.TypeAhead(c.key);  // waiting when label 2 starts
  TypeLines({"", "", ""});
  TypeLines({"", "", ""});
  Run();

  const std::vector<PrintedLabel> labels = Labels(tm.printer.bytes);
  ASSERT_EQ(labels.size(), c.labelsPrinted);
  EXPECT_EQ(labels[0].afterBand, AfterBands({"A", "", ""}));
  // A key other than Esc is used up there and never reaches the text.
  for (size_t i = 1; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].afterBand, AfterBands({"", "", ""}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAtLabelStart,
    testing::Values(PendingKeyCase{"Esc", KeyValue(1, keyEsc), 1},
                    PendingKeyCase{"Letter", "x", 3},
                    PendingKeyCase{"ExtendedKey", ExtendedKey(scan::down), 3}),
    [](const testing::TestParamInfo<PendingKeyCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(PrintRunTest, EscInTheTextEndsBeforeAnyByteOfThatLabel) {
  UsePictures(2);
  job.samePicture = 0;
  job.sameName = 0;
  job.labelCount = 3;
  TypeLines({"A", "B", "C"});
  tm.terminal.TypeText("D");
  tm.terminal.Type(KeyValue(1, keyEsc));
  Run();

  const std::vector<PrintedLabel> labels = Labels(tm.printer.bytes);
  // Labels reports a partly printed label as a failure, so one clean label also shows that not
  // even the top margin of label 2 was sent.
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].afterBand, AfterBands({"A", "B", "C"}));
}

TEST_F(PrintRunTest, EscBeforeTheFirstLabelLeavesOnlyTheLineSpacing) {
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 1;
  job.labelCount = 5;
  // These three Enters complete the shared text; the Esc is then found at the start of label 1.
  TypeLines({"", "", ""});
  tm.terminal.TypeAhead(KeyValue(1, keyEsc));
  Run();
  EXPECT_EQ(tm.printer.bytes, spacingCommand);
}

struct FaultCase {
  const char* name;
  unsigned output;  // 1 = the line spacing command
  size_t offset;    // where that output starts in the stream
  size_t length;
  // How many bytes of the failing output still reach the printer before the error.
  size_t bytesBefore;
  Verdict verdict;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PrinterFault : public PrintRunTest,
                     public testing::WithParamInterface<FaultCase> {};

TEST_P(PrinterFault, RetrySendsThatOutputAgainAndIgnoreLeavesItOut) {
  const FaultCase& c = GetParam();
  UsePictures(1);
  job.samePicture = 1;
  job.sameName = 1;
  job.labelCount = 2;
  TypeLines({"", "", ""});
  std::string label = lineEnd + lineEnd + lineEnd;
  for (const std::string& band : BandsOf(1)) {
    label += std::string("\x1BLX\0", 4) + band + lineEnd;
  }
  label += lineEnd + lineEnd;
  const std::string clean = spacingCommand + label + label;
  // substr quietly shortens a range that runs past the end, so this catches a case whose offset
  // and length do not fit the stream.
  ASSERT_EQ(clean.substr(c.offset, c.length).size(), c.length);

  tm.printer.FailOutput(c.output, 27, c.bytesBefore);
  handler.respond = [&](int16_t) { return c.verdict; };
  Run();

  const std::string reached = clean.substr(c.offset, c.bytesBefore);
  // Retry repeats the output from its first byte: with 40 of 88 band bytes already through, 128
  // arrive. Ignore goes on with the next output, so the 40 bytes are followed directly by the line
  // end.
  const std::string expected =
      c.verdict == Verdict::Retry
          ? clean.substr(0, c.offset) + reached + clean.substr(c.offset)
          : clean.substr(0, c.offset) + reached +
                clean.substr(c.offset + c.length);
  // A single entry means the fault struck once and the repeated output went through.
  EXPECT_EQ(handler.errors, std::vector<int16_t>{27});
  EXPECT_EQ(Hex(tm.printer.bytes), Hex(expected));
}

// Outputs of label 1: 2 to 4 the top margin, then three for each band
// line without text: prefix, band, line end.
constexpr size_t bandFiveData = 3 + 6 + 4 * 94 + 4;
// Spacing command, top margin, then prefix and data of band 1: the line end starts at offset 101.
// In the constant above, 94 is a whole band line with its line end.
constexpr size_t bandOneLineEnd = 3 + 6 + 92;

// Output 1 is the spacing and 2 to 4 the margin, so band k sends its data as output 3k + 3: 18 for
// band 5. Its line end is one later, 7 for band 1. In SpacingIgnore nothing of the command arrives
// and the stream begins with the margin.
INSTANTIATE_TEST_SUITE_P(
    Faults, PrinterFault,
    testing::Values(
        FaultCase{"BandRetry", 18, bandFiveData, 88, 40, Verdict::Retry},
        FaultCase{"BandIgnore", 18, bandFiveData, 88, 40, Verdict::Ignore},
        FaultCase{"LineEndRetry", 7, bandOneLineEnd, 2, 1, Verdict::Retry},
        FaultCase{"LineEndIgnore", 7, bandOneLineEnd, 2, 1, Verdict::Ignore},
        FaultCase{"SpacingIgnore", 1, 0, 3, 0, Verdict::Ignore}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace vantrel
