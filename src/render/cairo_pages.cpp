// Paper units to points: 20 across and 3 down make one point. A dot is a
// filled circle of the painter's size, centred where the pin struck. In a
// PDF a band is a string of glyphs of
// a font of columns, a glyph a column of pins, so that no numbers are
// written where columns follow at the font's advance (a path of circles
// wrote 26 numbers a dot); on images the dots are glyphs of a font of one
// dot, filled as paths where they lie, not at whole pixels.
//
// In a PDF a picture printed again becomes a glyph of a font of pictures,
// drawn once in the document and then placed: cairo examines a picture
// placed from a recording surface again at each place.
#include "render/cairo_pages.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr double unitsAcrossPerPoint = unitsAcrossPerInch / 72.0;
constexpr double unitsDownPerPoint = unitsDownPerInch / 72.0;
// The pins' pitch down. A dot's centre stands half of it inside the
// printable area, and the text layer's lines are set by it: positions,
// whatever the size of the ink.
constexpr double pinPt = 1.0;
constexpr double pointsPerMm = 72.0 / 25.4;

const cairo_user_data_key_t styleKey = {};
// Set on the faces of a painter with a text layer.
const cairo_user_data_key_t textLayerKey = {};
const cairo_user_data_key_t dotFontKey = {};
// On the faces of characters: the diameter of their dots, in points.
const cairo_user_data_key_t dotSizeKey = {};
const cairo_user_data_key_t pictureGlyphsKey = {};

// Far enough to hold any picture: cairo takes a glyph to reach this far
// from its origin every way, and clips it there.
constexpr double pictureReachPt = 2000;

void SetFontMatrix(cairo_t* cr) {
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_set_font_matrix(cr, &identity);
}

// Glyphs with no text of their own: a reader finds none in them.
void ShowUntextedGlyphs(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
  if (glyphs.empty()) return;
  const cairo_text_cluster_t cluster = {0, static_cast<int>(glyphs.size())};
  cairo_show_text_glyphs(cr, "", 0, glyphs.data(),
                         static_cast<int>(glyphs.size()), &cluster, 1,
                         static_cast<cairo_text_cluster_flags_t>(0));
}

}  // namespace

// The dot font: one glyph, the dot, centred on its origin; its advance is
// the face's column pitch. Both are in points on the page, at the size of
// a sheet's labels, which are then placed unscaled.
struct DotFont {
  double advancePt = 0;
  double diameterPt = 0;
};

namespace {

const DotFont& DotFontOf(cairo_scaled_font_t* font) {
  return *static_cast<const DotFont*>(cairo_font_face_get_user_data(
      cairo_scaled_font_get_font_face(font), &dotFontKey));
}

cairo_status_t InitDotFont(cairo_scaled_font_t* font, cairo_t*,
                           cairo_font_extents_t* extents) {
  const DotFont& dot = DotFontOf(font);
  extents->ascent = dot.diameterPt / 2;
  extents->descent = dot.diameterPt / 2;
  extents->height = dot.diameterPt;
  extents->max_x_advance = std::max(dot.diameterPt, dot.advancePt);
  extents->max_y_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t RenderDot(cairo_scaled_font_t* font, unsigned long, cairo_t* cr,
                         cairo_text_extents_t* extents) {
  const DotFont& dot = DotFontOf(font);
  cairo_arc(cr, 0, 0, dot.diameterPt / 2, 0, 2 * M_PI);
  cairo_fill(cr);
  extents->x_advance = dot.advancePt;
  return CAIRO_STATUS_SUCCESS;
}

template <typename Mask>
void AddColumns(cairo_t* cr, const Mask* columns, size_t count, double x,
                double y, double pitchPt, double rowPitch, double radiusPt) {
  for (size_t i = 0; i < count; ++i) {
    Mask mask = columns[i];
    for (int pin = 0; mask != 0; ++pin, mask >>= 1) {
      if (mask & 1) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + static_cast<double>(i) * pitchPt,
                  y + pin * rowPitch / unitsDownPerPoint, radiusPt, 0,
                  2 * M_PI);
      }
    }
  }
}

void FillDots(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
}

// A band of a picture: its columns, its top pin row this far below the
// picture's top.
struct BandDots {
  double dyPt = 0;
  const uint16_t* columns = nullptr;
  size_t count = 0;
};

// The bands' dots with the picture's top left at x, y, added to the path
// a row of pins at a time as glyphs of the dot face; or, within a glyph of
// another font, stroked as points with round caps of the face's size, a
// circle in four numbers (cairo 1.16 loses memory and can deadlock
// destroying fonts used within glyphs, and a glyph is examined once, not
// at each place as a stroked picture is).
void DrawBandDots(cairo_t* cr, cairo_font_face_t* dotFace, double pitchPt,
                  double rowPt, const std::vector<BandDots>& bands, double x,
                  double y, bool withinGlyph = false) {
  const double radiusPt =
      static_cast<const DotFont*>(
          cairo_font_face_get_user_data(dotFace, &dotFontKey))
          ->diameterPt /
      2;
  if (!withinGlyph) {
    cairo_set_font_face(cr, dotFace);
    SetFontMatrix(cr);
  }
  std::vector<cairo_glyph_t> row;
  for (const BandDots& band : bands) {
    uint16_t pins = 0;
    for (size_t i = 0; i < band.count; ++i) pins |= band.columns[i];
    for (int pin = 0; pins != 0; ++pin, pins >>= 1) {
      if (!(pins & 1)) continue;
      row.clear();
      const double rowY = y + band.dyPt + pin * rowPt;
      for (size_t i = 0; i < band.count; ++i) {
        if (band.columns[i] & (1u << pin)) {
          row.push_back({0, x + static_cast<double>(i) * pitchPt, rowY});
        }
      }
      if (!withinGlyph) {
        cairo_glyph_path(cr, row.data(), static_cast<int>(row.size()));
        continue;
      }
      for (const cairo_glyph_t& dot : row) {
        cairo_move_to(cr, dot.x, dot.y);
        cairo_close_path(cr);
      }
    }
  }
  if (withinGlyph) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2 * radiusPt);
    cairo_stroke(cr);
  }
}

}  // namespace

// The column font of a pitch: glyph N is a band's column of pins N (bit 0
// the top pin), its origin the top pin's centre, its advance the pitch.
struct ColumnFont {
  double pitchPt = 0;
  double rowPt = 0;
  cairo_font_face_t* dotFace = nullptr;
  ~ColumnFont() { cairo_font_face_destroy(dotFace); }
};

namespace {

const cairo_user_data_key_t columnFontKey = {};

cairo_status_t RenderColumn(cairo_scaled_font_t* font, unsigned long glyph,
                            cairo_t* cr, cairo_text_extents_t* extents) {
  const auto* column =
      static_cast<const ColumnFont*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &columnFontKey));
  const uint16_t pins = static_cast<uint16_t>(glyph);
  const BandDots band = {0, &pins, 1};
  DrawBandDots(cr, column->dotFace, column->pitchPt, column->rowPt, {band}, 0,
               0, true);
  extents->x_advance = column->pitchPt;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t InitColumnFont(cairo_scaled_font_t* font, cairo_t*,
                              cairo_font_extents_t* extents) {
  const auto* column =
      static_cast<const ColumnFont*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &columnFontKey));
  // From above the top pin to below the sixteenth.
  extents->ascent = column->rowPt;
  extents->descent = 17 * column->rowPt;
  extents->height = extents->ascent + extents->descent;
  extents->max_x_advance = extents->height;
  extents->max_y_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

// The bands' dots with the picture's top left at x, y, as glyphs of the
// column font, a band at a time.
//
// Each column's glyph also holds the top pin of the band below, where that
// falls on one of its rows: the same dot drawn twice, so nothing changes on
// the page, but viewers place each glyph at a whole pixel, and without the
// shared row the bands part in pale seams at low resolutions, which a
// scanner takes for the edges of a code's modules.
void ShowBandColumns(cairo_t* cr, cairo_font_face_t* columnFace, double pitchPt,
                     double rowPt, const std::vector<BandDots>& bands, double x,
                     double y) {
  cairo_set_font_face(cr, columnFace);
  SetFontMatrix(cr);
  std::vector<cairo_glyph_t> columns;
  for (size_t b = 0; b < bands.size(); ++b) {
    const BandDots& band = bands[b];
    const BandDots* below = b + 1 < bands.size() ? &bands[b + 1] : nullptr;
    int shift = 0;
    if (below != nullptr) {
      const double rows = (below->dyPt - band.dyPt) / rowPt;
      shift = static_cast<int>(std::lround(rows));
      if (std::abs(rows - shift) > 1e-6 || shift <= 0 || shift >= 16) {
        below = nullptr;
      }
    }
    columns.clear();
    for (size_t i = 0; i < band.count; ++i) {
      unsigned pins = band.columns[i];
      if (below != nullptr && i < below->count) {
        pins |= (below->columns[i] & 1u) << shift;
      }
      if (pins != 0) {
        columns.push_back(
            {pins, x + static_cast<double>(i) * pitchPt, y + band.dyPt});
      }
    }
    ShowUntextedGlyphs(cr, columns);
  }
}

}  // namespace

// A picture kept as a glyph of the picture font: its dot face and bands.
struct KeptPicture {
  double pitchPt = 0;
  cairo_font_face_t* dotFace = nullptr;
  std::vector<double> bandDyPt;
  std::vector<std::vector<uint16_t>> bandColumns;
};

// Owned by the picture font's face, as long as cairo holds it.
struct PictureGlyphs {
  std::vector<KeptPicture> pictures;
  double rowPt = 0;  // between pin rows
  ~PictureGlyphs() {
    for (KeptPicture& kept : pictures) cairo_font_face_destroy(kept.dotFace);
  }
};

namespace {

cairo_status_t InitPictureFont(cairo_scaled_font_t*, cairo_t*,
                               cairo_font_extents_t* extents) {
  extents->ascent = pictureReachPt;
  extents->descent = pictureReachPt;
  extents->height = 2 * pictureReachPt;
  extents->max_x_advance = pictureReachPt;
  extents->max_y_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t RenderPicture(cairo_scaled_font_t* font, unsigned long glyph,
                             cairo_t* cr, cairo_text_extents_t* extents) {
  const auto* glyphs =
      static_cast<const PictureGlyphs*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &pictureGlyphsKey));
  if (glyph >= glyphs->pictures.size()) return CAIRO_STATUS_USER_FONT_ERROR;
  const KeptPicture& kept = glyphs->pictures[glyph];
  std::vector<BandDots> bands;
  for (size_t b = 0; b < kept.bandColumns.size(); ++b) {
    bands.push_back({kept.bandDyPt[b], kept.bandColumns[b].data(),
                     kept.bandColumns[b].size()});
  }
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  DrawBandDots(cr, kept.dotFace, kept.pitchPt, glyphs->rowPt, bands, 0, 0,
               true);
  extents->x_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

// Readers of the text layer know nothing of a drawn font's lines: they
// take its ascent and descent as 0.95 and 0.35 of a size twice a glyph's
// advance. The font is drawn squeezed upright by `squeeze` and stretched
// back in each glyph, so that those lines span the cell's nine pin rows
// (the ink, dot edges included) and as little more as may be, evenly
// above and below; its origin, the baseline, lies `drop` below the top
// pin's centre.
// The readers' gap between columns is about a size: a blank a tenth
// narrower stays a blank between words.
constexpr double wordGap = 1.1;
struct TextLines {
  double squeeze = 1;
  double drop = 0;
};
TextLines LinesOf(const TextStyle& style, bool textLayer) {
  // Without a text layer the glyphs stay where their dots fall on pixels.
  if (!textLayer) return {};
  const double cellPt =
      fontPins * pinPitch / unitsDownPerPoint * (style.doubleHeight ? 2 : 1);
  const double advancePt = fontColumns * style.columnPitch *
                           (style.doubleWidth ? 2 : 1) / unitsAcrossPerPoint;
  // Not so small that a blank between words reads as a gap between
  // columns, which would take a line apart; the limit of pica print.
  const double picaPt = fontColumns * 12 / unitsAcrossPerPoint;
  const double size =
      std::max(cellPt / (0.95 + 0.35), wordGap * std::min(advancePt, picaPt));
  const double over = ((0.95 + 0.35) * size - cellPt) / 2;
  return {size / (2 * advancePt), 0.95 * size - pinPt / 2 - over};
}

// The font's lines, as the readers take them.
cairo_status_t InitFont(cairo_scaled_font_t* font, cairo_t*,
                        cairo_font_extents_t* extents) {
  const auto* style =
      static_cast<const TextStyle*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &styleKey));
  const TextLines lines = LinesOf(
      *style,
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font),
                                    &textLayerKey) != nullptr);
  const double size = (lines.drop + pinPt / 2) / 0.95;
  extents->ascent = 0.95 * size / lines.squeeze;
  extents->descent = 0.35 * size / lines.squeeze;
  extents->height = extents->ascent + extents->descent;
  extents->max_x_advance = 2 * fontColumns * 24 / unitsAcrossPerPoint;
  extents->max_y_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

// A character of the draft font in the face's style; the font's units are
// points, its origin the top of the character's cell.
cairo_status_t RenderGlyph(cairo_scaled_font_t* font, unsigned long glyph,
                           cairo_t* cr, cairo_text_extents_t* extents) {
  const auto* style =
      static_cast<const TextStyle*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &styleKey));
  const auto code = static_cast<uint8_t>(glyph);
  const auto columns = CharacterColumns(code, *style);
  const double pitchPt = ColumnPitch(code, *style) / unitsAcrossPerPoint;
  const double rowPitch = RowStepHalves(code, *style) / 2.0;
  const TextLines lines = LinesOf(
      *style,
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font),
                                    &textLayerKey) != nullptr);
  const double radiusPt =
      *static_cast<const double*>(cairo_font_face_get_user_data(
          cairo_scaled_font_get_font_face(font), &dotSizeKey)) /
      2;
  cairo_scale(cr, 1, 1 / lines.squeeze);
  cairo_translate(cr, 0, -lines.drop);
  for (const Strike& strike : Strikes(*style)) {
    AddColumns(cr, columns.data(), columns.size(),
               strike.dx / unitsAcrossPerPoint, strike.dy / unitsDownPerPoint,
               pitchPt, rowPitch, radiusPt);
  }
  FillDots(cr);
  extents->x_advance = pitchPt * static_cast<double>(columns.size());
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PagePainter::PagePainter(const Paper& paper, bool textLayer, double dotMm,
                         const SheetPlacement* sheet)
    : paper_(paper),
      textLayer_(textLayer),
      sheet_(sheet),
      widthPt_(sheet ? sheet->sheet.paperWidth : paper.widthMm * pointsPerMm),
      heightPt_(sheet ? sheet->sheet.paperHeight
                      : paper.heightMm * pointsPerMm),
      // A dot's centre stands half a point inside the printable area, so
      // the first column and row are whole at the pins' size, on stock and
      // cut sheets alike; the spread of a larger dot is cut at the edge.
      marginPt_((paper.cutSheet ? paper.marginMm * pointsPerMm : 0) +
                pinPt / 2),
      dotPt_(dotMm * pointsPerMm),
      glyphScale_(sheet ? sheet->scale : 1) {}

size_t PagePainter::KeyHash::operator()(
    const std::vector<uint32_t>& key) const {
  return HashBytes(key.data(), key.size() * sizeof(uint32_t));
}

double PagePainter::HeightPt(const PageView& page) const {
  const int height = page.span.bottom - page.span.top;
  if (sheet_ != nullptr || paper_.cutSheet || height == PrintableHeight(paper_))
    return heightPt_;
  return height / unitsDownPerPoint;
}

PagePainter::~PagePainter() {
  for (auto& [key, kept] : pictureSurfaces_) {
    cairo_surface_destroy(kept.surface);
  }
  for (auto& [style, face] : faces_) cairo_font_face_destroy(face);
  for (auto& [pitch, face] : dotFaces_) cairo_font_face_destroy(face);
  for (auto& [pitch, face] : columnFaces_) cairo_font_face_destroy(face);
  if (pictureFace_ != nullptr) cairo_font_face_destroy(pictureFace_);
}

namespace {

// A picture is known by its bands and where they stand in it; made into
// key, whose room is kept from one picture to the next.
void PictureKey(const PageModel& model, const Picture& picture,
                std::vector<uint32_t>& key) {
  key.clear();
  key.push_back(static_cast<uint32_t>(picture.columnPitch));
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model.images()[picture.firstMark + m];
    const std::vector<uint16_t>& columns = model.pattern(mark.pattern);
    key.push_back(static_cast<uint32_t>(mark.y - picture.top));
    key.push_back(static_cast<uint32_t>(columns.size()));
    key.insert(key.end(), columns.begin(), columns.end());
  }
}

size_t DotCount(const PageModel& model, const Picture& picture) {
  size_t dots = 0;
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model.images()[picture.firstMark + m];
    for (const uint16_t column : model.pattern(mark.pattern)) {
      dots += static_cast<size_t>(__builtin_popcount(column));
    }
  }
  return dots;
}

// Once as many are kept as may be, the others are drawn where they are
// printed: a PDF surface keeps every picture it was given to the end.
constexpr size_t mostKept = 256;
constexpr size_t mostDots = 250000;  // some 50 pictures of every dot

std::vector<BandDots> BandsOf(const PageModel& model, const Picture& picture) {
  std::vector<BandDots> bands;
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model.images()[picture.firstMark + m];
    const std::vector<uint16_t>& columns = model.pattern(mark.pattern);
    bands.push_back({(mark.y - picture.top) / unitsDownPerPoint, columns.data(),
                     columns.size()});
  }
  return bands;
}

}  // namespace

cairo_font_face_t* PagePainter::ColumnFace(int columnPitch) {
  const auto [entry, added] = columnFaces_.try_emplace(columnPitch, nullptr);
  if (!added) return entry->second;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, InitColumnFont);
  cairo_user_font_face_set_render_glyph_func(face, RenderColumn);
  auto* column = new ColumnFont;
  column->pitchPt = glyphScale_ * columnPitch / unitsAcrossPerPoint;
  column->rowPt = glyphScale_ * pinPitch / unitsDownPerPoint;
  column->dotFace = cairo_font_face_reference(DotFace(columnPitch));
  cairo_font_face_set_user_data(face, &columnFontKey, column, [](void* font) {
    delete static_cast<ColumnFont*>(font);
  });
  entry->second = face;
  return face;
}

cairo_font_face_t* PagePainter::DotFace(int columnPitch) {
  const auto [entry, added] = dotFaces_.try_emplace(columnPitch, nullptr);
  if (!added) return entry->second;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, InitDotFont);
  cairo_user_font_face_set_render_glyph_func(face, RenderDot);
  // On an image the dots are drawn as paths at the page's scale.
  const double scale = textLayer_ ? glyphScale_ : 1;
  cairo_font_face_set_user_data(
      face, &dotFontKey,
      new DotFont{scale * columnPitch / unitsAcrossPerPoint, scale * dotPt_},
      [](void* font) { delete static_cast<DotFont*>(font); });
  entry->second = face;
  return face;
}

long PagePainter::PictureGlyph(const PageModel& model, const Picture& picture) {
  std::vector<uint32_t>& key = key_;
  PictureKey(model, picture, key);
  if (const auto found = pictureGlyphIds_.find(key);
      found != pictureGlyphIds_.end()) {
    return found->second;
  }
  // A picture of a label's size is likely printed again and is kept at
  // once; a larger one (a chart) is drawn where it is, and kept only when
  // seen again.
  constexpr int labelColumns = 240;
  constexpr size_t labelBands = 16;
  const bool labelSized =
      picture.columns <= labelColumns && picture.markCount <= labelBands;
  if (!labelSized && seenOnce_.size() < mostKept &&
      seenOnce_.insert(key).second) {
    return -1;
  }
  const size_t dots = DotCount(model, picture);
  if (pictureGlyphIds_.size() >= mostKept || keptDots_ + dots > mostDots) {
    return -1;
  }
  if (pictureFace_ == nullptr) {
    pictureFace_ = cairo_user_font_face_create();
    cairo_user_font_face_set_init_func(pictureFace_, InitPictureFont);
    cairo_user_font_face_set_render_glyph_func(pictureFace_, RenderPicture);
    pictureGlyphs_ = new PictureGlyphs;
    pictureGlyphs_->rowPt = glyphScale_ * pinPitch / unitsDownPerPoint;
    cairo_font_face_set_user_data(
        pictureFace_, &pictureGlyphsKey, pictureGlyphs_,
        [](void* glyphs) { delete static_cast<PictureGlyphs*>(glyphs); });
  }
  KeptPicture kept;
  kept.pitchPt = glyphScale_ * picture.columnPitch / unitsAcrossPerPoint;
  kept.dotFace = cairo_font_face_reference(DotFace(picture.columnPitch));
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model.images()[picture.firstMark + m];
    kept.bandDyPt.push_back(glyphScale_ * (mark.y - picture.top) /
                            unitsDownPerPoint);
    kept.bandColumns.push_back(model.pattern(mark.pattern));
  }
  const long glyph = static_cast<long>(pictureGlyphs_->pictures.size());
  pictureGlyphs_->pictures.push_back(std::move(kept));
  seenOnce_.erase(key);
  pictureGlyphIds_.emplace(key, glyph);
  keptDots_ += dots;
  return glyph;
}

cairo_surface_t* PagePainter::PictureSurface(const PageModel& model,
                                             const Picture& picture) {
  std::vector<uint32_t>& key = key_;
  PictureKey(model, picture, key);
  if (const auto found = pictureSurfaces_.find(key);
      found != pictureSurfaces_.end()) {
    return found->second.surface;
  }
  const size_t dots = DotCount(model, picture);
  if (pictureSurfaces_.size() >= mostKept || keptDots_ + dots > mostDots) {
    return nullptr;
  }
  const double pitchPt = picture.columnPitch / unitsAcrossPerPoint;
  const ImageMark& last =
      model.images()[picture.firstMark + picture.markCount - 1];
  const double heightPt =
      (last.y - picture.top + 16 * pinPitch) / unitsDownPerPoint;
  const cairo_rectangle_t extents = {-dotPt_, -dotPt_,
                                     picture.columns * pitchPt + 2 * dotPt_,
                                     heightPt + 2 * dotPt_};
  cairo_surface_t* surface =
      cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(surface);
  DrawPicture(cr, model, picture, 0, 0);
  cairo_destroy(cr);
  keptDots_ += dots;
  pictureSurfaces_.emplace(key, Kept{surface, dots});
  return surface;
}

// The picture's dots with its top left at x, y.
void PagePainter::DrawPicture(cairo_t* cr, const PageModel& model,
                              const Picture& picture, double x, double y) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double pitchPt = picture.columnPitch / unitsAcrossPerPoint;
  std::vector<BandDots> bands = BandsOf(model, picture);
  if (!textLayer_) {
    DrawBandDots(cr, DotFace(picture.columnPitch), pitchPt,
                 pinPitch / unitsDownPerPoint, bands, x, y);
    FillDots(cr);
    return;
  }
  // Placed unscaled, at the labels' size.
  for (BandDots& band : bands) band.dyPt *= glyphScale_;
  cairo_save(cr);
  cairo_user_to_device(cr, &x, &y);
  cairo_identity_matrix(cr);
  ShowBandColumns(cr, ColumnFace(picture.columnPitch), glyphScale_ * pitchPt,
                  glyphScale_ * pinPitch / unitsDownPerPoint, bands, x, y);
  cairo_restore(cr);
}

cairo_font_face_t* PagePainter::Face(const TextStyle& style) {
  if (lastFace_ != faces_.end() && lastFace_->first == style) {
    return lastFace_->second;
  }
  const auto [entry, added] = faces_.try_emplace(style, nullptr);
  lastFace_ = entry;
  if (!added) return entry->second;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, InitFont);
  cairo_user_font_face_set_render_glyph_func(face, RenderGlyph);
  // The face's style is the map's key, which stays where it is.
  cairo_font_face_set_user_data(face, &styleKey,
                                const_cast<TextStyle*>(&entry->first), nullptr);
  if (textLayer_) {
    cairo_font_face_set_user_data(face, &textLayerKey, face, nullptr);
  }
  cairo_font_face_set_user_data(
      face, &dotSizeKey, new double(dotPt_),
      [](void* size) { delete static_cast<double*>(size); });
  entry->second = face;
  return face;
}

TextStyle PagePainter::DrawnStyle(const TextRun& run) {
  // Far beyond the glyphs of any run of labels or text (a few styles of a
  // hundred characters); a stream of random bytes reaches it. A glyph
  // counts for some dots however blank, for what cairo keeps of it.
  constexpr size_t mostGlyphDots = 100000;
  constexpr size_t leastGlyphDots = 16;
  constexpr size_t mostFaces = 64;
  // A drawn letter is a style of one glyph, and our letters are a table:
  // they are bounded as they are, and always drawn as themselves.
  if (run.style.drawnLetter != 0) return run.style;
  // Most runs are of the style before, and of glyphs drawn before.
  if (last_ != drawnGlyphs_.end() && last_->first == run.style &&
      std::all_of(run.chars.begin(), run.chars.end(), [this](char c) {
        return last_->second[static_cast<uint8_t>(c)];
      })) {
    return run.style;
  }
  const auto found = drawnGlyphs_.find(run.style);
  last_ = found;
  if (found != drawnGlyphs_.end() &&
      std::all_of(run.chars.begin(), run.chars.end(), [&found](char c) {
        return found->second[static_cast<uint8_t>(c)];
      })) {
    return run.style;
  }
  TextStyle plain;
  plain.columnPitch = run.style.columnPitch;
  if (found == drawnGlyphs_.end() && drawnGlyphs_.size() >= mostFaces &&
      !(run.style == plain)) {
    return plain;
  }
  std::bitset<256> glyphs =
      found != drawnGlyphs_.end() ? found->second : std::bitset<256>();
  size_t dots = 0;
  for (const char c : run.chars) {
    const auto code = static_cast<uint8_t>(c);
    if (glyphs[code]) continue;
    glyphs[code] = true;
    size_t glyphDots = 0;
    for (const uint32_t column : CharacterColumns(code, run.style)) {
      glyphDots += static_cast<size_t>(std::popcount(column));
    }
    dots += std::max(leastGlyphDots, glyphDots * Strikes(run.style).size());
  }
  // Past the budget a new glyph is drawn plain, in its pitch, whose glyphs
  // are few.
  if (dots > 0 && glyphDots_ + dots > mostGlyphDots && !(run.style == plain)) {
    return plain;
  }
  glyphDots_ += dots;
  if (found != drawnGlyphs_.end()) {
    found->second = glyphs;
  } else {
    last_ = drawnGlyphs_.emplace(run.style, glyphs).first;
  }
  return run.style;
}

void PagePainter::DrawText(cairo_t* cr, TextBatch& batch, const TextRun& run,
                           double x, double y) {
  const TextStyle style = DrawnStyle(run);
  cairo_font_face_t* face = Face(style);
  const TextLines lines = LinesOf(style, textLayer_);
  if (face != batch.face || lines.squeeze != batch.squeeze) {
    ShowText(cr, batch);
    batch.face = face;
    batch.squeeze = lines.squeeze;
  }
  for (size_t k = 0; k < run.chars.size(); ++k) {
    batch.glyphs.push_back(
        {static_cast<uint8_t>(run.chars[k]),
         x + static_cast<double>(k) * run.advance / unitsAcrossPerPoint,
         y + lines.drop});
    const size_t before = batch.text.size();
    AppendUtf8(batch.text, RunCharacter(run, k));
    batch.clusters.push_back({static_cast<int>(batch.text.size() - before), 1});
  }
  // On an image cairo would lay the glyphs of one call over each other
  // as one mask, not one after another.
  if (!textLayer_) ShowText(cr, batch);
}

void PagePainter::ShowText(cairo_t* cr, TextBatch& batch) {
  if (batch.glyphs.empty()) return;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_face(cr, batch.face);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, 1, batch.squeeze);
  cairo_set_font_matrix(cr, &matrix);
  cairo_show_text_glyphs(
      cr, batch.text.data(), static_cast<int>(batch.text.size()),
      batch.glyphs.data(), static_cast<int>(batch.glyphs.size()),
      batch.clusters.data(), static_cast<int>(batch.clusters.size()),
      static_cast<cairo_text_cluster_flags_t>(0));
  batch.glyphs.clear();
  batch.clusters.clear();
  batch.text.clear();
}

void PagePainter::DrawMarks(cairo_t* cr, const PageView& view, double marginPt,
                            bool startingOnly) {
  const PageSpan& page = view.span;
  const auto pageX = [marginPt](int x) {
    return marginPt + x / unitsAcrossPerPoint;
  };
  const auto pageY = [marginPt, &page](int y) {
    return marginPt + (y - page.top) / unitsDownPerPoint;
  };
  // A mark belongs to the label it begins on: what reaches beyond is cut
  // off at that label's edge, never drawn on the next one.
  const auto skipped = [&](int top) {
    return startingOnly && (top < page.top || top >= page.bottom);
  };
  // In a PDF the pictures kept as glyphs go in one string.
  std::vector<cairo_glyph_t> kept;
  for (const size_t i : view.onPage) {
    const Picture& picture = view.pictures[i];
    if (skipped(picture.top)) continue;
    if (textLayer_) {
      const long glyph = PictureGlyph(view.model, picture);
      if (glyph >= 0) {
        kept.push_back({static_cast<unsigned long>(glyph), pageX(picture.x),
                        pageY(picture.top)});
      } else {
        DrawPicture(cr, view.model, picture, pageX(picture.x),
                    pageY(picture.top));
      }
      continue;
    }
    cairo_surface_t* surface = PictureSurface(view.model, picture);
    if (surface == nullptr) {
      DrawPicture(cr, view.model, picture, pageX(picture.x),
                  pageY(picture.top));
      continue;
    }
    cairo_set_source_surface(cr, surface, pageX(picture.x), pageY(picture.top));
    cairo_paint(cr);
  }
  if (!kept.empty()) {
    cairo_save(cr);
    for (cairo_glyph_t& glyph : kept) {
      cairo_user_to_device(cr, &glyph.x, &glyph.y);
    }
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_face(cr, pictureFace_);
    SetFontMatrix(cr);
    ShowUntextedGlyphs(cr, kept);
    cairo_restore(cr);
  }
  TextBatch batch;
  for (const size_t i : view.texts) {
    const TextRun& run = view.model.texts()[i];
    if (skipped(run.y)) continue;
    DrawText(cr, batch, run, pageX(run.x), pageY(run.y));
  }
  ShowText(cr, batch);
}

namespace {

void PaperAndFonts(cairo_t* cr, bool alphaOnly) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (alphaOnly) cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

}  // namespace

void PagePainter::Draw(cairo_t* cr, const PageView& view, bool alphaOnly) {
  cairo_save(cr);
  PaperAndFonts(cr, alphaOnly);
  if (!paper_.cutSheet) {
    DrawMarks(cr, view, marginPt_, false);
    cairo_restore(cr);
    return;
  }
  // Not inside the margin, nor beyond the page: the forms before and after
  // are the other sheets'.
  const SheetFit fit = FitOnSheet(paper_, view.span);
  const double pageHeightPt =
      ((view.span.bottom - view.span.top) / unitsDownPerPoint + pinPt) *
      fit.scale;
  cairo_rectangle(cr, fit.leftPt, fit.topPt, fit.widthPt,
                  std::min(fit.heightPt, pageHeightPt));
  cairo_clip(cr);
  cairo_translate(cr, fit.leftPt, fit.topPt);
  cairo_scale(cr, fit.scale, fit.scale);
  DrawMarks(cr, view, pinPt / 2, false);
  cairo_restore(cr);
}

void PagePainter::BeginSheet(cairo_t* cr, bool alphaOnly) {
  // Left in force for the labels that follow on this sheet.
  PaperAndFonts(cr, alphaOnly);
  if (!sheet_->outline) return;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.25);
  for (const sheets::LabelRect& rect : sheet_->rects) {
    cairo_rectangle(cr, rect.x + sheet_->offsetXPt, rect.y + sheet_->offsetYPt,
                    rect.width, rect.height);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void PagePainter::DrawLabel(cairo_t* cr, const PageView& label, size_t slot) {
  const sheets::LabelRect& rect = sheet_->rects[slot];
  const LabelTransform to = TransformOf(*sheet_, slot);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x + sheet_->offsetXPt, rect.y + sheet_->offsetYPt,
                  rect.width, rect.height);
  cairo_clip(cr);
  cairo_translate(cr, to.originX, to.originY);
  cairo_scale(cr, to.scale, to.scale);
  DrawMarks(cr, label, 0, true);
  cairo_restore(cr);
}

}  // namespace vantrel::render
