// Pages of the page model drawn with cairo, for the PDF and PNG writers.
// Each dot is a round dot of the pin's size (1/72 inch); a picture or a
// character in one style is drawn once and then placed wherever it is
// printed, so a PDF keeps each of them once. Characters carry their text,
// so the page's text can be found and copied.
#pragma once

#include <cairo.h>

#include <map>
#include <vector>

#include "render/page_model.h"

namespace vantrel::render {

class CairoPages {
 public:
  CairoPages(const PageModel& model, const Paper& paper);
  ~CairoPages();
  CairoPages(const CairoPages&) = delete;
  CairoPages& operator=(const CairoPages&) = delete;

  const std::vector<PageSpan>& pages() const { return pages_; }
  double widthPt() const { return widthPt_; }
  double heightPt() const { return heightPt_; }
  // Draws page `index` on white paper, in points from its top left corner.
  // On an alpha-only surface the paper is opaque and the dots clear, which
  // a PNG shows as black on white in an eighth of the space.
  void Draw(cairo_t* cr, size_t index, bool alphaOnly = false);

 private:
  cairo_surface_t* PictureSurface(const Picture& picture);
  cairo_font_face_t* Face(const TextStyle& style);
  void DrawText(cairo_t* cr, const TextRun& run, double x, double y);

  const PageModel& model_;
  std::vector<PageSpan> pages_;
  std::vector<Picture> pictures_;
  struct Marks {
    std::vector<size_t> pictures;  // indexes into pictures_
    std::vector<size_t> texts;     // and into the model's texts
  };
  std::vector<Marks> onPage_;
  double widthPt_ = 0;
  double heightPt_ = 0;
  double marginPt_ = 0;
  std::map<std::vector<uint32_t>, cairo_surface_t*> pictureSurfaces_;
  std::map<TextStyle, cairo_font_face_t*> faces_;
};

}  // namespace vantrel::render
