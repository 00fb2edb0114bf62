// The paper chosen for a stream that names none, and what is said when the
// print does not fit the paper it gets.
#include "render/paper_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/tools/render_run.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

const std::string esc = "\x1b";

// A label as Vantrel prints it: 13 bands of 88 columns, text beside band
// 2, and 18 line ends in all.
std::string Label(const std::string& text, int lineEnds = 18) {
  std::string label;
  for (int i = 0; i < lineEnds - 13; ++i) label += "\r\n";
  for (int band = 1; band <= 13; ++band) {
    label += esc + "L" + std::string("\x58\x00", 2) + std::string(88, '\xF0');
    if (band == 2) label += "    " + text;
    label += "\r\n";
  }
  return label;
}

std::string Labels(int count, int lineEnds = 18) {
  std::string run = esc + "@" + esc + "A\x04";
  for (int i = 0; i < count; ++i) run += Label("Label", lineEnds);
  return run;
}

// A table of the width given, framed in the graphics characters.
std::string Table(int columns, int rows) {
  std::string table = esc + "@";
  table += "\xDA" + std::string(columns - 2, '\xC4') + "\xBF\r\n";
  for (int row = 0; row < rows; ++row) {
    table += "\xB3" + std::string(columns - 3, 'x') + "E\xB3\r\n";
  }
  return table + "\xC0" + std::string(columns - 2, '\xC4') + "\xD9\r\n";
}

TEST(PaperChoiceTest, LabelRunsKeepTheStockAndOtherStreamsGetTheirWidth) {
  struct Case {
    const char* what;
    std::string stream;
    bool labelRun;
    double widthInches;
  };
  const Case cases[] = {
      {"labels", Labels(3), true, 4},
      {"one label", Labels(1), true, 4},
      {"labels far beyond the look-ahead", Labels(400), true, 4},
      {"labels 17 lines apart", Labels(3, 17), false, 8.5},
      {"no reset first", Labels(3).substr(2), false, 8.5},
      {"other line spacing", Labels(3) + esc + "2", false, 8.5},
      {"text beyond the stock", Labels(2) + std::string(60, 'x'), false, 8.5},
      {"an 80-column table", Table(80, 3), false, 8.5},
      {"a 132-column table", Table(132, 3), false, 14},
      {"plain text", "hello\r\n", false, 8.5},
      {"nothing", "", false, 8.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamLook look = LookAtStream(c.stream, {});
    EXPECT_EQ(look.labelRun, c.labelRun);
    const PaperChoice choice = ChoosePaper(look);
    EXPECT_FALSE(choice.paper.cutSheet);
    EXPECT_NEAR(choice.paper.widthMm, c.widthInches * 25.4, 0.01);
    EXPECT_EQ(choice.paper.heightMm, Paper{}.heightMm);
    EXPECT_EQ(choice.rightMargin,
              c.widthInches > 8.5 ? wideCarriage : narrowCarriage);
  }
}

TEST(PaperChoiceTest, TheLookAheadEndsAtItsBytesOrTheFirstPage) {
  PaperWatch bytes;
  EXPECT_FALSE(bytes.Feed(std::string(paperLookAhead - 1, '\0')));
  EXPECT_TRUE(bytes.Feed("A"));
  PaperWatch page;
  EXPECT_FALSE(page.Feed(Labels(10)));  // ten inches
  EXPECT_TRUE(page.Feed(Label("Label")));
  // What follows the look-ahead decides nothing.
  const std::string head = Table(80, 70);
  EXPECT_FALSE(LookAtStream(head + Table(132, 1), {}).widest > narrowCarriage);
}

// The whole rendering: a table with no paper named is shown whole, and one
// on paper too narrow for it is said to be cut, once, with how much.
TEST(PaperChoiceTest, ATableIsShownWholeOrSaidToBeCut) {
  const test::TempDir temp;
  const auto render = [&](bool choose, std::string* messages) {
    const std::filesystem::path input = temp.path() / "table.prn";
    std::ofstream(input, std::ios::binary) << Table(80, 100);
    RenderRequest request;
    request.input = input;
    request.choosePaper = choose;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), 0);
    *messages = err.str();
    return out.str();
  };
  std::string messages;
  const std::string whole = render(true, &messages);
  EXPECT_EQ(messages, "");
  EXPECT_NE(whole.find("xE"), std::string::npos);
  render(false, &messages);
  EXPECT_EQ(messages,
            "vantrel-render: " + (temp.path() / "table.prn").string() +
                ": the print reaches 8.00 inches across, 4.00 inches beyond "
                "the 4.00 inches the paper holds; that part is not shown\n");
}

// The summary calls pictures labels only in a label run.
TEST(PaperChoiceTest, TheSummaryCallsPicturesLabelsInLabelRunsAlone) {
  const test::TempDir temp;
  const std::filesystem::path input = temp.path() / "in.prn";
  const std::filesystem::path pdf = temp.path() / "out.pdf";
  const std::string plot =
      esc + "@" + esc + "K" + std::string("\x02\x00\xff\xff", 4);
  for (const auto& [stream, summary] :
       {std::pair{Labels(2), "1 page, 2 labels"},
        std::pair{plot, "1 page, 1 picture"}}) {
    std::ofstream(input, std::ios::binary) << stream;
    RenderRequest request;
    request.input = input;
    request.output = pdf;
    request.choosePaper = true;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), 0);
    EXPECT_EQ(err.str(), "vantrel-render: " + pdf.string() + ": " + summary +
                             ", from job 1 of 1 in " + input.string() + "\n");
  }
}

}  // namespace
}  // namespace vantrel::render
