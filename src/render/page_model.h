// What the printer put on the paper: text runs and bit-image marks in paper
// units, recorded from the interpreter's events. A band that is printed
// again is kept once; pictures are the bands printed one below the other.
// Every writer draws from this and from nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/braille.h"
#include "render/escp.h"

namespace vantrel::render {

// A dot's centre on the paper.
struct Dot {
  int x = 0;
  int y = 0;
  auto operator<=>(const Dot&) const = default;
};

// One band as printed; its columns are pattern `pattern` of the model.
// Forms of this length begin at top, until the next setting.
struct FormStart {
  int top = 0;
  int length = 0;
};

struct ImageMark {
  int x = 0;
  int y = 0;
  int columnPitch = 0;
  uint32_t pattern = 0;
};

// Bands printed one right below the other at the same place, each line
// after the one before and nothing else graphic between: a picture.
struct Picture {
  size_t firstMark = 0;  // the marks firstMark to firstMark + markCount - 1
  size_t markCount = 0;
  int x = 0;
  int top = 0;
  int bottom = 0;  // below its last dot row
  int columnPitch = 0;
  int columns = 0;
};

// A bit image of exactly one drawn letter, on a printer line that a label's
// picture band began, is kept as that letter's text run, so that the text
// layer carries the letter; any other image stays an image.
class PageModel : public PrintSink {
 public:
  void Text(TextRun&& run) override;
  void Image(ImageRun&& run) override;
  void PaperAt(int y) override;
  void FormFeed(int y) override;
  void FormSet(int top, int length) override;

  const std::vector<TextRun>& texts() const { return texts_; }
  const std::vector<ImageMark>& images() const { return images_; }
  const std::vector<uint16_t>& pattern(uint32_t id) const {
    return patterns_[id];
  }
  size_t patternCount() const { return patterns_.size(); }
  // Where form feeds took the paper, each place once, from the top.
  const std::vector<int>& formFeeds() const { return formFeeds_; }
  // The forms the stream set, in the order set.
  const std::vector<FormStart>& forms() const { return forms_; }
  // Below everything printed and every motion of the paper.
  int paperEnd() const { return paperEnd_; }

  std::vector<Picture> Pictures() const;

 private:
  std::vector<TextRun> texts_;
  std::vector<ImageMark> images_;
  std::vector<std::vector<uint16_t>> patterns_;
  std::vector<int> lowestPins_;  // of each pattern, -1 when blank
  struct PatternHash {
    size_t operator()(const std::vector<uint16_t>& columns) const;
  };
  std::unordered_map<std::vector<uint16_t>, uint32_t, PatternHash> patternIds_;
  std::vector<int> formFeeds_;
  std::vector<FormStart> forms_;
  int paperEnd_ = 0;
  // The printer line of the last label picture band, and right of it.
  int bandY_ = -1;
  int bandRight_ = 0;
};

// A hash of bytes for the tables that find bands and pictures again.
size_t HashBytes(const void* data, size_t bytes);

// The top pin of the line a run was printed on: above it in double height.
inline int LineTop(const TextRun& run) {
  return run.y + (run.style.doubleHeight ? doubleHeightRise : 0);
}

// Below the lowest pin row a run can print: the font's nine, or the
// twelve of a frame piece, twice that in double height.
int TextBottom(const TextRun& run);

// The strikes of a text style, as offsets from the character's place: one,
// two for emphasized or double-strike print, four for both.
struct Strike {
  int dx = 0;
  int dy = 0;
};
std::vector<Strike> Strikes(const TextStyle& style);

// The columns a glyph prints in a style, columnPitch apart: its 12, or 24
// in double width, each column twice; slant, scripts, height and underline
// included. Bit 0 is the top pin row.
std::vector<uint32_t> CharacterColumns(uint8_t glyph, const TextStyle& style);
// Across between those columns, and down between their pin rows in half
// paper units: the letter-quality font is twice as fine both ways.
int ColumnPitch(uint8_t glyph, const TextStyle& style);
int RowStepHalves(uint8_t glyph, const TextStyle& style);

// The character glyph k of a run shows, for the text layer.
char32_t RunCharacter(const TextRun& run, size_t k);

// Every dot centre on the paper, in the order printed.
std::vector<Dot> Dots(const PageModel& model);

// The dots of a picture as a grid: one cell a column and a pin row.
DotGrid PictureGrid(const PageModel& model, const Picture& picture);

// The paper: continuous stock cut into pages of one height, or cut sheets
// with a margin all round. Sizes in millimetres.
struct Paper {
  bool cutSheet = false;
  double widthMm = 101.6;   // 4 inches
  double heightMm = 279.4;  // 11 inches
  double marginMm = 0;
  // On a cut sheet: the printer's page as wide as this (paper units
  // across) and as long as its form is put on the printable area, scaled
  // down to fit when fit is set, else at its own size and cut.
  int pageWidth = 8 * unitsAcrossPerInch;
  bool fit = true;
  // Pages of one height whatever forms the stream sets: labels.
  bool fixedPages = false;
};

// A page holds the paper from top to bottom (paper units down).
struct PageSpan {
  int top = 0;
  int bottom = 0;
};

// Printable height of a page in paper units down.
int PrintableHeight(const Paper& paper);
// The form length at power-on: the stock's own page, or the printer's 11
// inches on cut sheets.
int PowerOnFormLength(const Paper& paper);
// The pages are the printer's forms: from the top of form at power-on, the
// power-on length, then each as the stream sets them. A cut sheet holds one
// form; a blank form at the end of the stream takes none.
std::vector<PageSpan> Paginate(const PageModel& model, const Paper& paper);
// The bottom of the form that holds top, for a model that holds every
// form set at or above top.
int PageBottom(const PageModel& model, const Paper& paper, int top);
// Whether a mark from top to bottom is drawn on a page: on stock wherever
// it reaches, on a cut sheet on the sheet its top is on alone.
bool OnPage(const Paper& paper, const PageSpan& page, int top, int bottom);

// How a cut sheet holds its page: scale times its size, its top left corner
// at the printable area's, in points.
struct SheetFit {
  double scale = 1;
  double leftPt = 0;
  double topPt = 0;
  double widthPt = 0;  // the printable area
  double heightPt = 0;
};
SheetFit FitOnSheet(const Paper& paper, const PageSpan& page);

}  // namespace vantrel::render
