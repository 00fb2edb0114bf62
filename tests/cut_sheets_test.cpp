// Reports for continuous paper printed on cut sheets, and the forms a
// stream sets: each sheet holds one of the printer's pages, whole, inside
// the sheet's margin, and every line is on exactly one page.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tools/render_run.h"
#include "needed_program.h"
#include "painted_page.h"
#include "render/cairo_pages.h"
#include "render/escp.h"
#include "render/label_sheets.h"
#include "render/page_stream.h"
#include "render/paper_choice.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

const std::string esc = "\x1b";
const Paper a4{true, 210, 297, 10};
const Paper letter{true, 215.9, 279.4, 10};

std::string LineText(int number) {
  const std::string digits = std::to_string(number);
  return "LINE " + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') +
         digits;
}

// Lines "LINE 001" on, one to a line of 1/6 inch.
std::string NumberedLines(int first, int last) {
  std::string lines;
  for (int n = first; n <= last; ++n) lines += LineText(n) + "\r\n";
  return lines;
}

// The text runs each page lists, which are what it draws and what its text
// layer holds.
class PageTexts : public PageSink {
 public:
  void Page(const PageView& page) override {
    std::vector<std::string>& texts = pages.emplace_back();
    for (const size_t i : page.texts) {
      texts.push_back(page.model.texts()[i].chars);
    }
    spans.push_back(page.span);
  }
  std::vector<std::vector<std::string>> pages;
  std::vector<PageSpan> spans;
};

// The pages as the stream makes them, checked against those of the whole.
PageTexts Pages(const std::string& stream, const Paper& paper) {
  PrinterSetup setup;
  setup.formLength = PowerOnFormLength(paper);
  PageTexts streamed;
  PageStream pages(paper, streamed);
  Interpret(stream, setup, pages);
  pages.End();
  PageModel model;
  Interpret(stream, setup, model);
  PageTexts whole;
  EachPage(model, paper, whole);
  EXPECT_EQ(streamed.pages, whole.pages);
  return streamed;
}

// The pages that hold each line.
std::map<std::string, std::vector<size_t>> WhereLinesAre(
    const std::vector<std::vector<std::string>>& pages) {
  std::map<std::string, std::vector<size_t>> where;
  for (size_t page = 0; page < pages.size(); ++page) {
    for (const std::string& text : pages[page]) where[text].push_back(page);
  }
  return where;
}

// Lines first to last each on page, and only there.
void ExpectLinesOn(const std::map<std::string, std::vector<size_t>>& where,
                   int first, int last, size_t page) {
  for (int n = first; n <= last; ++n) {
    const auto found = where.find(LineText(n));
    ASSERT_NE(found, where.end()) << LineText(n);
    EXPECT_EQ(found->second, std::vector<size_t>{page}) << LineText(n);
  }
}

TEST(CutSheetsTest, EveryLineIsOnOneSheet) {
  // 140 lines and no form feed: two whole forms of 66 lines, and 8, on
  // any sheet, with any margin.
  const std::string stream = NumberedLines(1, 140);
  const Paper papers[] = {a4,
                          letter,
                          {true, 210, 297, 3},
                          {true, 210, 297, 4.2},
                          {true, 215.9, 279.4, 0},
                          Paper{}};
  for (const Paper& paper : papers) {
    SCOPED_TRACE(std::to_string(paper.widthMm) + " mm wide, margin " +
                 std::to_string(paper.marginMm));
    const PageTexts pages = Pages(stream, paper);
    ASSERT_EQ(pages.pages.size(), 3u);
    const auto where = WhereLinesAre(pages.pages);
    if (paper.cutSheet) {
      ExpectLinesOn(where, 1, 66, 0);
      ExpectLinesOn(where, 67, 132, 1);
      ExpectLinesOn(where, 133, 140, 2);
    } else {
      // Stock lists the line above each cut as reaching into the page below,
      // drawn above its top edge.
      EXPECT_EQ(where.at(LineText(66)), (std::vector<size_t>{0, 1}));
      EXPECT_EQ(where.at(LineText(67)), std::vector<size_t>{1});
    }
  }
}

TEST(CutSheetsTest, AFormFeedAfterAFullFormTakesNoSheet) {
  const std::string stream = NumberedLines(1, 66) + "\f";
  const PageTexts sheets = Pages(stream, a4);
  ASSERT_EQ(sheets.pages.size(), 1u);
  ExpectLinesOn(WhereLinesAre(sheets.pages), 1, 66, 0);
  // Stock shows the form fed on past, as the printer feeds it.
  EXPECT_EQ(Pages(stream, Paper{}).pages.size(), 2u);
  // A blank form between printed ones is fed, on sheets too.
  EXPECT_EQ(Pages(stream + NumberedLines(67, 67), a4).pages.size(), 3u);
}

TEST(CutSheetsTest, PagesAreTheFormsTheStreamSets) {
  struct Case {
    std::string name;
    std::string setting;
    int formLines;  // of 1/6 inch
  };
  const Case cases[] = {
      {"ESC C 72 lines", esc + "C\x48", 72},
      {"ESC C 0 12 inches", esc + std::string("C\x00\x0c", 3), 72},
      {"ESC C 24 lines of 1/12 inch", esc + "3\x12" + esc + "C\x18" + esc + "2",
       12},
      {"power-on", "", 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int forms = 4;
    const std::string stream =
        c.setting + NumberedLines(1, forms * c.formLines);
    for (const Paper& paper : {Paper{}, a4}) {
      const PageTexts pages = Pages(stream, paper);
      ASSERT_EQ(pages.pages.size(), static_cast<size_t>(forms));
      for (int form = 0; form < forms; ++form) {
        EXPECT_EQ(pages.spans[static_cast<size_t>(form)].top,
                  form * c.formLines * 36);
      }
      if (!paper.cutSheet) continue;
      const auto where = WhereLinesAre(pages.pages);
      for (int form = 0; form < forms; ++form) {
        ExpectLinesOn(where, form * c.formLines + 1, (form + 1) * c.formLines,
                      static_cast<size_t>(form));
      }
    }
  }
  // A form set part way down a page ends that page there; a reset after
  // it brings back the power-on length from where it stands.
  const std::string midway = NumberedLines(1, 10) + esc + "C\x14" +
                             NumberedLines(11, 50) + esc + "@" +
                             NumberedLines(51, 120);
  const PageTexts pages = Pages(midway, Paper{});
  std::vector<int> tops;
  for (const PageSpan& span : pages.spans) tops.push_back(span.top);
  EXPECT_EQ(tops, (std::vector<int>{0, 360, 360 + 720, 360 + 1440,
                                    360 + 1440 + 2376}));
  // A label on a sheet product is an inch of paper, whatever the forms.
  const PageTexts labels =
      Pages(esc + "C\x48" + NumberedLines(1, 12), LabelPaper());
  ASSERT_EQ(labels.spans.size(), 2u);
  EXPECT_EQ(labels.spans[1].top, 216);
}

TEST(CutSheetsTest, TrailingBlanksDoNotWidenThePaper) {
  const auto widthMm = [](const std::string& line) {
    return ChoosePaper(LookAtStream(line + "\r\n", {})).paper.widthMm;
  };
  const std::string eighty(80, 'x');
  EXPECT_NEAR(widthMm(eighty + std::string(8, ' ')), 215.9, 0.01);
  EXPECT_NEAR(widthMm(std::string(8, ' ')), 215.9, 0.01);
  // An underlined blank prints its line, and a printed character counts.
  EXPECT_NEAR(widthMm(eighty + esc + "-\x01" + std::string(8, ' ')), 228.6,
              0.01);
  EXPECT_NEAR(widthMm(eighty + std::string(7, ' ') + "x"), 228.6, 0.01);
  // Nor do they start a line of their own: a form of 66 lines stays one.
  const std::string report =
      eighty + std::string(8, ' ') + "\r\n" + NumberedLines(2, 66);
  const PaperChoice choice = ChoosePaper(LookAtStream(report, {}));
  PrinterSetup setup;
  setup.rightMargin = choice.rightMargin;
  PageModel model;
  Interpret(report, setup, model);
  EXPECT_EQ(Paginate(model, choice.paper).size(), 1u);
}

TEST(CutSheetsTest, APageIsScaledDownOnlyToFit) {
  struct Case {
    Paper paper;
    int pageWidth;
    double scale;
  };
  const int eightInches = 8 * unitsAcrossPerInch;
  const PageSpan form{0, 11 * unitsDownPerInch};
  // 8 inches and a dot across, 11 inches and a dot down.
  const Case cases[] = {
      {a4, eightInches, (210 - 20) / 25.4 * 72 / 577},
      {{true, 210, 297, 3}, eightInches, 1},
      {{true, 210, 297, 4.2}, eightInches, (210 - 8.4) / 25.4 * 72 / 577},
      {letter, eightInches, (279.4 - 20) / 25.4 * 72 / 793},
      {{true, 215.9, 279.4, 4.2}, eightInches, (279.4 - 8.4) / 25.4 * 72 / 793},
      {{true, 420, 297, 4.2}, 136 * unitsAcrossPerInch / 10, 1},
      {{true, 210, 297, 4.2},
       136 * unitsAcrossPerInch / 10,
       (210 - 8.4) / 25.4 * 72 / (13.6 * 72 + 1)},
  };
  for (const Case& c : cases) {
    Paper paper = c.paper;
    paper.pageWidth = c.pageWidth;
    SCOPED_TRACE(std::to_string(paper.widthMm) + " by " +
                 std::to_string(paper.heightMm) + ", margin " +
                 std::to_string(paper.marginMm));
    EXPECT_NEAR(FitOnSheet(paper, form).scale, c.scale, 1e-9);
    paper.fit = false;
    EXPECT_EQ(FitOnSheet(paper, form).scale, 1);
  }
}

// The ink of the first page, as a box in points from the sheet's corner.
struct InkBox {
  double left = 1e9, top = 1e9, right = -1, bottom = -1;
};

class FirstPageInk : public PageSink {
 public:
  explicit FirstPageInk(const Paper& paper)
      : painter_(paper, false, pinDotMm) {}
  void Page(const PageView& page) override {
    if (page.number != 0) return;
    constexpr double scale = 4;  // pixels a point
    test::ForEachInkPixel(
        painter_, page, scale, static_cast<int>(painter_.widthPt() * scale),
        static_cast<int>(painter_.heightPt() * scale), [&](int x, int y) {
          ink.left = std::min(ink.left, x / scale);
          ink.right = std::max(ink.right, (x + 1) / scale);
          ink.top = std::min(ink.top, y / scale);
          ink.bottom = std::max(ink.bottom, (y + 1) / scale);
        });
  }
  InkBox ink;

 private:
  PagePainter painter_;
};

TEST(CutSheetsTest, EightyColumnsPrintWholeInsideTheMargin) {
  // 66 lines of 80 columns, each ending in a full block, and a form feed.
  std::string report;
  for (int line = 0; line < 66; ++line) {
    report += std::string(79, '\xdb') + "\xdb\r\n";
  }
  report += "\f";
  for (const Paper& paper : {a4, letter, Paper{true, 210, 297, 4.2}}) {
    SCOPED_TRACE(std::to_string(paper.widthMm) + " mm wide");
    const PaperChoice page = PageOnSheet(LookAtStream(report, {}), paper);
    FirstPageInk sink(page.paper);
    PageStream pages(page.paper, sink);
    PrinterSetup setup;
    setup.formLength = PowerOnFormLength(paper);
    Interpret(report, setup, pages);
    pages.End();
    EXPECT_EQ(pages.pages(), 1u);
    const double marginPt = paper.marginMm * 72 / 25.4;
    const double scale = FitOnSheet(page.paper, {0, 11 * 216}).scale;
    const InkBox& ink = sink.ink;
    const double pixel = 0.25;  // an edge pixel may hold a little ink
    EXPECT_GE(ink.left, marginPt - pixel);
    EXPECT_GE(ink.top, marginPt - pixel);
    EXPECT_LE(ink.right, paper.widthMm * 72 / 25.4 - marginPt + pixel);
    EXPECT_LE(ink.bottom, paper.heightMm * 72 / 25.4 - marginPt + pixel);
    // The last column's block ends 8 inches across, less the blank column
    // at the right of its cell, scaled.
    EXPECT_NEAR(ink.right, marginPt + (576 - 0.6) * scale, 1);
  }
}

// The text of a PDF's pages as a reader finds it, a string a page.
std::vector<std::string> PdfText(const std::string& pdf) {
  std::vector<std::string> pages;
  for (int page = 1;; ++page) {
    const std::string command = "pdftotext -layout -f " + std::to_string(page) +
                                " -l " + std::to_string(page) + " '" + pdf +
                                "' - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) break;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      text.append(buffer, got);
    }
    if (pclose(pipe) != 0) break;
    pages.push_back(text);
  }
  return pages;
}

int Occurrences(const std::string& text, const std::string& word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// A label run as Vantrel prints it: the reset, lines of 4/72 inch, and
// one label of 18 lines with a picture of 13 bands and its text.
std::string LabelRun(const std::string& text) {
  std::string run = esc + "@" + esc + "A\x04" + "\r\n\r\n\r\n";
  for (int band = 1; band <= 13; ++band) {
    std::string columns(88, band == 1 ? '\x80' : '\0');
    columns.front() = columns.back() = '\xF0';
    run += esc + "L" + std::string("\x58\x00", 2) + columns;
    if (band == 2) run += "    " + text;
    run += "\r\n";
  }
  return run + "\r\n\r\n";
}

TEST(CutSheetsTest, TheProgramsPdfHoldsEachLineOnceAndEveryJob) {
  VANTREL_NEED_PROGRAM("pdftotext");
  const test::TempDir temp;
  // The stream from a file, or from a FIFO, which is read once.
  const auto render = [&](const std::string& stream, const Paper& paper,
                          bool cutSheet, bool fifo = false) {
    const auto input = temp.path() / (fifo ? "in.fifo" : "in.prn");
    std::thread writer;
    if (fifo) {
      EXPECT_EQ(mkfifo(input.c_str(), 0600), 0);
      writer = std::thread([input, stream] {
        const int fd = open(input.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t at = 0; fd >= 0 && at < stream.size();) {
          const ssize_t wrote =
              write(fd, stream.data() + at, stream.size() - at);
          if (wrote <= 0) break;
          at += static_cast<size_t>(wrote);
        }
        if (fd >= 0) close(fd);
      });
    } else {
      std::ofstream(input, std::ios::binary) << stream;
    }
    RenderRequest request;
    request.input = input;
    request.output = temp.path() / "out.pdf";
    request.paper = paper;
    request.choosePaper = !cutSheet;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
    if (writer.joinable()) writer.join();
    std::filesystem::remove(input);
    return PdfText((temp.path() / "out.pdf").string());
  };
  for (const Paper& paper : {a4, letter, Paper{true, 210, 297, 3}}) {
    const std::vector<std::string> pages =
        render(NumberedLines(1, 140), paper, true);
    ASSERT_EQ(pages.size(), 3u);
    for (int n = 1; n <= 140; ++n) {
      const size_t page = static_cast<size_t>((n - 1) / 66);
      EXPECT_EQ(Occurrences(pages[page], LineText(n)), 1) << LineText(n);
    }
  }
  // 12-inch forms on stock: pages of 12 inches, each with its 72 lines.
  const std::vector<std::string> forms =
      render(esc + "C\x48" + NumberedLines(1, 288), Paper{}, false);
  ASSERT_EQ(forms.size(), 4u);
  for (int n = 1; n <= 288; ++n) {
    EXPECT_EQ(
        Occurrences(forms[static_cast<size_t>((n - 1) / 72)], LineText(n)), 1)
        << LineText(n);
  }
  // A program that resets at each of its pages: all are drawn, as a print
  // queue prints them, from a file and from a pipe; of label runs appended
  // one after another, the last.
  std::string resets;
  for (int page = 1; page <= 3; ++page) {
    resets += esc + "@" + LineText(page) + "\r\n\f";
  }
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "from a FIFO" : "from a file");
    const std::vector<std::string> jobs = render(resets, Paper{}, false, fifo);
    ASSERT_EQ(jobs.size(), 3u);
    for (size_t page = 0; page < 3; ++page) {
      EXPECT_EQ(Occurrences(jobs[page], LineText(static_cast<int>(page) + 1)),
                1);
    }
    const std::vector<std::string> labels =
        render(LabelRun("FIRST") + LabelRun("SECOND"), Paper{}, false, fifo);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Occurrences(labels[0], "FIRST"), 0);
    EXPECT_EQ(Occurrences(labels[0], "SECOND"), 1);
  }
}

}  // namespace
}  // namespace vantrel::render

namespace vantrel::render {
namespace {

// At its own size a page is cut at the printable area, and that is said.
TEST(CutSheetsTest, WithoutFittingWhatIsCutIsSaid) {
  const test::TempDir temp;
  std::string report;
  for (int line = 0; line < 66; ++line) report += std::string(80, 'x') + "\r\n";
  std::ofstream(temp.path() / "in.prn", std::ios::binary) << report;
  const auto said = [&](Paper paper) {
    RenderRequest request;
    request.input = temp.path() / "in.prn";
    request.output = temp.path() / "out.pdf";
    request.paper = paper;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
    return err.str();
  };
  Paper a4Own{true, 210, 297, 4.2};
  Paper letterOwn{true, 215.9, 279.4, 4.2};
  a4Own.fit = letterOwn.fit = false;
  EXPECT_NE(said(a4Own).find("the print reaches 8.00 inches across, 0.06 "
                             "inches beyond the 7.94 inches"),
            std::string::npos);
  EXPECT_EQ(said(a4Own).find("down a page"), std::string::npos);
  EXPECT_NE(said(letterOwn).find("the print reaches 10.96 inches down a "
                                 "page, 0.29 inches below the 10.67 inches"),
            std::string::npos);
  // Fitted, nothing is cut.
  a4Own.fit = letterOwn.fit = true;
  EXPECT_EQ(said(a4Own).find("the print reaches"), std::string::npos);
  EXPECT_EQ(said(letterOwn).find("the print reaches"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::render
