// Lengths are in points. A dot is drawn in its shape on paper, 1.44 points
// wide and 2.4 tall (1/120 by 1/72 inch, doubled): three by five pixels at
// 150 dpi, so the PNG pages show every dot alike.
#include "pictures/contact_sheet.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "pictures/cairo_handles.h"
#include "pictures/images.h"
#include "pictures/safe_files.h"
#include "platform/picture_format.h"
#include "platform/utf8.h"

namespace vantrel::pictures {

namespace {

constexpr double pageWidth = 595.28;  // A4
constexpr double pageHeight = 841.89;
constexpr double margin = 30;
constexpr double titleHeight = 24;
constexpr double dotWidth = 1.44;
constexpr double dotHeight = 2.4;
constexpr double pictureW = pictureWidth * dotWidth;
constexpr double pictureH = pictureHeight * dotHeight;
constexpr double labelHeight = 12;
constexpr double gap = 8;
constexpr double cellWidth = pictureW + gap;
constexpr double cellHeight = pictureH + labelHeight + gap;
// The last column needs no gap after it, so one gap is added to the usable width before dividing;
// the cast drops the part column that is left. Rows are counted the same way, less the title's
// height.
constexpr int columns =
    static_cast<int>((pageWidth - 2 * margin + gap) / cellWidth);
constexpr int rows = static_cast<int>(
    (pageHeight - 2 * margin - titleHeight + gap) / cellHeight);
constexpr const char* fontFamily = "sans-serif";

// The picture as a one-bit mask: the dots are painted through it.
Surface DotMask(const std::string& bytes) {
  const Picture picture(bytes);
  Surface mask(
      cairo_image_surface_create(CAIRO_FORMAT_A1, pictureWidth, pictureHeight),
      cairo_surface_destroy);
  // cairo asks for a flush before its pixels are touched directly, and for the mark_dirty below
  // once they have been changed.
  cairo_surface_flush(mask.get());
  unsigned char* data = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  for (int y = 0; y < pictureHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    // Clears the whole stride, padding included, because dots are only ever OR-ed in afterwards.
    std::fill(row, row + (stride / 4), 0u);
    for (int x = 0; x < pictureWidth; ++x) {
      if (picture.DotAt(x, y)) {
        // A1 keeps its pixels in 32-bit words in the machine's bit order.
        const uint32_t bit = std::endian::native == std::endian::little
                                 ? 1u << (x % 32)
                                 : 1u << (31 - x % 32);
        // Column 33, for example, lands in word 1: bit 1 on a little-endian machine, bit 30 on a
        // big-endian one.
        row[x / 32] |= bit;
      }
    }
  }
  cairo_surface_mark_dirty(mask.get());
  return mask;
}

// Measures with the font and size now set on cr, so these must be chosen before Fitted is called.
// The advance counts trailing spaces, which the ink width would leave out.
double Advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// text cut at a character boundary so that it fits width: the longest
// prefix that fits, found by halving, so a long name costs a few
// measurements and never one a character.
std::string Fitted(cairo_t* cr, std::string text, double width) {
  if (Advance(cr, text) <= width) return text;
  // An end is noted where the next byte does not continue a character: "a" followed by a two-byte
  // letter gives ends 1 and 3, so a cut can't split the letter.
  std::vector<size_t> ends;  // where each character ends
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || !IsUtf8Continuation(text[i])) {
      ends.push_back(i);
    }
  }
  size_t fits = 0;  // characters known to fit
  size_t tooMany = ends.size();
  // The first fits characters fit and the first tooMany do not; the whole text was found too wide
  // above, so this holds from the start. With five characters of which three fit, the loop
  // measures 2, 3 and 4, then stops at fits = 3.
  while (tooMany - fits > 1) {
    const size_t middle = fits + (tooMany - fits) / 2;
    if (Advance(cr, text.substr(0, ends[middle - 1])) <= width) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  // When not even the first character fits, the result is empty.
  text.resize(fits == 0 ? 0 : ends[fits - 1]);
  return text;
}

// Draws the entries from index first on, as many as one page holds, in points whatever the target;
// page counts from 1 and is used only in the heading. The white paint comes first because a new
// RGB24 image starts out black.
void DrawPage(cairo_t* cr, const std::string& title,
              const std::vector<SheetEntry>& entries, size_t first, int page,
              int pages) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11);
  std::string heading = title;
  if (pages > 1) {
    heading += "  (page " + std::to_string(page) + " of " +
               std::to_string(pages) + ")";
  }
  cairo_move_to(cr, margin, margin + 11);
  cairo_show_text(cr, Fitted(cr, heading, pageWidth - 2 * margin).c_str());

  cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 8);
  // The last page may be part full, and an empty list draws the heading alone.
  const size_t last =
      std::min(entries.size(), first + static_cast<size_t>(columns * rows));
  for (size_t i = first; i < last; ++i) {
    const int cell = static_cast<int>(i - first);
    const double x = margin + (cell % columns) * cellWidth;
    const double y = margin + titleHeight + (cell / columns) * cellHeight;
    // A frame, so that a blank picture still shows where it is.
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 0.5);
    // Half a point outside the picture on each side, so the thin line doesn't cover the outermost
    // dots.
    cairo_rectangle(cr, x - 0.5, y - 0.5, pictureW + 1, pictureH + 1);
    cairo_stroke(cr);

    // The mask lets the current source through, so black has to be set again after the grey of the
    // frame.
    cairo_set_source_rgb(cr, 0, 0, 0);
    const Surface mask = DotMask(entries[i].picture);
    // Within this save and restore one unit is one dot; the label below needs points again.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, dotWidth, dotHeight);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.get());
    // Nearest keeps the dots hard-edged where smoothing would blur them when scaled up.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);

    std::string label = std::to_string(entries[i].number);
    if (!entries[i].name.empty()) label += "  " + entries[i].name;
    cairo_move_to(cr, x, y + pictureH + 9);
    cairo_show_text(cr, Fitted(cr, label, pictureW).c_str());
  }
}

// A cairo context keeps its first error and ignores later drawing, so one check after the drawing
// covers all the calls before it.
void Check(cairo_t* cr, cairo_surface_t* surface) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    throw PicturesError(std::string("the contact sheet could not be drawn: ") +
                        cairo_status_to_string(cairo_status(cr)));
  }
}

}  // namespace

// Comes from the page geometry alone and equals the limit in DrawPage, so the page starts worked
// out in ContactSheet neither skip nor repeat an entry.
int PicturesPerSheetPage() { return columns * rows; }

// Returns whole files in memory: a single string holding all pages for PDF, or one string a page
// for PNG. Throws PicturesError when cairo reports a failure, so no partial list is returned.
std::vector<std::string> ContactSheet(const std::string& title,
                                      const std::vector<SheetEntry>& entries,
                                      SheetFormat format) {
  const size_t perPage = static_cast<size_t>(PicturesPerSheetPage());
  // Rounds up, so one entry more than a full page gives two pages; no entries still give one page
  // with its title.
  const int pages = std::max<int>(
      1, static_cast<int>((entries.size() + perPage - 1) / perPage));
  std::vector<std::string> files;
  if (format == SheetFormat::Pdf) {
    // Declared before the surface so that it is destroyed after it: cairo may still write to this
    // string while the surface is being closed.
    std::string pdf;
    Surface surface(cairo_pdf_surface_create_for_stream(AppendBytes, &pdf,
                                                        pageWidth, pageHeight),
                    cairo_surface_destroy);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    for (int page = 0; page < pages; ++page) {
      DrawPage(cr.get(), title, entries, page * perPage, page + 1, pages);
      cairo_show_page(cr.get());
    }
    Check(cr.get(), surface.get());
    cr.reset();
    // Finishing writes the rest of the PDF through AppendBytes, so the string is complete, and may
    // be moved away, only after this; the status is read again because these last writes can fail
    // too.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      throw PicturesError("the contact sheet could not be written as PDF");
    }
    files.push_back(std::move(pdf));
    return files;
  }
  // Points to pixels: at 150 dpi the A4 page becomes 1240 by 1754 pixels, rounded to the nearest.
  // The same factor set on the context lets DrawPage go on working in points.
  const double scale = sheetPngDpi / 72.0;
  for (int page = 0; page < pages; ++page) {
    Surface surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                   static_cast<int>(pageWidth * scale + 0.5),
                                   static_cast<int>(pageHeight * scale + 0.5)),
        cairo_surface_destroy);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    DrawPage(cr.get(), title, entries, page * perPage, page + 1, pages);
    Check(cr.get(), surface.get());
    cr.reset();
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png) !=
        CAIRO_STATUS_SUCCESS) {
      throw PicturesError("the contact sheet could not be written as PNG");
    }
    files.push_back(std::move(png));
  }
  return files;
}

}  // namespace vantrel::pictures
