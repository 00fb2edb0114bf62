// The PDF's text layer lies over the ink: each word's box spans its line's
// nine pin rows, as a reader of the text layer (pdftotext) finds it, so a
// selection covers the characters it selects. Whole lines read back whole
// is tested with the label runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tools/render_run.h"
#include "needed_program.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

struct WordBox {
  std::string word;
  double top = 0;
  double bottom = 0;
};

std::vector<WordBox> Boxes(const std::string& pdf) {
  std::vector<WordBox> boxes;
  FILE* pipe = popen(("pdftotext -bbox '" + pdf + "' -").c_str(), "r");
  if (pipe == nullptr) return boxes;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, got);
  }
  pclose(pipe);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    double xMin, yMin, xMax, yMax;
    char word[64];
    if (std::sscanf(line.c_str(),
                    " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" "
                    "yMax=\"%lf\">%63[^<]",
                    &xMin, &yMin, &xMax, &yMax, word) == 5) {
      boxes.push_back({word, yMin, yMax});
    }
  }
  return boxes;
}

TEST(TextLayerTest, EachWordsBoxSpansItsPinRows) {
  VANTREL_NEED_PROGRAM("pdftotext");
  const test::TempDir temp;
  const std::string esc = "\x1b";
  // Line 3 has its top pin 1/3 inch down: 24 points, and half a dot more
  // from the stock's edge; its dots reach from 24 to 33 points. Double
  // height stands on the baseline: seven pins higher.
  std::ofstream(temp.path() / "in.prn", std::ios::binary)
      << esc + "@\r\n\r\nPlain " + esc + "W\x01Wide " + esc +
             std::string("W\x00", 2) + "\x0f" + "condensed\x12\r\n" + esc +
             "w\x01Tall" + esc + std::string("w\x00\r\n", 4) + esc + "x\x01" +
             "Fine\r\n";
  RenderRequest request;
  request.input = temp.path() / "in.prn";
  request.output = temp.path() / "out.pdf";
  std::ostringstream out, err;
  ASSERT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
  struct Expected {
    std::string word;
    double top, bottom;
  };
  const Expected expected[] = {{"Plain", 24, 33},
                               {"Wide", 24, 33},
                               {"condensed", 24, 33},
                               {"Tall", 29, 47},
                               {"Fine", 48, 57}};
  const std::vector<WordBox> boxes = Boxes(request.output.string());
  ASSERT_EQ(boxes.size(), std::size(expected));
  for (const Expected& word : expected) {
    SCOPED_TRACE(word.word);
    const auto box =
        std::find_if(boxes.begin(), boxes.end(),
                     [&](const WordBox& b) { return b.word == word.word; });
    ASSERT_NE(box, boxes.end());
    // Over the ink, and no more than a dot beyond it either way: a blank
    // between words must not read as a gap between columns.
    EXPECT_LE(box->top, word.top + 0.05);
    EXPECT_GE(box->top, word.top - 1);
    EXPECT_GE(box->bottom, word.bottom - 0.05);
    EXPECT_LE(box->bottom, word.bottom + 1);
  }
}

// A line with a word in double height reads back as one line: the tall
// word's box stands on the line and covers its ink, seven pins higher and
// twice as tall. (A reader puts a word of another size in a block of its
// own, so the line is read by its place on the page.)
TEST(TextLayerTest, ADoubleHeightWordStaysOnItsLine) {
  VANTREL_NEED_PROGRAM("pdftotext");
  const test::TempDir temp;
  const std::string esc = "\x1b";
  std::ofstream(temp.path() / "in.prn", std::ios::binary)
      << "Above\r\nLow " + esc + "w\x01Tall" + esc + std::string("w\x00", 2) +
             " low\r\nBelow\r\n";
  RenderRequest request;
  request.input = temp.path() / "in.prn";
  request.output = temp.path() / "out.pdf";
  std::ostringstream out, err;
  ASSERT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
  FILE* pipe = popen(
      ("pdftotext -layout '" + request.output.string() + "' -").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, got);
  }
  pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream read(text.substr(0, text.find('\f')));
  for (std::string line; std::getline(read, line);) {
    line.erase(std::unique(line.begin(), line.end(),
                           [](char a, char b) { return a == ' ' && b == ' '; }),
               line.end());
    lines.push_back(line);
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Above", "Low Tall low", "Below"}));
  // The second line's top pin is 12 points down.
  const std::vector<WordBox> boxes = Boxes(request.output.string());
  const auto tall =
      std::find_if(boxes.begin(), boxes.end(),
                   [](const WordBox& b) { return b.word == "Tall"; });
  ASSERT_NE(tall, boxes.end());
  EXPECT_LE(tall->top, 12 - 7 + 0.05);
  EXPECT_GE(tall->bottom, 12 + 11 - 0.05);
  EXPECT_LE(tall->bottom, 12 + 12);  // clear of the line below
}

}  // namespace
}  // namespace vantrel::render
