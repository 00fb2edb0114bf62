// How large a printed dot is drawn, measured on the images made: a lone
// dot of a picture and the dots of a line of text, in a PNG and in a PDF
// seen at 600 dpi. Only the ink changes with the size: where each dot
// stands, and the PDF's text, do not.
#include "platform/dot_size.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "needed_program.h"
#include "read_file.h"
#include "render/render_file.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

namespace fs = std::filesystem;

constexpr int dpi = 600;
constexpr double pxPerMm = dpi / 25.4;

class Quiet : public RenderMessages {
 public:
  void Say(Severity, const std::string&, const std::string&) override {}
};

// The ink of the first page's image (darkness summed, a pixel at most 1)
// within a box, and its centre.
struct Ink {
  double px = 0;
  double x = 0, y = 0;
};
Ink InkOf(const fs::path& png, int left, int top, int width, int height) {
  cairo_surface_t* image =
      cairo_image_surface_create_from_png(png.string().c_str());
  EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << png;
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const bool alpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_A8;
  Ink ink;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      // White paper: every channel of a pixel tells its darkness.
      const double dark = alpha ? data[y * stride + x] / 255.0
                                : 1 - data[y * stride + x * 4] / 255.0;
      ink.px += dark;
      ink.x += dark * x;
      ink.y += dark * y;
    }
  }
  cairo_surface_destroy(image);
  if (ink.px > 0) {
    ink.x /= ink.px;
    ink.y /= ink.px;
  }
  return ink;
}

// The stream rendered to dir/name, a PDF or a 600-dpi PNG, with its dots
// dotMm across (or the default), its paper chosen from the stream.
void Render(const std::string& stream, const fs::path& dir,
            const std::string& name, std::optional<double> dotMm) {
  std::ofstream(dir / "in.prn", std::ios::binary) << stream;
  RenderRequest request;
  request.input = dir / "in.prn";
  request.output = dir / name;
  request.choosePaper = true;
  request.dpi = dpi;
  if (dotMm) request.dotMm = *dotMm;
  Quiet quiet;
  std::ostringstream out;
  RenderPlace place{quiet, out};
  ASSERT_EQ(RenderPrinterFile(request, place).exitCode, 0) << name;
}

// A lone dot a few characters in and a line down, well away from any edge.
const std::string loneDot = std::string("\x1b@\r\n    \x1bK\x01\x00\x10", 13);
// Its box: the dot's centre about 240 px across and 133 down.
constexpr int boxLeft = 215, boxTop = 108, boxSide = 50;

double DiameterMm(const Ink& ink) {
  return 2 * std::sqrt(ink.px / M_PI) / pxPerMm;
}

TEST(DotSizeTest, ALoneDotIsAsLargeAsAskedWhereThePinStruck) {
  const test::TempDir dir;
  Render(loneDot, dir.path(), "wire.png", pinDotMm);
  const Ink wire =
      InkOf(dir.path() / "wire.png", boxLeft, boxTop, boxSide, boxSide);
  ASSERT_GT(wire.px, 0);
  // The default: a ribbon in use, 0.42 mm; then the range's ends.
  for (const std::optional<double> mm :
       {std::optional<double>(), std::optional(pinDotMm), std::optional(0.45),
        std::optional(leastDotMm), std::optional(mostDotMm)}) {
    const double expectedMm = mm.value_or(0.42);
    SCOPED_TRACE(expectedMm);
    Render(loneDot, dir.path(), "dot.png", mm);
    const Ink dot =
        InkOf(dir.path() / "dot.png", boxLeft, boxTop, boxSide, boxSide);
    // Within a hundredth of a millimetre (a quarter of a pixel).
    EXPECT_NEAR(DiameterMm(dot), expectedMm, 0.01);
    EXPECT_NEAR(dot.x, wire.x, 0.05);
    EXPECT_NEAR(dot.y, wire.y, 0.05);
  }
}

// A line of text at print size: the ink of the default dot against the
// bare wire's, as much more as the ribbon's spread gives real output
// (0.129 to 0.152 of the line's box where the wire gives 0.107).
TEST(DotSizeTest, ALineOfTextCarriesTheInkOfARibbon) {
  const test::TempDir dir;
  const std::string line =
      "\x1b@The quick brown fox jumps over the lazy dog. 0123456789\r\n";
  const int width = 55 * 60, height = 75;  // 55 pica cells by 9 pin rows
  Render(line, dir.path(), "wire.png", pinDotMm);
  Render(line, dir.path(), "ribbon.png", std::nullopt);
  const double wire = InkOf(dir.path() / "wire.png", 0, 0, width, height).px;
  const double ribbon =
      InkOf(dir.path() / "ribbon.png", 0, 0, width, height).px;
  EXPECT_GT(ribbon / wire, 0.129 / 0.107);
  EXPECT_LT(ribbon / wire, 0.152 / 0.107);
}

// In a PDF the dots of pictures and of characters are glyphs of fonts made
// at the dot's size; seen at 600 dpi they are as large as in a PNG. The
// text's words keep their boxes whatever the size.
TEST(DotSizeTest, APdfDrawsTheSizeAndKeepsItsText) {
  VANTREL_NEED_PROGRAM("pdftoppm");
  VANTREL_NEED_PROGRAM("pdftotext");
  const test::TempDir dir;
  const std::string stream = loneDot + "\r\n\r\nAnna Berg\r\n";
  std::string words;
  for (const double mm : {pinDotMm, 0.45, mostDotMm}) {
    SCOPED_TRACE(mm);
    Render(stream, dir.path(), "dots.pdf", mm);
    const std::string dots = (dir.path() / "dots.pdf").string();
    const std::string page = (dir.path() / "page").string();
    ASSERT_EQ(std::system(("pdftoppm -r 600 -png -singlefile '" + dots + "' '" +
                           page + "'")
                              .c_str()),
              0);
    const Ink dot = InkOf(page + ".png", boxLeft, boxTop, boxSide, boxSide);
    // Poppler's rasteriser takes some 0.015 mm off a stroked dot's edge.
    EXPECT_NEAR(DiameterMm(dot), mm, 0.025);
    const fs::path html = dir.path() / "words.html";
    ASSERT_EQ(
        std::system(
            ("pdftotext -bbox '" + dots + "' '" + html.string() + "'").c_str()),
        0);
    const std::string got = test::ReadFile(html);
    const size_t first = got.find("<word");
    ASSERT_NE(first, std::string::npos);
    const std::string boxes = got.substr(first, got.find("</page>") - first);
    if (words.empty()) words = boxes;
    EXPECT_EQ(boxes, words);
  }
  EXPECT_NE(words.find(">Anna<"), std::string::npos) << words;
}

}  // namespace
}  // namespace vantrel::render
