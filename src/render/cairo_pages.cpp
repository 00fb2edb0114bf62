// Paper units to points: 20 across and 3 down make one point. A dot is a
// filled circle one point across. (Zero-length strokes with round caps
// would make smaller PDFs, but cairo examines a stroked picture again each
// time it is placed, which made a thousand labels take seven times as
// long.)
#include "render/cairo_pages.h"

#include <algorithm>
#include <cmath>

#include "platform/host/cp437.h"
#include "platform/utf8.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr double unitsAcrossPerPoint = unitsAcrossPerInch / 72.0;
constexpr double unitsDownPerPoint = unitsDownPerInch / 72.0;
constexpr double dotDiameterPt = 1.0;
constexpr double pointsPerMm = 72.0 / 25.4;

const cairo_user_data_key_t styleKey = {};

void AddDot(cairo_t* cr, double x, double y) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, dotDiameterPt / 2, 0, 2 * M_PI);
}

template <typename Mask>
void AddColumns(cairo_t* cr, const Mask* columns, size_t count, double x,
                double y, double pitchPt, double rowPitch = pinPitch) {
  for (size_t i = 0; i < count; ++i) {
    Mask mask = columns[i];
    for (int pin = 0; mask != 0; ++pin, mask >>= 1) {
      if (mask & 1) {
        AddDot(cr, x + static_cast<double>(i) * pitchPt,
               y + pin * rowPitch / unitsDownPerPoint);
      }
    }
  }
}

void FillDots(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
}

// The font's lines: its characters hang from the top of their cell.
cairo_status_t InitFont(cairo_scaled_font_t*, cairo_t*,
                        cairo_font_extents_t* extents) {
  extents->ascent = dotDiameterPt;
  extents->descent = fontPins * pinPitch / unitsDownPerPoint + dotDiameterPt;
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
  for (const Strike& strike : Strikes(*style)) {
    AddColumns(cr, columns.data(), columns.size(),
               strike.dx / unitsAcrossPerPoint, strike.dy / unitsDownPerPoint,
               pitchPt, rowPitch);
  }
  FillDots(cr);
  extents->x_advance = pitchPt * static_cast<double>(columns.size());
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CairoPages::CairoPages(const PageModel& model, const Paper& paper)
    : model_(model),
      pages_(Paginate(model, paper)),
      pictures_(model.Pictures()),
      widthPt_(paper.widthMm * pointsPerMm),
      heightPt_(paper.heightMm * pointsPerMm),
      // Stock is printed from its very edge: half a dot keeps the first
      // column and row whole on the page.
      marginPt_(paper.cutSheet ? paper.marginMm * pointsPerMm
                               : dotDiameterPt / 2) {
  // A mark goes on every page it reaches; only cut stock splits one.
  onPage_.resize(pages_.size());
  const auto place = [this](int top, int bottom, auto add) {
    const auto first = std::upper_bound(
        pages_.begin(), pages_.end(), top,
        [](int y, const PageSpan& page) { return y < page.bottom; });
    for (auto page = first; page != pages_.end() && page->top < bottom;
         ++page) {
      add(onPage_[static_cast<size_t>(page - pages_.begin())]);
    }
  };
  const int reach = 16 * pinPitch;  // the lowest pin any mark can have
  for (size_t i = 0; i < pictures_.size(); ++i) {
    place(pictures_[i].top, pictures_[i].bottom + reach,
          [i](Marks& marks) { marks.pictures.push_back(i); });
  }
  for (size_t i = 0; i < model.texts().size(); ++i) {
    const TextRun& run = model.texts()[i];
    place(run.y, std::max(run.y + reach, TextBottom(run) + pinPitch),
          [i](Marks& marks) { marks.texts.push_back(i); });
  }
}

CairoPages::~CairoPages() {
  for (auto& [key, surface] : pictureSurfaces_) cairo_surface_destroy(surface);
  for (auto& [style, face] : faces_) cairo_font_face_destroy(face);
}

cairo_surface_t* CairoPages::PictureSurface(const Picture& picture) {
  // Known by its bands and where they stand in it.
  std::vector<uint32_t> key = {static_cast<uint32_t>(picture.columnPitch)};
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model_.images()[picture.firstMark + m];
    key.push_back(mark.pattern);
    key.push_back(static_cast<uint32_t>(mark.y - picture.top));
  }
  if (const auto found = pictureSurfaces_.find(key);
      found != pictureSurfaces_.end()) {
    return found->second;
  }
  const double pitchPt = picture.columnPitch / unitsAcrossPerPoint;
  const ImageMark& last =
      model_.images()[picture.firstMark + picture.markCount - 1];
  const double heightPt =
      (last.y - picture.top + 16 * pinPitch) / unitsDownPerPoint;
  const cairo_rectangle_t extents = {-dotDiameterPt, -dotDiameterPt,
                                     picture.columns * pitchPt + 2,
                                     heightPt + 2};
  cairo_surface_t* surface =
      cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(surface);
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model_.images()[picture.firstMark + m];
    const std::vector<uint16_t>& columns = model_.pattern(mark.pattern);
    AddColumns(cr, columns.data(), columns.size(), 0,
               (mark.y - picture.top) / unitsDownPerPoint, pitchPt);
  }
  FillDots(cr);
  cairo_destroy(cr);
  pictureSurfaces_.emplace(std::move(key), surface);
  return surface;
}

cairo_font_face_t* CairoPages::Face(const TextStyle& style) {
  const auto [entry, added] = faces_.try_emplace(style, nullptr);
  if (!added) return entry->second;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, InitFont);
  cairo_user_font_face_set_render_glyph_func(face, RenderGlyph);
  // The face's style is the map's key, which stays where it is.
  cairo_font_face_set_user_data(face, &styleKey,
                                const_cast<TextStyle*>(&entry->first), nullptr);
  entry->second = face;
  return face;
}

void CairoPages::DrawText(cairo_t* cr, const TextRun& run, double x, double y) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_face(cr, Face(run.style));
  cairo_set_font_size(cr, 1.0);
  std::vector<cairo_glyph_t> glyphs(run.chars.size());
  std::vector<cairo_text_cluster_t> clusters(run.chars.size(), {1, 1});
  std::string text;
  for (size_t k = 0; k < run.chars.size(); ++k) {
    glyphs[k].index = static_cast<uint8_t>(run.chars[k]);
    glyphs[k].x =
        x + static_cast<double>(k) * run.advance / unitsAcrossPerPoint;
    glyphs[k].y = y;
    const size_t before = text.size();
    AppendUtf8(text, GlyphUnicode(static_cast<uint8_t>(run.chars[k])));
    clusters[k].num_bytes = static_cast<int>(text.size() - before);
  }
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()),
                         glyphs.data(), static_cast<int>(glyphs.size()),
                         clusters.data(), static_cast<int>(clusters.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
}

void CairoPages::Draw(cairo_t* cr, size_t index, bool alphaOnly) {
  const PageSpan& page = pages_[index];
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (alphaOnly) cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  const auto pageX = [this](int x) {
    return marginPt_ + x / unitsAcrossPerPoint;
  };
  const auto pageY = [this, &page](int y) {
    return marginPt_ + (y - page.top) / unitsDownPerPoint;
  };
  for (const size_t i : onPage_[index].pictures) {
    const Picture& picture = pictures_[i];
    cairo_set_source_surface(cr, PictureSurface(picture), pageX(picture.x),
                             pageY(picture.top));
    cairo_paint(cr);
  }
  for (const size_t i : onPage_[index].texts) {
    const TextRun& run = model_.texts()[i];
    DrawText(cr, run, pageX(run.x), pageY(run.y));
  }
  cairo_restore(cr);
}

}  // namespace vantrel::render
