// Where the dots stand on the page: the same rule on label stock and on
// cut sheets, so that the first row and column are whole dots at the edge
// of the printable area, with no margin as with one.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "painted_page.h"
#include "render/cairo_pages.h"
#include "render/escp.h"
#include "render/page_stream.h"

namespace vantrel::render {
namespace {

constexpr double scale = 8;  // pixels a point

// The rows and columns of ink of a page's top left dot, in pixels from
// the printable area's corner.
struct Ink {
  int top = -1, bottom = -1, left = -1, right = -1;
};

class InkOfFirstPage : public PageSink {
 public:
  InkOfFirstPage(const Paper& paper, double marginPt)
      : painter_(paper, false, pinDotMm),
        marginPx_(static_cast<int>(marginPt * scale)) {}
  void Page(const PageView& page) override {
    if (page.number != 0) return;
    // The corner's first 32 columns past the margin, and rows down to 64
    // pixels below it.
    test::ForEachInkPixel(painter_, page, scale, marginPx_ + 32, marginPx_ + 64,
                          [&](int px, int y) {
                            const int x = px - marginPx_;
                            if (x < 0) return;
                            if (ink.top < 0) ink.top = y - marginPx_;
                            ink.bottom = y - marginPx_;
                            if (ink.left < 0 || x < ink.left) ink.left = x;
                            if (x > ink.right) ink.right = x;
                          });
  }
  Ink ink;

 private:
  PagePainter painter_;
  int marginPx_;
};

TEST(DotAnchorTest, TheFirstDotIsWholeOnStockAndOnCutSheets) {
  // One column, the top pin only, at the very corner.
  const std::string stream = std::string("\x1bK\x01\x00\x80", 5);
  Paper stock;
  Paper a4{true, 210, 297, 0};
  Paper a4Margin{true, 210, 297, 10};
  for (const auto& [paper, marginPt] :
       {std::pair{stock, 0.0}, std::pair{a4, 0.0},
        std::pair{a4Margin, 10 * 72 / 25.4}}) {
    SCOPED_TRACE(paper.marginMm + paper.cutSheet);
    InkOfFirstPage sink(paper, marginPt);
    PageStream pages(paper, sink);
    Interpret(stream, PrinterSetup{}, pages);
    pages.End();
    // A dot one point across: 8 pixels, from the corner on.
    EXPECT_NEAR(sink.ink.top, 0, 1);
    EXPECT_NEAR(sink.ink.left, 0, 1);
    EXPECT_NEAR(sink.ink.bottom, 7, 1);
    EXPECT_NEAR(sink.ink.right, 7, 1);
  }
}

}  // namespace
}  // namespace vantrel::render
