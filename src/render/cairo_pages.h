// Pages of the page model drawn with cairo, for the PDF and PNG writers.
// Each dot is a round dot of the size asked for (platform/dot_size.h), a
// glyph of a font of one dot; a picture printed again or a character in one
// style is drawn once and then placed wherever it is printed, so a PDF keeps
// each of them once. Characters carry their text, so the page's text can be
// found and copied.
//
// A cut sheet holds the printer's page on its printable area, scaled down
// when it must be (FitOnSheet), and nothing is drawn outside that.
//
// On a label sheet each page of the stream is one label, an inch of paper,
// drawn on its rectangle of the sheet, scaled and clipped to it.
#pragma once

#include <cairo.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dot_size.h"
#include "render/label_sheets.h"
#include "render/page_model.h"
#include "render/page_stream.h"

namespace vantrel::render {

struct PictureGlyphs;

class PagePainter {
 public:
  // With a text layer, the text's lines are placed for its readers (a
  // PDF); without, each glyph is placed where its dots fall (an image).
  // With a sheet, the pages are the product's sheets. dotMm: how large a
  // dot is on paper; where dots stand does not depend on it.
  PagePainter(const Paper& paper, bool textLayer, double dotMm,
              const SheetPlacement* sheet = nullptr);
  ~PagePainter();
  PagePainter(const PagePainter&) = delete;
  PagePainter& operator=(const PagePainter&) = delete;

  double widthPt() const { return widthPt_; }
  double heightPt() const { return heightPt_; }
  // The height of the page a view is drawn on: the paper's, or on stock
  // its form's when the stream set forms of another length.
  double HeightPt(const PageView& page) const;
  // Draws the page on white paper, in points from its top left corner.
  // On an alpha-only surface the paper is opaque and the dots clear, which
  // a PNG shows as black on white in an eighth of the space.
  void Draw(cairo_t* cr, const PageView& page, bool alphaOnly = false);

  // A sheet: its white paper (and its label edges, when asked for), then
  // each label on its slot as it comes.
  void BeginSheet(cairo_t* cr, bool alphaOnly = false);
  void DrawLabel(cairo_t* cr, const PageView& label, size_t slot);

 private:
  // The faces of the dot font and of the column font at a column pitch.
  cairo_font_face_t* DotFace(int columnPitch);
  cairo_font_face_t* ColumnFace(int columnPitch);
  // On an image: the picture drawn once, or null when no more can be kept.
  cairo_surface_t* PictureSurface(const PageModel& model,
                                  const Picture& picture);
  // In a PDF: the picture's glyph in the picture font, or -1 when it is
  // to be drawn where it is.
  long PictureGlyph(const PageModel& model, const Picture& picture);
  void DrawPicture(cairo_t* cr, const PageModel& model, const Picture& picture,
                   double x, double y);
  cairo_font_face_t* Face(const TextStyle& style);
  // The style a run is drawn in: its own while its glyphs fit the budget.
  TextStyle DrawnStyle(const TextRun& run);
  // In a PDF, runs of one face and shape go to cairo together, in the
  // order drawn: each call costs cairo as much again as its glyphs.
  struct TextBatch {
    cairo_font_face_t* face = nullptr;
    double squeeze = 1;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string text;
  };
  void DrawText(cairo_t* cr, TextBatch& batch, const TextRun& run, double x,
                double y);
  void ShowText(cairo_t* cr, TextBatch& batch);
  // The marks of a page, its top left at (margin, margin); on a label only
  // those that begin on it.
  void DrawMarks(cairo_t* cr, const PageView& view, double marginPt,
                 bool startingOnly);

  Paper paper_;
  bool textLayer_ = false;
  const SheetPlacement* sheet_ = nullptr;
  double widthPt_ = 0;
  double heightPt_ = 0;
  double marginPt_ = 0;
  double dotPt_ = 0;  // a dot's diameter on paper
  // In a PDF the dots' fonts are made at the size of a sheet's labels.
  double glyphScale_ = 1;
  // Pictures known by their bands, as many as a run is likely to reuse
  // (bounded by their count and by their dots, which set their size).
  struct Kept {
    cairo_surface_t* surface = nullptr;
    size_t dots = 0;
  };
  struct KeyHash {
    size_t operator()(const std::vector<uint32_t>& key) const;
  };
  std::unordered_map<std::vector<uint32_t>, Kept, KeyHash> pictureSurfaces_;
  std::unordered_map<std::vector<uint32_t>, long, KeyHash> pictureGlyphIds_;
  std::unordered_set<std::vector<uint32_t>, KeyHash> seenOnce_;
  std::vector<uint32_t> key_;  // the last picture's key
  // Owned by pictureFace_, which cairo may hold beyond the painter.
  PictureGlyphs* pictureGlyphs_ = nullptr;
  cairo_font_face_t* pictureFace_ = nullptr;
  size_t keptDots_ = 0;
  std::map<TextStyle, cairo_font_face_t*> faces_;
  // The glyphs drawn through each face, which cairo keeps to the end of a
  // document: bounded by their dots, as the pictures are.
  std::map<TextStyle, std::bitset<256>> drawnGlyphs_;
  size_t glyphDots_ = 0;
  // The entries of the last run's style, or end().
  std::map<TextStyle, std::bitset<256>>::iterator last_ = drawnGlyphs_.end();
  std::map<TextStyle, cairo_font_face_t*>::iterator lastFace_ = faces_.end();
  std::map<int, cairo_font_face_t*> dotFaces_;
  std::map<int, cairo_font_face_t*> columnFaces_;
};

}  // namespace vantrel::render
