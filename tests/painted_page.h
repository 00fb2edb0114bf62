// A page painted into an image in memory, for tests that look at where
// its ink falls: each pixel darker than half is handed to a visitor.
#pragma once

#include <cairo.h>

#include "render/cairo_pages.h"

namespace vantrel::test {

// Paints page at scale pixels a point into width x height pixels and calls
// dark(x, y) for every pixel of ink.
template <typename Dark>
void ForEachInkPixel(render::PagePainter& painter, const render::PageView& page,
                     double scale, int width, int height, Dark dark) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  painter.Draw(cr, page);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (data[y * stride + x * 4] < 128) dark(x, y);
    }
  }
  cairo_surface_destroy(surface);
}

}  // namespace vantrel::test
