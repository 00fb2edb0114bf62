// The paper a stream is meant for when none is named. Vantrel's own label
// runs keep their 4-inch label stock; any other stream gets continuous
// paper as wide as its lines: 8.5 inches, or the widest line rounded up to
// a whole inch on a wide carriage. The choice is made from the beginning
// of the stream alone, so a pipe and a file give the same pages and no
// more than the look-ahead is ever held for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "render/escp.h"
#include "render/page_model.h"

namespace vantrel::render {

// The beginning of a stream the choice is made from.
constexpr size_t paperLookAhead = size_t{64} << 10;
// The widest carriage of the family: 13.6 inches of print.
constexpr int wideCarriage = 136 * unitsAcrossPerInch / 10;
// What the narrow carriage prints across, the right margin at power-on.
constexpr int narrowCarriage = 8 * unitsAcrossPerInch;

// The look-ahead ends at paperLookAhead bytes or once the paper has moved
// past the first page of label stock, whichever comes first: a stream that
// comes slowly is shown page by page all the same.
int FirstPage();

// Tells when enough of a stream has come to choose its paper.
class PaperWatch : PrintSink {
 public:
  PaperWatch();
  // Whether the look-ahead is complete with bytes.
  bool Feed(std::string_view bytes);

 private:
  void Text(TextRun&&) override {}
  void Image(ImageRun&&) override {}
  void PaperAt(int y) override { paper_ = std::max(paper_, y); }
  void FormFeed(int y) override { paper_ = std::max(paper_, y); }
  StreamInterpreter interpreter_;
  size_t held_ = 0;
  int paper_ = 0;
};

struct StreamLook {
  // A run of labels as Vantrel prints them: the reset first, 4/72-inch
  // lines, bands of ESC L, each label 18 lines below the one before, and
  // nothing printed beyond the label stock.
  bool labelRun = false;
  int widest = 0;  // the right edge of the print, on the wide carriage
  // The right edge of the cells, blanks included: beyond the narrow
  // carriage they need the wide one, or the printer would start a line.
  int reach = 0;
};
// From the look-ahead of head; bytes beyond it change nothing.
StreamLook LookAtStream(std::string_view head, const CharacterSet& characters);

struct PaperChoice {
  Paper paper;
  int rightMargin = narrowCarriage;  // for the printer's setup
};
PaperChoice ChoosePaper(const StreamLook& look);
// The printer's page a cut sheet holds: 8 inches across, or as wide as the
// print on the wide carriage.
PaperChoice PageOnSheet(const StreamLook& look, const Paper& sheet);

// Printable width of the paper, in paper units across.
int PrintableWidth(const Paper& paper);

// Passes everything on to a sink and keeps the right edge of the print.
class WidthWatch : public PrintSink {
 public:
  explicit WidthWatch(PrintSink& sink) : sink_(sink) {}
  void Text(TextRun&& run) override;
  void Image(ImageRun&& run) override;
  void PaperAt(int y) override { sink_.PaperAt(y); }
  void FormFeed(int y) override { sink_.FormFeed(y); }
  void FormSet(int top, int length) override { sink_.FormSet(top, length); }
  int widest() const { return widest_; }

 private:
  PrintSink& sink_;
  int widest_ = 0;
};

// The right edge of a text run's last cell that prints (trailing blanks
// draw nothing, unless underlined), and of a bit image's last dot.
int RightEdge(const TextRun& run);
// The right edge of a text run's last cell, blank or not.
int CellsEdge(const TextRun& run);
int RightEdge(const ImageRun& run);

// The line that says how much of the print is beyond the paper; none when
// it all fits.
std::optional<std::string> OutsideThePaper(int widest, const Paper& paper);
// The same for the print deepest below a page's top (paper units down): a
// cut sheet printed at its own size cuts a page longer than it holds.
std::optional<std::string> BelowTheSheet(int deepest, const Paper& paper);

}  // namespace vantrel::render
