// How bit-image dots are drawn: each where the page model puts it and of
// its size, whatever the density and however they overlap, as a circle of
// its own at that place would be; and in a PDF a picture printed again is
// whole wherever it is placed.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "needed_program.h"
#include "read_file.h"
#include "render/cairo_pages.h"
#include "render/escp.h"
#include "render/page_stream.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

namespace fs = std::filesystem;

constexpr double dpi = 300;
constexpr double scale = dpi / 72;

// A band of each bit-image density: a dense curve, a checkered fill and
// single dots, so that neighbours overlap at the fine densities.
std::string DensityBands() {
  std::string stream = "\x1b@";
  const std::string heads[] = {"\x1bK", "\x1bL", "\x1bY", "\x1bZ",
                               std::string("\x1b*\x06", 3)};
  int band = 0;
  for (const std::string& head : heads) {
    std::string columns;
    for (int x = 0; x < 120; ++x) {
      const int curve = static_cast<int>(3.5 + 3.5 * std::sin(x / 6.0 + band));
      int mask = 0x80 >> curve;
      if ((x + band) % 3 == 0) mask |= 0x05;
      if (x % 17 == 0) mask = 0xFF;
      columns += static_cast<char>(mask);
    }
    stream += head + static_cast<char>(columns.size()) + '\0' + columns +
              "\r\x1bJ\x18";
    ++band;
  }
  return stream + "\x0c";
}

// The first page, as an A8 image: opaque paper, clear ink.
class FirstPage : public PageSink {
 public:
  explicit FirstPage(const Paper& paper) : painter_(paper, false, pinDotMm) {}
  ~FirstPage() override {
    if (image != nullptr) cairo_surface_destroy(image);
  }
  void Page(const PageView& page) override {
    if (page.number != 0) return;
    image = Surface(painter_);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    painter_.Draw(cr, page, true);
    cairo_destroy(cr);
  }
  static cairo_surface_t* Surface(const PagePainter& painter) {
    return cairo_image_surface_create(
        CAIRO_FORMAT_A8,
        static_cast<int>(std::lround(painter.widthPt() * scale)),
        static_cast<int>(std::lround(painter.heightPt() * scale)));
  }
  cairo_surface_t* image = nullptr;

 private:
  PagePainter painter_;
};

// Each dot of the model a circle of its own, a point across, its centre
// half a dot inside the paper's corner.
cairo_surface_t* DotByDot(const PageModel& model, const PagePainter& painter) {
  cairo_surface_t* image = FirstPage::Surface(painter);
  cairo_t* cr = cairo_create(image);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  for (const Dot& dot : Dots(model)) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.5 + dot.x / (unitsAcrossPerInch / 72.0),
              0.5 + dot.y / (unitsDownPerInch / 72.0), 0.5, 0, 2 * M_PI);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

TEST(DotDrawingTest, EveryDensityDrawsEachDotWhereAndAsLargeAsItsOwnCircle) {
  const std::string stream = DensityBands();
  const Paper paper;
  PageModel model;
  Interpret(stream, PrinterSetup{}, model);
  ASSERT_GT(Dots(model).size(), 1000u);
  FirstPage page(paper);
  PageStream pages(paper, page);
  Interpret(stream, PrinterSetup{}, pages);
  pages.End();
  ASSERT_NE(page.image, nullptr);
  cairo_surface_t* expected =
      DotByDot(model, PagePainter(paper, false, pinDotMm));
  cairo_surface_flush(page.image);
  cairo_surface_flush(expected);
  const int width = cairo_image_surface_get_width(expected);
  const int height = cairo_image_surface_get_height(expected);
  const int stride = cairo_image_surface_get_stride(expected);
  ASSERT_EQ(cairo_image_surface_get_stride(page.image), stride);
  const unsigned char* drawn = cairo_image_surface_get_data(page.image);
  const unsigned char* circles = cairo_image_surface_get_data(expected);
  // Within the antialiasing of an edge: where the circles cover a pixel
  // wholly or not at all, a sixteenth of full ink at most (a picture
  // placed from its surface is resampled at a fraction of a pixel); on
  // their edges (where dots of two bands drawn apart meet, say) a quarter.
  int worstWhole = 0, worstEdge = 0;
  long inkDrawn = 0, inkCircles = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = drawn[y * stride + x], b = circles[y * stride + x];
      int& worst = (b == 0 || b == 255) ? worstWhole : worstEdge;
      worst = std::max(worst, std::abs(a - b));
      inkDrawn += 255 - a;
      inkCircles += 255 - b;
    }
  }
  cairo_surface_destroy(expected);
  EXPECT_LE(worstWhole, 16);
  EXPECT_LE(worstEdge, 64);
  EXPECT_NEAR(static_cast<double>(inkDrawn), static_cast<double>(inkCircles),
              inkCircles * 0.005);
}

class KeptMessages : public RenderMessages {
 public:
  void Say(Severity, const std::string& about,
           const std::string& text) override {
    said += about + ": " + text + "\n";
  }
  std::string said;
};

// A label an inch high: a picture of 6 bands of 88 columns, a different
// one for each seed, and a line of text beside it.
std::string Label(int seed, const std::string& text) {
  std::string label;
  for (int band = 0; band < 6; ++band) {
    std::string columns(88, '\0');
    for (int x = 0; x < 88; ++x) {
      columns[static_cast<size_t>(x)] = static_cast<char>(
          (x * 37 + band * 11 + seed * 5) % 7 == 0 ? 0xFF : 0x81);
    }
    label += "\x1bL" + std::string("\x58\x00", 2) + columns;
    if (band == 2) label += "    " + text;
    label += "\r\x1bJ\x18";
  }
  return label + "\x1bJ\x48";
}

// A page of a PDF as poppler draws it in gray, a byte a pixel (255 white).
struct GrayPage {
  int width = 0;
  int height = 0;
  std::string pixels;
  int Ink(int x, int y) const {
    return 255 - static_cast<unsigned char>(
                     pixels[static_cast<size_t>(y) * width + x]);
  }
};

// The same page drawn by poppler's cairo back end, which places glyphs as
// most viewers do, each at a whole pixel.
GrayPage PopplerCairoPage(const fs::path& pdf, const fs::path& dir, int page,
                          int dpi, int width, int height) {
  const fs::path png = dir / "page";
  const std::string command =
      "pdftocairo -png -gray -singlefile -r " + std::to_string(dpi) + " -f " +
      std::to_string(page) + " -l " + std::to_string(page) + " -x 0 -y 0 -W " +
      std::to_string(width) + " -H " + std::to_string(height) + " '" +
      pdf.string() + "' '" + png.string() + "'";
  GrayPage gray;
  if (std::system(command.c_str()) != 0) return gray;
  const fs::path made = dir / "page.png";
  cairo_surface_t* image = cairo_image_surface_create_from_png(made.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    gray.width = cairo_image_surface_get_width(image);
    gray.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const bool byteEach =
        cairo_image_surface_get_format(image) == CAIRO_FORMAT_A8;
    for (int y = 0; y < gray.height; ++y) {
      for (int x = 0; x < gray.width; ++x) {
        const unsigned char* pixel = data + y * stride + (byteEach ? x : 4 * x);
        gray.pixels += static_cast<char>(*pixel);
      }
    }
  }
  cairo_surface_destroy(image);
  fs::remove(made);
  return gray;
}

GrayPage PopplerPage(const fs::path& pdf, const fs::path& dir, int page,
                     int dpi, int width, int height) {
  const fs::path pgm = dir / "page";
  const std::string command =
      "pdftoppm -r " + std::to_string(dpi) + " -gray -f " +
      std::to_string(page) + " -l " + std::to_string(page) + " -x 0 -y 0 -W " +
      std::to_string(width) + " -H " + std::to_string(height) + " '" +
      pdf.string() + "' '" + pgm.string() + "'";
  GrayPage gray;
  if (std::system(command.c_str()) != 0) return gray;
  std::string bytes;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".pgm") {
      bytes = test::ReadFile(entry.path());
      fs::remove(entry.path());
    }
  }
  // P5, width height, 255, then a byte a pixel.
  size_t at = 0;
  std::vector<int> header;
  while (header.size() < 3 && at < bytes.size()) {
    while (at < bytes.size() &&
           !std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      if (bytes[at] == 'P')
        at += 2;
      else
        ++at;
    }
    int value = 0;
    while (at < bytes.size() &&
           std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      value = value * 10 + (bytes[at++] - '0');
    }
    header.push_back(value);
  }
  if (header.size() < 3) return gray;
  gray.width = header[0];
  gray.height = header[1];
  gray.pixels = bytes.substr(at + 1);
  if (gray.pixels.size() < static_cast<size_t>(gray.width) * gray.height)
    return GrayPage{};
  return gray;
}

// The ink of each inch-high strip of a PDF's first page at 300 dpi, from
// poppler (at lower resolutions it draws a dot of a large glyph fainter).
std::vector<long> StripInk(const fs::path& pdf, const fs::path& dir,
                           int strips) {
  const GrayPage page = PopplerPage(pdf, dir, 1, 300, 1200, strips * 300);
  if (page.width == 0) return {};
  std::vector<long> ink(static_cast<size_t>(strips), 0);
  for (int y = 0; y < std::min(page.height, strips * 300); ++y) {
    for (int x = 0; x < page.width; ++x) {
      ink[static_cast<size_t>(y / 300)] += page.Ink(x, y);
    }
  }
  return ink;
}

// The stream rendered to dir/labels.pdf, with dir/pages made for its
// images; empty when the renderer fails.
fs::path RenderedPdf(const fs::path& dir, const std::string& stream) {
  const fs::path input = dir / "labels.prn";
  std::ofstream(input, std::ios::binary) << stream;
  RenderRequest request;
  request.input = input;
  request.output = dir / "labels.pdf";
  std::ostringstream out;
  KeptMessages messages;
  RenderPlace place{messages, out};
  const int exitCode = RenderPrinterFile(request, place).exitCode;
  EXPECT_EQ(exitCode, 0) << messages.said;
  if (exitCode != 0) return {};
  fs::create_directory(dir / "pages");
  return request.output;
}

TEST(DotDrawingTest, APicturePrintedAgainIsWholeWhereverItIsPlaced) {
  VANTREL_NEED_PROGRAM("pdftoppm");
  const test::TempDir temp;
  // The first picture three times (drawn, then kept and placed), the
  // second once: every copy of the first as inked as the first.
  const std::string stream = "\x1b@" + Label(1, "ONE") + Label(1, "TWO") +
                             Label(2, "THREE") + Label(1, "FOUR") + "\x0c";
  const fs::path pdf = RenderedPdf(temp.path(), stream);
  ASSERT_FALSE(pdf.empty());
  const std::vector<long> ink = StripInk(pdf, temp.path() / "pages", 4);
  ASSERT_EQ(ink.size(), 4u);
  ASSERT_GT(ink[0], 0);
  EXPECT_NEAR(ink[1], ink[0], ink[0] * 0.02);
  EXPECT_NEAR(ink[3], ink[0], ink[0] * 0.02);
  EXPECT_GT(ink[2], ink[0] / 2);
}

// A label of solid picture, 88 columns by 6 bands, one column left
// blank to tell it from the others.
std::string SolidLabel(int seed) {
  std::string label;
  for (int band = 0; band < 6; ++band) {
    std::string columns(88, '\xff');
    columns[static_cast<size_t>(seed % 88)] = '\0';
    label += "\x1bL" + std::string("\x58\x00", 2) + columns + "\r\x1bJ\x18";
  }
  return label + "\x1bJ\x48";
}

TEST(DotDrawingTest, PicturesPastThoseKeptAreAsWholeAtLowResolution) {
  VANTREL_NEED_PROGRAM("pdftocairo");
  const test::TempDir temp;
  // Each picture printed once, more of them than a PDF keeps: the last
  // pages' are drawn where they are printed, band by band.
  constexpr int labels = 77;
  std::string stream = "\x1b@";
  for (int seed = 0; seed < labels; ++seed) stream += SolidLabel(seed);
  const fs::path pdf = RenderedPdf(temp.path(), stream + "\x0c");
  ASSERT_FALSE(pdf.empty());
  // At 150 dpi, the palest pixel row across each picture's solid middle.
  constexpr int dpi = 150;
  std::vector<int> palest;
  for (const int number : {1, labels / 11}) {
    const GrayPage page = PopplerCairoPage(pdf, temp.path() / "pages", number,
                                           dpi, dpi * 2, dpi * 11);
    ASSERT_GT(page.width, 0);
    for (int top = 0; top < page.height; top += dpi) {
      int least = 255 * dpi;
      for (int y = top + dpi / 20; y < top + dpi * 62 / 100; ++y) {
        int ink = 0;
        for (int x = dpi / 5; x < dpi * 6 / 10; ++x) ink += page.Ink(x, y);
        least = std::min(least, ink);
      }
      palest.push_back(least);
    }
  }
  // Kept or not, no row of a picture is paler than the first's palest.
  for (size_t i = 1; i < palest.size(); ++i) {
    EXPECT_GT(palest[i], palest[0] * 95 / 100) << "label " << i;
  }
}

}  // namespace
}  // namespace vantrel::render
