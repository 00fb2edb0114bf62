// The model keeps text runs as printed and each band as a place and a
// pattern number: equal bands (a picture printed again, blank ones) share
// one pattern. Glyph columns are made from the font when asked for, in the
// run's style; pages are cut from where the marks and form feeds lie.
#include "render/page_model.h"

#include <algorithm>
#include <cstring>

#include "letters/drawn_letters.h"
#include "platform/label_format.h"
#include "platform/plain_letters.h"
#include "render/font.h"

namespace vantrel::render {

namespace {

constexpr int underlinePin = 8;
// The columns of a label's picture band, which its text lines stand beside.
constexpr size_t labelBandColumns = pictureWidth;

// A drawn letter's image as a run of one character: its base letter as
// the glyph, for a plain view.
TextRun DrawnLetterRun(const ImageRun& image, const RecognizedLetter& letter) {
  TextRun run;
  run.x = image.x;
  run.y = image.y;
  run.advance = image.columnPitch * static_cast<int>(image.columns.size());
  // As a font's character of the cell: the text layer sizes it so.
  run.style.columnPitch = run.advance / fontColumns;
  run.style.drawnLetter = letter.code;
  run.style.drawnEmphasized = letter.emphasized;
  const std::string_view plain = PlainSpelling(letter.code);
  run.chars = plain.empty() ? "?" : plain.substr(0, 1);
  return run;
}

// Script glyphs stand on their fifth row; subscript prints them two pins
// down, so that they end on the ninth.
constexpr int scriptBaseline = 5;
constexpr int subscriptDrop = fontPins - scriptPins;

// The highest set bit over all columns: 0x01 and 0x84 give 7. A blank band gives -1, so the
// callers' + 1 makes its height zero.
int LowestPin(const std::vector<uint16_t>& columns) {
  uint16_t all = 0;
  for (const uint16_t column : columns) all |= column;
  int lowest = -1;
  for (int pin = 0; pin < 16; ++pin) {
    if (all & (1u << pin)) lowest = pin;
  }
  return lowest;
}

// Every row twice, one below the other.
uint32_t DoubleHeight(uint32_t mask) {
  uint32_t tall = 0;
  for (int row = 0; row < 16; ++row) {
    // Row r fills rows 2r and 2r + 1, so 0b101 becomes 0b110011 and 16 rows just fit the 32 bits.
    if (mask & (1u << row)) tall |= 3u << (2 * row);
  }
  return tall;
}

// Rounds down where plain division rounds towards zero: -1 by 3 gives -1 and -4 by 3 gives -2. b
// must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Frame pieces keep the draft font even in letter quality. Columns, pitch and row step all depend
// on this one test, so they agree for a glyph.
bool Fine(uint8_t glyph, const TextStyle& style) {
  return style.letterQuality && !IsFramePiece(glyph);
}

// The pitch a drawn letter's run was printed at, from its cell.
LabelPitch DrawnPitch(int columnPitch) {
  for (const LabelPitch pitch : {LabelPitch::elite, LabelPitch::condensed}) {
    if (columnPitch * fontColumns == CellUnits(pitch)) return pitch;
  }
  return LabelPitch::pica;
}

}  // namespace

void PageModel::Text(TextRun&& run) {
  // Measured before the run is moved away.
  paperEnd_ = std::max(paperEnd_, TextBottom(run));
  texts_.push_back(std::move(run));
}

void PageModel::Image(ImageRun&& run) {
  if (run.columns.size() == labelBandColumns) {
    bandY_ = run.y;
    bandRight_ = run.x + run.columnPitch * static_cast<int>(labelBandColumns);
  } else if (run.y == bandY_ && run.x >= bandRight_) {
    if (const auto letter = RecognizeLetter(run.columns, run.columnPitch)) {
      Text(DrawnLetterRun(run, *letter));
      return;
    }
  }
  const auto [entry, added] = patternIds_.try_emplace(
      run.columns, static_cast<uint32_t>(patterns_.size()));
  if (added) {
    lowestPins_.push_back(LowestPin(run.columns));
    patterns_.push_back(std::move(run.columns));
  }
  paperEnd_ =
      std::max(paperEnd_, run.y + (lowestPins_[entry->second] + 1) * pinPitch);
  images_.push_back({run.x, run.y, run.columnPitch, entry->second});
}

size_t HashBytes(const void* data, size_t bytes) {
  // Eight bytes a step, each mixed by a multiply and a shift.
  constexpr uint64_t odd = 0x9E3779B97F4A7C15u;
  const auto* at = static_cast<const unsigned char*>(data);
  uint64_t hash = bytes * odd;
  const auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * odd;
    hash ^= hash >> 32;
  };
  size_t done = 0;
  for (; done + 8 <= bytes; done += 8) {
    uint64_t word;
    std::memcpy(&word, at + done, 8);
    mix(word);
  }
  if (done < bytes) {
    uint64_t word = 0;
    std::memcpy(&word, at + done, bytes - done);
    mix(word);
  }
  return static_cast<size_t>(hash);
}

size_t PageModel::PatternHash::operator()(
    const std::vector<uint16_t>& columns) const {
  return HashBytes(columns.data(), columns.size() * sizeof(uint16_t));
}

// Taking the larger value means that a motion back up never shortens the paper.
void PageModel::PaperAt(int y) { paperEnd_ = std::max(paperEnd_, y); }

void PageModel::FormSet(int top, int length) {
  // Set again where it stands: the last setting holds.
  if (!forms_.empty() && forms_.back().top == top) {
    forms_.back().length = length;
    return;
  }
  forms_.push_back({top, length});
}

void PageModel::FormFeed(int y) {
  // Each place once, in order: at the paper's end every form feed lands on
  // the same place, and a stream may feed there without end.
  const auto at = std::lower_bound(formFeeds_.begin(), formFeeds_.end(), y);
  if (at == formFeeds_.end() || *at != y) formFeeds_.insert(at, y);
  PaperAt(y);
}

std::vector<Picture> PageModel::Pictures() const {
  std::vector<Picture> pictures;
  constexpr int bandPins = 8;
  for (size_t i = 0; i < images_.size(); ++i) {
    const ImageMark& mark = images_[i];
    const int columns = static_cast<int>(patterns_[mark.pattern].size());
    const int pins = std::max(bandPins, lowestPins_[mark.pattern] + 1);
    if (!pictures.empty()) {
      Picture& last = pictures.back();
      const ImageMark& above = images_[last.firstMark + last.markCount - 1];
      const int step = mark.y - above.y;
      // Every band of a picture one step below the one before.
      const int firstStep =
          last.markCount > 1 ? images_[last.firstMark + 1].y - last.top : step;
      if (last.firstMark + last.markCount == i && mark.x == last.x &&
          mark.columnPitch == last.columnPitch && columns == last.columns &&
          step > 0 && step <= bandPins * pinPitch && step == firstStep) {
        ++last.markCount;
        // Its own pins below the step too: the last band may fire more.
        last.bottom =
            mark.y + std::max(step, (lowestPins_[mark.pattern] + 1) * pinPitch);
        continue;
      }
    }
    pictures.push_back({i, 1, mark.x, mark.y, mark.y + pins * pinPitch,
                        mark.columnPitch, columns});
  }
  return pictures;
}

int TextBottom(const TextRun& run) {
  int rows = fontPins;
  // A single frame piece makes the whole run count as twelve rows instead of nine; double height
  // then makes that 24.
  for (const char c : run.chars) {
    if (IsFramePiece(static_cast<uint8_t>(c))) rows = fontRows;
  }
  if (run.style.doubleHeight) rows *= 2;
  return run.y + rows * pinPitch +
         (run.style.doubleStrike ? doubleStrikeShift : 0);
}

std::vector<Strike> Strikes(const TextStyle& style) {
  std::vector<Strike> strikes = {{0, 0}};
  if (style.emphasized) strikes.push_back({emphasisShift, 0});
  if (style.doubleStrike) {
    // Counted before the loop adds to the list. Each strike so far is repeated lower down, so
    // emphasized and double-strike together give four.
    const size_t count = strikes.size();
    for (size_t i = 0; i < count; ++i) {
      strikes.push_back({strikes[i].dx, strikes[i].dy + doubleStrikeShift});
    }
  }
  return strikes;
}

int ColumnPitch(uint8_t glyph, const TextStyle& style) {
  if (style.drawnLetter != 0) {
    return LetterColumnUnits(DrawnPitch(style.columnPitch));
  }
  return Fine(glyph, style) ? style.columnPitch / 2 : style.columnPitch;
}

// Draft double height keeps the normal step because CharacterColumns doubles the rows in the mask.
// Fine glyphs keep their mask and take twice the step instead.
int RowStepHalves(uint8_t glyph, const TextStyle& style) {
  if (!Fine(glyph, style)) return 2 * pinPitch;
  return style.doubleHeight ? 2 * pinPitch : pinPitch;
}

char32_t RunCharacter(const TextRun& run, size_t k) {
  if (run.style.drawnLetter != 0) return run.style.drawnLetter;
  return GlyphUnicode(static_cast<uint8_t>(run.chars[k]));
}

std::vector<uint32_t> CharacterColumns(uint8_t glyph, const TextStyle& style) {
  if (style.drawnLetter != 0) {
    const std::vector<uint16_t> image =
        LetterImage(*FindDrawnLetter(style.drawnLetter),
                    DrawnPitch(style.columnPitch), style.drawnEmphasized);
    return {image.begin(), image.end()};
  }
  const bool fine = Fine(glyph, style);
  const bool plain = IsFramePiece(glyph);
  const bool script = style.script != 0 && !plain;
  const int width = fine ? lqColumns : fontColumns;
  const int rows = fine ? lqRows : fontRows;
  const int scale = fine ? 2 : 1;  // fine rows and columns a draft one
  std::vector<uint32_t> cell(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c) {
    if (script) {
      cell[static_cast<size_t>(c)] =
          fine ? letterQualityScriptFont[glyph][c] : scriptFont[glyph][c];
    } else {
      cell[static_cast<size_t>(c)] =
          fine ? letterQualityFont[glyph][c] : GlyphColumns(glyph)[c];
    }
  }
  if (style.italic && !plain) {
    // Slanted by shifting the rows above the baseline right and the
    // descenders left, a draft column for every three draft rows.
    const int baseline = (script ? scriptBaseline : 7) * scale - 1;
    std::vector<uint32_t> slanted(cell.size());
    for (int c = 0; c < width; ++c) {
      for (int row = 0; row < rows; ++row) {
        if (!(cell[static_cast<size_t>(c)] & (1u << row))) continue;
        const int shift = FloorDiv(baseline - row, 3);
        const int to = std::clamp(c + shift, 0, width - 1);
        slanted[static_cast<size_t>(to)] |= 1u << row;
      }
    }
    cell = slanted;
  }
  if (script && style.script == 2) {
    for (auto& column : cell) column <<= subscriptDrop * scale;
  }
  const size_t repeat = style.doubleWidth ? 2 : 1;
  std::vector<uint32_t> columns;
  columns.reserve(cell.size() * repeat);
  const uint32_t underline =
      style.underline ? (fine ? 3u << (2 * underlinePin) : 1u << underlinePin)
                      : 0u;
  for (const uint32_t column : cell) {
    uint32_t mask = column | underline;
    // Fine rows are twice as tall by their step; draft rows are doubled.
    if (style.doubleHeight && !fine) mask = DoubleHeight(mask);
    columns.insert(columns.end(), repeat, mask);
  }
  return columns;
}

std::vector<Dot> Dots(const PageModel& model) {
  std::vector<Dot> dots;
  // Steps are in half units, and the default 6 is 3 paper units a pin. Multiplying before halving
  // keeps odd steps from drifting: 3 halves give offsets 0, 1, 3, 4.
  const auto add = [&dots](int x, int y, uint32_t mask, int halves = 6) {
    for (int pin = 0; mask != 0; ++pin, mask >>= 1) {
      if (mask & 1) dots.push_back({x, y + pin * halves / 2});
    }
  };
  for (const ImageMark& mark : model.images()) {
    const std::vector<uint16_t>& columns = model.pattern(mark.pattern);
    for (size_t i = 0; i < columns.size(); ++i) {
      add(mark.x + static_cast<int>(i) * mark.columnPitch, mark.y, columns[i]);
    }
  }
  for (const TextRun& run : model.texts()) {
    const std::vector<Strike> strikes = Strikes(run.style);
    for (size_t k = 0; k < run.chars.size(); ++k) {
      const auto glyph = static_cast<uint8_t>(run.chars[k]);
      const auto columns = CharacterColumns(glyph, run.style);
      const int pitch = ColumnPitch(glyph, run.style);
      const int halves = RowStepHalves(glyph, run.style);
      const int cellX = run.x + static_cast<int>(k) * run.advance;
      // Each strike lays down the whole glyph again, so a place struck twice is listed twice.
      for (const Strike& strike : strikes) {
        for (size_t c = 0; c < columns.size(); ++c) {
          add(cellX + static_cast<int>(c) * pitch + strike.dx,
              run.y + strike.dy, columns[c], halves);
        }
      }
    }
  }
  return dots;
}

DotGrid PictureGrid(const PageModel& model, const Picture& picture) {
  DotGrid grid;
  grid.width = picture.columns;
  // Rounded up, so a partly filled last row still gets its cells.
  grid.height = (picture.bottom - picture.top + pinPitch - 1) / pinPitch;
  grid.dots.assign(
      static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height), 0);
  for (size_t m = 0; m < picture.markCount; ++m) {
    const ImageMark& mark = model.images()[picture.firstMark + m];
    // The added unit lets a band that lies one unit short of a whole row count as on it.
    const int rowOffset = (mark.y - picture.top + 1) / pinPitch;
    const std::vector<uint16_t>& columns = model.pattern(mark.pattern);
    for (int x = 0; x < grid.width; ++x) {
      // Pictures joins only bands with equal column counts, so x is in range for each pattern
      // here.
      const uint16_t mask = columns[static_cast<size_t>(x)];
      for (int pin = 0; pin < 16; ++pin) {
        const int y = rowOffset + pin;
        // Pins below the grid are dropped; where bands overlap, a cell is simply set again.
        if ((mask & (1u << pin)) && y < grid.height) {
          grid.dots[static_cast<size_t>(y * grid.width + x)] = 1;
        }
      }
    }
  }
  return grid;
}

int PrintableHeight(const Paper& paper) {
  const double heightMm = paper.heightMm - 2 * paper.marginMm;
  // At least 1, or margins that use up the sheet would keep Paginate from moving down.
  return std::max(1, static_cast<int>(heightMm / 25.4 * unitsDownPerInch));
}

int PowerOnFormLength(const Paper& paper) {
  return paper.cutSheet ? 11 * unitsDownPerInch : PrintableHeight(paper);
}

namespace {

// Whether any mark begins on the page.
bool Printed(const PageModel& model, const PageSpan& page) {
  const auto on = [&page](int y) { return y >= page.top && y < page.bottom; };
  return std::any_of(model.texts().begin(), model.texts().end(),
                     [&](const TextRun& run) { return on(run.y); }) ||
         std::any_of(model.images().begin(), model.images().end(),
                     [&](const ImageMark& mark) { return on(mark.y); });
}

}  // namespace

std::vector<PageSpan> Paginate(const PageModel& model, const Paper& paper) {
  const int end = std::max(1, model.paperEnd());
  std::vector<PageSpan> pages;
  for (int top = 0; top < end;) {
    const int bottom = PageBottom(model, paper, top);
    pages.push_back({top, bottom});
    top = bottom;
  }
  // A sheet is fed for print; a form fed on past at the end is no sheet.
  while (paper.cutSheet && pages.size() > 1 && !Printed(model, pages.back())) {
    pages.pop_back();
  }
  return pages;
}

int PageBottom(const PageModel& model, const Paper& paper, int top) {
  // The setting that holds top is the lowest at or above it, the last
  // given of those at one place; the next one below ends its form early.
  FormStart form{0, PowerOnFormLength(paper)};
  long long next = paperLimit + 1LL;
  for (const FormStart& set : model.forms()) {
    if (paper.fixedPages) break;
    if (set.top <= top && set.top >= form.top) {
      form = set;
    } else if (set.top > top) {
      next = std::min<long long>(next, set.top);
    }
  }
  const long long length = std::max(1, form.length);
  const long long bottom = form.top + ((top - form.top) / length + 1) * length;
  return static_cast<int>(std::min(bottom, next));
}

bool OnPage(const Paper& paper, const PageSpan& page, int top, int bottom) {
  if (paper.cutSheet) return top >= page.top && top < page.bottom;
  return page.bottom > top && page.top < bottom;
}

SheetFit FitOnSheet(const Paper& paper, const PageSpan& page) {
  constexpr double pointsPerMm = 72 / 25.4;
  SheetFit fit;
  fit.leftPt = fit.topPt = paper.marginMm * pointsPerMm;
  fit.widthPt = (paper.widthMm - 2 * paper.marginMm) * pointsPerMm;
  fit.heightPt = (paper.heightMm - 2 * paper.marginMm) * pointsPerMm;
  if (!paper.fit) return fit;
  // A dot more each way: the outer dots stand half a dot inside.
  const double widthPt = paper.pageWidth * 72.0 / unitsAcrossPerInch + 1;
  const double heightPt =
      (page.bottom - page.top) * 72.0 / unitsDownPerInch + 1;
  fit.scale = std::min({1.0, fit.widthPt / widthPt, fit.heightPt / heightPt});
  return fit;
}

}  // namespace vantrel::render
