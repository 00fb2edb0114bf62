// Codes on labels, printed by the built vantrel and drawn by the built
// vantrel-render as PNG and, through pdftoppm, from the PDF, both at 300
// dpi; a reader reads them back: zbarimg for QR codes and Code 128, and
// for Data Matrix, which zbarimg does not read, the modules are sampled
// off the image and compared with the symbol libzint made. The postal
// 4-state codes are read as bar states off the image and measured against
// their authorities' tolerances.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codes/symbols.h"
#include "codes/text_column.h"
#include "needed_program.h"
#include "platform/dot_size.h"
#include "read_file.h"
#include "scoped_env.h"
#include "temp_dir.h"

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::test;

class CodesOnPaper : public ::testing::Test {
 protected:
  // Runs words[0] (a path, or a name found on PATH) with standard output
  // to out; its exit status.
  int Run(std::vector<std::string> words, const fs::path& out = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     (top_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A mailing of count members, each with its code, into top_/labels.prn.
  void PrintLabels(int count, const std::string& code) {
    std::ofstream list(top_ / "list.csv");
    list << "id,name\n";
    for (int i = 1; i <= count; ++i) list << i << ",MEMBER " << i << "\n";
    list.close();
    ASSERT_EQ(Run({VANTREL_BINARY, "--addresses", (top_ / "list.csv").string(),
                   "--set", std::string(VANTREL_PICTURES) + "/HOME.DAT",
                   "--line", "{name}", "--code", code, "--printer",
                   (top_ / "labels.prn").string()}),
              0)
        << ReadFile(top_ / "err");
  }

  // A mailing of the members of list (CSV), one label each, lines of
  // text a label.
  void PrintList(const std::string& list, const std::string& code,
                 int lines = 3) {
    std::ofstream(top_ / "list.csv") << list;
    std::vector<std::string> words = {
        VANTREL_BINARY,
        "--addresses",
        (top_ / "list.csv").string(),
        "--set",
        std::string(VANTREL_PICTURES) + "/HOME.DAT",
        "--line",
        "{name}"};
    for (int line = 2; line <= lines; ++line) {
      words.insert(words.end(), {"--line", "LINE " + std::to_string(line)});
    }
    words.insert(words.end(),
                 {"--code", code, "--printer", (top_ / "labels.prn").string()});
    ASSERT_EQ(Run(words), 0) << ReadFile(top_ / "err");
  }

  // Renders the labels; the PNG files made, in page order.
  std::vector<fs::path> Render(const std::vector<std::string>& more) {
    std::vector<std::string> words = {
        std::string(VANTREL_COMMANDS) + "/vantrel-render", "-o",
        (top_ / "page.png").string()};
    words.insert(words.end(), more.begin(), more.end());
    words.push_back((top_ / "labels.prn").string());
    EXPECT_EQ(Run(words), 0) << ReadFile(top_ / "err");
    return Pages("page");
  }

  // The PDF, drawn by pdftoppm.
  std::vector<fs::path> RenderPdf(int dpi) {
    EXPECT_EQ(
        Run({std::string(VANTREL_COMMANDS) + "/vantrel-render", "-o",
             (top_ / "page.pdf").string(), (top_ / "labels.prn").string()}),
        0)
        << ReadFile(top_ / "err");
    EXPECT_EQ(Run({"pdftoppm", "-r", std::to_string(dpi), "-png",
                   (top_ / "page.pdf").string(), (top_ / "pdf").string()}),
              0);
    return Pages("pdf");
  }

  std::vector<fs::path> Pages(const std::string& stem) const {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(top_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(stem) && name.ends_with(".png"))
        pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  // Each label of the stock's pages (an inch high, from the top) as an
  // image of its own, its left 1.7 inches: what a scanner held over one
  // label sees. Read whole, a page of eleven codes in a column loses some
  // to the reader's search for finder patterns across the page.
  std::vector<fs::path> Labels(const std::vector<fs::path>& pages, int dpi) {
    std::vector<fs::path> labels;
    for (const fs::path& page : pages) {
      cairo_surface_t* image =
          cairo_image_surface_create_from_png(page.c_str());
      const int height = cairo_image_surface_get_height(image);
      for (int top = 0; top + dpi <= height; top += dpi) {
        const int width = dpi * 17 / 10;
        cairo_surface_t* label =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, dpi);
        cairo_t* cr = cairo_create(label);
        cairo_set_source_surface(cr, image, 0, -top);
        cairo_paint(cr);
        cairo_destroy(cr);
        const fs::path name =
            top_ / ("label-" + std::to_string(labels.size()) + ".png");
        cairo_surface_write_to_png(label, name.c_str());
        cairo_surface_destroy(label);
        labels.push_back(name);
      }
      cairo_surface_destroy(image);
      fs::remove(page);
    }
    return labels;
  }

  // What zbarimg reads off the pages, one text a symbol.
  std::multiset<std::string> Scanned(const std::vector<fs::path>& pages) {
    std::multiset<std::string> read;
    for (const fs::path& page : pages) {
      Run({"zbarimg", "--quiet", "--raw", "--nodbus", page.string()},
          top_ / "scanned");
      std::istringstream lines(ReadFile(top_ / "scanned"));
      for (std::string line; std::getline(lines, line);) read.insert(line);
    }
    return read;
  }

  // before + N + after for each member N, as the codes hold them.
  static std::multiset<std::string> Numbered(int count,
                                             const std::string& before,
                                             const std::string& after = "") {
    std::multiset<std::string> texts;
    for (int i = 1; i <= count; ++i)
      texts.insert(before + std::to_string(i) + after);
    return texts;
  }

  void RemoveLabels() {
    for (const auto& entry : fs::directory_iterator(top_)) {
      if (entry.path().filename().string().starts_with("label-"))
        fs::remove(entry.path());
    }
  }

  TempDir temp_;
  const fs::path& top_ = temp_.path();
  ScopedEnv config_{"XDG_CONFIG_HOME", (top_ / "config").string()};
};

TEST_F(CodesOnPaper, EveryQrCodeReadsBackAsItsData) {
  VANTREL_NEED_PROGRAM("zbarimg");
  VANTREL_NEED_PROGRAM("pdftoppm");
  constexpr int count = 12;
  // Version 2 in modules of 3 x 2 dots; version 3 in modules of 2 x 1.
  for (const std::string after : {"", "/card/renewal"}) {
    SCOPED_TRACE(after);
    PrintLabels(count, "qr:https://club.example/m/{id}" + after);
    const auto urls = Numbered(count, "https://club.example/m/", after);
    for (const int dpi : {300, 150}) {
      SCOPED_TRACE(dpi);
      EXPECT_EQ(Scanned(Labels(Render({"--dpi", std::to_string(dpi)}), dpi)),
                urls);
      RemoveLabels();
      EXPECT_EQ(Scanned(Labels(RenderPdf(dpi), dpi)), urls);
      RemoveLabels();
    }
    // A worn ribbon's dot and a fresh one's. Modules of one dot row, 2.1
    // pixels, are left at the default: a fresh ribbon's spread closes
    // their light rows too far for 150 dpi.
    const std::vector<std::string> dotSizes =
        after.empty() ? std::vector<std::string>{"0.40", "0.45"}
                      : std::vector<std::string>{};
    for (const std::string& dotMm : dotSizes) {
      SCOPED_TRACE(dotMm);
      EXPECT_EQ(
          Scanned(Labels(Render({"--dpi", "150", "--dot-size", dotMm}), 150)),
          urls);
      RemoveLabels();
    }
    // On a sheet the labels keep their shape, scaled as a whole.
    const std::vector<fs::path> sheet = Render({"--sheet", "Avery L7163"});
    EXPECT_EQ(Scanned(sheet), urls);
    for (const fs::path& page : sheet) fs::remove(page);
    fs::remove(top_ / "labels.prn");
  }
}

TEST_F(CodesOnPaper, TheLargestQrCodeOnALabelReadsBack) {
  VANTREL_NEED_PROGRAM("zbarimg");
  // 100 bytes: version 5 at the lowest error correction, the largest that
  // fits, 37 modules.
  const std::string data = "https://club.example/members/renewal/" +
                           std::string(63 - 1, 'x') + "{id}";
  PrintLabels(1, "qr:" + data);
  std::string expected = data.substr(0, data.size() - 4) + "1";
  EXPECT_EQ(Scanned(Render({})), std::multiset<std::string>{expected});
}

// The darkness of the image at (x, y) from 0 (white) to 255.
int DarkAt(cairo_surface_t* image, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(image) +
                             y * cairo_image_surface_get_stride(image);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  const int green = static_cast<int>((pixel >> 8) & 0xFF);
  return 255 - green;
}

TEST_F(CodesOnPaper, DataMatrixModulesAreDrawnWhereTheSymbolHasThem) {
  PrintLabels(1, "datamatrix:MEMBER-{id}-2027");
  const std::vector<fs::path> pages = Render({});
  ASSERT_EQ(pages.size(), 1u);
  cairo_surface_t* image =
      cairo_image_surface_create_from_png(pages[0].c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // The symbol is what is dark in the label's first inch left of the
  // text: its box, less the half dot drawn round each dot's centre.
  const int labelBottom = std::min(height, 300);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < labelBottom; ++y) {
    for (int x = 0; x < width / 4; ++x) {
      if (DarkAt(image, x, y) < 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const Encoded encoded = EncodeSymbol(CodeType::DataMatrix, "MEMBER-1-2027");
  ASSERT_TRUE(encoded.symbol);
  const ModuleMatrix& m = encoded.symbol->modules;
  ASSERT_LT(left, right);
  // 16 x 16 modules take three dot columns at 120 an inch and two dot
  // rows at 72 a module; at 300 dots an inch, a dot of the default size.
  // The right edge's dark modules end their runs a column short.
  ASSERT_EQ(m.columns, 16);
  const double rowPx = 300.0 / 72;
  const double columnPx = 300.0 / 120;
  const double dotPx = 300 * defaultDotMm / 25.4;
  EXPECT_NEAR(right - left + 1, (3 * m.columns - 2) * columnPx + dotPx, 2);
  EXPECT_NEAR(bottom - top + 1, (2 * m.rows - 1) * rowPx + dotPx, 2);
  int wrong = 0;
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) {
      // The middle of the module's first two columns and of its rows.
      const int x =
          static_cast<int>(left + dotPx / 2 + (3 * c + 0.5) * columnPx);
      const int y = static_cast<int>(top + dotPx / 2 + (2 * r + 0.5) * rowPx);
      if ((DarkAt(image, x, y) >= 128) != m.Dark(r, c)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  cairo_surface_destroy(image);
}

TEST_F(CodesOnPaper, Code128ReadsBackFromThePngAndThePdf) {
  VANTREL_NEED_PROGRAM("zbarimg");
  VANTREL_NEED_PROGRAM("pdftoppm");
  constexpr int count = 6;
  PrintLabels(count, "code128:M{id}-2027");
  const auto expected = Numbered(count, "M", "-2027");
  const std::vector<fs::path> pages = Render({});
  // The code beside each picture is no label of its own.
  const std::string said = ReadFile(top_ / "err");
  EXPECT_NE(said.find(" 6 labels,"), std::string::npos) << said;
  EXPECT_EQ(Scanned(pages), expected);
  EXPECT_EQ(Scanned(RenderPdf(300)), expected);
}

TEST_F(CodesOnPaper, CodesBeyondThePicturesAPdfKeepsStillReadBack) {
  VANTREL_NEED_PROGRAM("zbarimg");
  VANTREL_NEED_PROGRAM("pdftoppm");
  // More labels than the pictures a PDF keeps drawn once: the later codes
  // are drawn a column at a time.
  constexpr int count = 300;
  PrintLabels(count, "code128:M{id}");
  const auto expected = Numbered(count, "M");
  EXPECT_EQ(Scanned(RenderPdf(300)), expected);
}

// A 4-state symbol's bars as drawn, left to right, with what they measure.
struct DrawnBars {
  std::vector<BarState> states;
  BarSizes sizes{};
};

// The bars in the text column of the label whose inch starts at row
// labelTop, at 300 dots an inch, in the rows dot rows above the text: each
// bar the columns with ink, its state by whether it reaches above and
// below the rows every bar has (the tracker).
DrawnBars ReadBars(cairo_surface_t* image, int labelTop, int rows) {
  constexpr double dpi = 300;
  const int width = cairo_image_surface_get_width(image);
  // Right of the picture (88/120 inch), above the first line of text.
  const int left = static_cast<int>(dpi * 100 / 120);
  const int bottom = labelTop + static_cast<int>(dpi * rows / 72) + 1;
  struct Bar {
    int left, right, top, bottom;
  };
  std::vector<Bar> bars;
  bool inBar = false;
  for (int x = left; x < width; ++x) {
    int top = -1, low = -1;
    for (int y = labelTop; y < bottom; ++y) {
      if (DarkAt(image, x, y) < 128) continue;
      if (top < 0) top = y;
      low = y;
    }
    if (top < 0) {
      inBar = false;
      continue;
    }
    if (!inBar) bars.push_back({x, x, top, low});
    inBar = true;
    Bar& bar = bars.back();
    bar.right = x;
    bar.top = std::min(bar.top, top);
    bar.bottom = std::max(bar.bottom, low);
  }
  DrawnBars drawn;
  if (bars.size() < 2) return drawn;
  int trackerTop = bars[0].top, trackerBottom = bars[0].bottom;
  int fullTop = bars[0].top, fullBottom = bars[0].bottom;
  for (const Bar& bar : bars) {
    trackerTop = std::max(trackerTop, bar.top);
    trackerBottom = std::min(trackerBottom, bar.bottom);
    fullTop = std::min(fullTop, bar.top);
    fullBottom = std::max(fullBottom, bar.bottom);
  }
  double widths = 0;
  for (const Bar& bar : bars) {
    const bool up = bar.top < trackerTop - 2;
    const bool down = bar.bottom > trackerBottom + 2;
    drawn.states.push_back(up && down ? BarState::Full
                           : up       ? BarState::Ascender
                           : down     ? BarState::Descender
                                      : BarState::Tracker);
    widths += bar.right - bar.left + 1;
  }
  const double n = static_cast<double>(bars.size());
  drawn.sizes.full = (fullBottom - fullTop + 1) / dpi;
  drawn.sizes.tracker = (trackerBottom - trackerTop + 1) / dpi;
  drawn.sizes.width = widths / n / dpi;
  // Between the first and last bars' middles: their edges fall on whole
  // pixels, a middle halfway between them as the bar's ink does.
  const auto middle = [](const Bar& bar) {
    return (bar.left + bar.right) / 2.0;
  };
  drawn.sizes.barsPerInch =
      dpi * (n - 1) / (middle(bars.back()) - middle(bars.front()));
  return drawn;
}

TEST_F(CodesOnPaper, PostalBarsAreDrawnAsTheSymbolHasThemWithinTolerances) {
  struct Case {
    CodeType type;
    const char* data;
    int lines;
    int firstSlot;  // the band the first line stands beside
  };
  const Case cases[] = {
      {CodeType::Imb, "01234567094987654321-01234567891", 3, 2},
      {CodeType::Imb, "01234567094987654321", 5, 1},
      {CodeType::Rm4scc, "LU178XE1A", 3, 2},
      {CodeType::Kix, "2500GG30250", 4, 2},
      {CodeType::Mailmark, "1120100123456LU178XE1A", 3, 2},
      {CodeType::AusPost, "12345678", 1, 7},
  };
  // The renderer's own dot, and a worn and a fresh ribbon's.
  const std::vector<std::vector<std::string>> dots = {
      {}, {"--dot-size", "0.40"}, {"--dot-size", "0.45"}};
  for (const Case& c : cases) {
    const std::string name(KindOf(c.type).name);
    SCOPED_TRACE(name + " with " + std::to_string(c.lines) + " lines");
    PrintList("name\nANNE\nBOB\n", name + ":" + c.data, c.lines);
    for (const std::vector<std::string>& dot : dots) {
      SCOPED_TRACE(dot.empty() ? "the default dot"
                               : "dots of " + dot[1] + " mm");
      for (const fs::path& page : Pages("page")) fs::remove(page);
      const std::vector<fs::path> pages = Render(dot);
      ASSERT_EQ(pages.size(), 1u);
      cairo_surface_t* image =
          cairo_image_surface_create_from_png(pages[0].c_str());
      ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
      cairo_surface_flush(image);
      const Encoded encoded = EncodeSymbol(c.type, c.data);
      ASSERT_TRUE(encoded.symbol);
      for (const int labelTop : {0, 300}) {
        const DrawnBars drawn =
            ReadBars(image, labelTop, RowsAboveText(c.firstSlot));
        EXPECT_EQ(drawn.states, encoded.symbol->bars)
            << "label at " << labelTop;
        EXPECT_EQ(OutOfTolerance(c.type, drawn.sizes), "")
            << drawn.sizes.full << " " << drawn.sizes.tracker << " "
            << drawn.sizes.width << " " << drawn.sizes.barsPerInch;
      }
      cairo_surface_destroy(image);
    }
  }
}

}  // namespace
}  // namespace vantrel
