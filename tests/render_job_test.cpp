// Vantrel's own whole jobs, run with the real print run and rendered: every
// picture dot where its source bit says, the labels an inch apart with no
// drift, the text beside bands 2, 6 and 10, and the text layer of the PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/vantrel_options.h"
#include "file_size_limit.h"
#include "launch/vantrel_run.h"
#include "render/escp.h"
#include "render/page_model.h"
#include "render/writers.h"
#include "temp_dir.h"
#include "test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::test;
using render::Dot;
using render::PageModel;
using test::FileSizeLimit;

constexpr int labelPitch = 216;  // 1 inch: 18 line ends of 4/72
constexpr int pictureTop = 36;   // below the label's three line ends
constexpr int bandStep = 12;     // 4/72 inch
constexpr int dotColumn = 12;    // 1/120 inch
constexpr int textX = 88 * dotColumn;

// Pictures of random dots, every bit of every byte in play.
std::vector<std::string> RandomPictures(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> pictures;
  for (int n = 0; n < count; ++n) {
    std::string picture(pictureSize, '\0');
    for (char& byte : picture) byte = static_cast<char>(random() & 0xFF);
    pictures.push_back(picture);
  }
  return pictures;
}

PageModel Render(std::string_view bytes,
                 render::StreamReport* report = nullptr) {
  PageModel model;
  const render::StreamReport got =
      render::Interpret(bytes, render::PrinterSetup{}, model);
  if (report != nullptr) *report = got;
  return model;
}

// The dot centres a picture must give on label `label` (from 0).
std::vector<Dot> PictureDots(const std::string& picture, int label) {
  std::vector<Dot> dots;
  for (int row = 0; row < 52; ++row) {
    for (int column = 0; column < 88; ++column) {
      const auto byte = static_cast<uint8_t>(
          picture[static_cast<size_t>(row * 11 + column / 8)]);
      if (byte & (0x80 >> (column % 8))) {
        dots.push_back(
            {column * dotColumn, label * labelPitch + pictureTop + row * 3});
      }
    }
  }
  return dots;
}

// Dots from the top row down, each row from the left.
std::vector<Dot> SortedByRow(std::vector<Dot> dots) {
  std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return dots;
}

// Every dot left of the text, in the order of the expected dots.
std::vector<Dot> PictureArea(const PageModel& model) {
  std::vector<Dot> dots;
  for (const Dot& dot : render::Dots(model)) {
    if (dot.x < textX) dots.push_back(dot);
  }
  return SortedByRow(std::move(dots));
}

// A set of random pictures from picture 1, changing on every label or the
// same on all, with one address for all.
std::string PicturesJob(TestMachine& tm,
                        const std::vector<std::string>& pictures, int labels,
                        bool shp, bool samePicture = false) {
  tm.WriteFile('A', shp ? "RANDOM.SDR" : "RANDOM.NAM", "names");
  tm.WriteFile('A', shp ? "RANDOM.SHP" : "RANDOM.DAT",
               shp ? ShpFile(pictures) : DatFile(pictures));
  ToSelection(tm);
  Keys(tm, {enterKey});
  Answer(tm, "1");
  Keys(tm, {samePicture ? "Y" : "N", "Y"});
  Answer(tm, std::to_string(labels));
  for (const char* line : {"JOHN SMITH", "12 HIGH STREET", "LONDON"}) {
    Answer(tm, line);
  }
  EXPECT_EQ(RunToEnd(tm), 0);
  return tm.printer.bytes;
}

TEST(RenderJobTest, EveryPictureDotOfAHundredLabelsWhereItsBitIs) {
  for (const bool shp : {false, true}) {
    SCOPED_TRACE(shp ? "SHP" : "DAT");
    TestMachine tm;
    const std::vector<std::string> pictures = RandomPictures(5, 7);
    render::StreamReport report;
    const PageModel model =
        Render(PicturesJob(tm, pictures, 100, shp), &report);
    EXPECT_TRUE(report.Messages().empty());

    std::vector<Dot> expected;
    for (int label = 0; label < 100; ++label) {
      const std::vector<Dot> dots = PictureDots(pictures[label % 5], label);
      expected.insert(expected.end(), dots.begin(), dots.end());
    }
    expected = SortedByRow(std::move(expected));
    const std::vector<Dot> actual = PictureArea(model);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);

    // One picture a label, an inch apart from the first to the last; five
    // pictures of thirteen bands each are all the bands there are.
    const std::vector<render::Picture> found = model.Pictures();
    ASSERT_EQ(found.size(), 100u);
    for (int label = 0; label < 100; ++label) {
      EXPECT_EQ(found[static_cast<size_t>(label)].top,
                label * labelPitch + pictureTop);
      EXPECT_EQ(found[static_cast<size_t>(label)].markCount, 13u);
    }
    EXPECT_EQ(model.patternCount(), 5u * 13u);
    EXPECT_EQ(model.paperEnd(), 100 * labelPitch);
  }
}

TEST(RenderJobTest, TheSamePictureOnEveryLabelIsOnePictureKeptOnce) {
  TestMachine tm;
  const std::vector<std::string> pictures = RandomPictures(3, 9);
  const PageModel model = Render(PicturesJob(tm, pictures, 20, false, true));
  std::vector<Dot> expected;
  for (int label = 0; label < 20; ++label) {
    const std::vector<Dot> dots = PictureDots(pictures[0], label);
    expected.insert(expected.end(), dots.begin(), dots.end());
  }
  expected = SortedByRow(std::move(expected));
  EXPECT_TRUE(PictureArea(model) == expected);
  EXPECT_EQ(model.Pictures().size(), 20u);
  EXPECT_EQ(model.patternCount(), 13u);
}

TEST(RenderJobTest, TextStandsBesideBandsTwoSixAndTenInEmphasizedType) {
  TestMachine tm;
  tm.WriteFile('A', "PLAIN.NAM", "names");
  tm.WriteFile('A', "PLAIN.DAT", UniformPicture(0));  // nothing to see
  ToSelection(tm);
  Keys(tm, {enterKey});
  Answer(tm, "1");
  Keys(tm, {"Y", "N"});
  Answer(tm, "2");
  const LabelLines lines[] = {{"ANNE", "", "PARIS"},
                              {"CARLOTTA ABCDEFGHIJKLM", "1 WAY", "  "}};
  for (const LabelLines& label : lines) {
    for (const std::string& line : label) Answer(tm, line);
  }
  EXPECT_EQ(RunToEnd(tm), 0);
  const PageModel model = Render(tm.printer.bytes);

  struct Expected {
    int label, band;
    std::string text;
  };
  const Expected expected[] = {{0, 2, "ANNE"},
                               {0, 10, "PARIS"},
                               {1, 2, "CARLOTTA ABCDEFGHIJKLM"},
                               {1, 6, "1 WAY"},
                               {1, 10, "  "}};
  ASSERT_EQ(model.texts().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const render::TextRun& run = model.texts()[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.text);
    EXPECT_EQ(run.y, want.label * labelPitch + pictureTop +
                         (want.band - 1) * bandStep);
    EXPECT_EQ(run.x, textX);
    EXPECT_EQ(run.chars, "    " + want.text);
    EXPECT_EQ(run.advance, 144);  // ten characters an inch
    EXPECT_TRUE(run.style.emphasized);
    EXPECT_FALSE(run.style.doubleStrike);
  }
  // The label's picture is blank: the only dots are the text's.
  EXPECT_TRUE(PictureArea(model).empty());
}

// Lines of pdftotext's output, or none when it is not installed.
bool PdfText(const std::filesystem::path& pdf,
             std::vector<std::string>& lines) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return false;
  const std::string command = "pdftotext '" + pdf.string() + "' -";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, n);
  }
  pclose(pipe);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    line.erase(0, line.find_first_not_of(" \f"));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

TEST(RenderJobTest, ThePdfGivesTheTypedLinesBack) {
  TestMachine tm;
  const std::vector<std::string> pictures = RandomPictures(5, 11);
  tm.WriteFile('A', "RANDOM.NAM", "names");
  tm.WriteFile('A', "RANDOM.DAT", DatFile(pictures));
  ToSelection(tm);
  Keys(tm, {enterKey});
  Answer(tm, "3");
  Keys(tm, {"N", "N"});
  Answer(tm, "3");
  const LabelLines lines[] = {
      {"JOHN SMITH", "12 HIGH STREET", "LONDON"},
      {"Mary-Jane O'Neil", "Flat 4, 7a Elm Rd.", "Leeds"},
      {"P.O. BOX 99 #1", "ZIP: 12345 (US)", "@ & % [1] ^_`z"}};
  for (const LabelLines& label : lines) {
    for (const std::string& line : label) Answer(tm, line);
  }
  EXPECT_EQ(RunToEnd(tm), 0);
  const PageModel model = Render(tm.printer.bytes);
  const TempDir temp;
  const std::filesystem::path pdf = temp.path() / "labels.pdf";
  const render::Rendering rendering{model, {}, 300};
  ASSERT_TRUE(
      render::WriteFiles(rendering, *render::FileFormatFor(pdf), pdf, false)
          .status.ok());
  std::vector<std::string> text;
  const bool extracted = PdfText(pdf, text);
  if (!extracted) GTEST_SKIP() << "pdftotext is not installed";
  std::vector<std::string> typed;
  for (const LabelLines& label : lines) {
    typed.insert(typed.end(), label.begin(), label.end());
  }
  EXPECT_EQ(text, typed);
}

// The printer of a run rendered into target, as vantrel makes it.
std::unique_ptr<PrinterPort> RendererPrinter(
    const std::filesystem::path& target) {
  cli::VantrelOptions options;
  options.printer = target;
  return launch::MakeRunPrinter(
      options, std::filesystem::path(VANTREL_COMMANDS) / "vantrel-render",
      nullptr);
}

// A one-label run printed by our renderer into target.
struct RenderedRun {
  explicit RenderedRun(const std::filesystem::path& target)
      : port(RendererPrinter(target)), machine(tm.terminal, *port, tm.disk) {
    tm.WriteFile('A', "RANDOM.NAM", "names");
    tm.WriteFile('A', "RANDOM.DAT", DatFile(RandomPictures(1, 3)));
    ToSelection(tm);
    Keys(tm, {enterKey});
    Answer(tm, "1");
    Keys(tm, {"Y", "Y"});
    Answer(tm, "1");
    for (const char* line : {"JOHN SMITH", "12 HIGH STREET", "LONDON"}) {
      Answer(tm, line);
    }
  }
  TestMachine tm;
  std::unique_ptr<PrinterPort> port;
  Machine machine;
};

TEST(RenderJobTest, AFileThatCannotBeWrittenAtTheEndIsAPrinterFailure) {
  namespace fs = std::filesystem;
  const TempDir temp;
  const fs::path& dir = temp.path();
  const fs::path target = dir / "labels.pdf";
  struct Case {
    const char* name;
    int16_t error;
    std::string message;
  };
  for (const Case& c :
       {Case{"full disk", 57, "       DEVICE I/O ERROR       "},
        Case{"name taken", 58, "     FILE ALREADY EXISTS      "}}) {
    SCOPED_TRACE(c.name);
    if (c.error == 58) std::ofstream(target) << "earlier output";
    {
      RenderedRun run(target);
      // Room for the run's spool, not for its PDF.
      FileSizeLimit limit(c.error == 57 ? 4000 : RLIM_INFINITY);
      try {
        RunProgram(run.machine);
        ADD_FAILURE() << "no error box";
      } catch (const ScriptExhausted&) {
      }
      const std::string row = vantrel::RowText(run.machine.console(), 10);
      ASSERT_GE(row.size(), 54u);
      EXPECT_EQ(row.substr(24, 30), c.message);
    }
    RenderedRun run(target);
    run.tm.terminal.TypeText("i");  // Ignore: the run ends without the file
    FileSizeLimit limit(c.error == 57 ? 4000 : RLIM_INFINITY);
    EXPECT_EQ(RunProgram(run.machine), 0);
    EXPECT_FALSE(run.port->Completed());
    if (c.error == 58) {
      EXPECT_EQ(fs::file_size(target), 14u);  // still the earlier output
      fs::remove(target);
    }
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

}  // namespace
}  // namespace vantrel
