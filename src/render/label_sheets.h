// Labels of the stream put on the labels of a sheet product. A label of
// the stream is the inch of paper it was printed on: label k of a run
// holds the paper from k to k + 1 inches below its top of form. Its ink
// stays within one box (LabelBox), which is scaled by one factor for the
// whole run to fit the product's label less its margin, never enlarged
// unless asked to fill it, and centred in each label rectangle.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "outputs/sheet_request.h"
#include "platform/label_pitch.h"
#include "render/page_model.h"
#include "render/page_stream.h"
#include "sheets/sheet_templates.h"

namespace vantrel::render {

// The box a label's ink keeps to, in points from the top left of its inch
// of paper: left of the picture's first dot column, above its first dot row.
struct LabelBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  int lineCharacters = defaultLineCharacters;  // beside the picture
};
// For lines of so many characters at pitch.
LabelBox TheLabelBox(int lineCharacters = defaultLineCharacters,
                     LabelPitch pitch = LabelPitch::pica);

// Paper units down from one label of the stream to the next: 1 inch.
constexpr int labelPitch = unitsDownPerInch;

// The paper a stream is cut into for sheets: a page an inch, one label.
Paper LabelPaper();

// Below this the labels are too small to read, and the product is refused.
constexpr double leastScale = 0.6;

// What a command line asks of a sheet.
using outputs::SheetRequest;

// A product with the run's labels placed on it.
struct SheetPlacement {
  sheets::SheetTemplate sheet;
  std::vector<sheets::LabelRect> rects;  // in filling order
  double scale = 1;
  int firstLabel = 1;  // the slot of the first sheet the run starts on
  bool outline = false;
  double offsetXPt = 0;
  double offsetYPt = 0;
  LabelBox box = TheLabelBox();
};

// The largest scale, at most 1, at which the box fits the product's label
// less its margin on both sides.
double LabelScale(const sheets::SheetTemplate& sheet,
                  const LabelBox& box = TheLabelBox());

// The same without the bound of 1, for --fill: the box enlarged to the
// label less its margin, by one factor so that dots stay round.
double FillScale(const sheets::SheetTemplate& sheet,
                 const LabelBox& box = TheLabelBox());

// The most characters a line at pitch may have on the product's label:
// what fits at the scale that lines of the entry screen's 22 characters
// are printed at, so that longer lines never make a label smaller.
int MostLineCharacters(const sheets::SheetTemplate& sheet, LabelPitch pitch);

// The placement of a request on a product; false, with why in problem,
// when its labels would be printed below the least readable scale, its
// lines are longer than MostLineCharacters or the first label is not on
// the sheet.
bool PlaceOnSheet(const sheets::SheetTemplate& sheet,
                  const SheetRequest& request, SheetPlacement& placement,
                  std::string& problem);

// The product the request names, from the built-in ones and the template
// folders, placed. Files of the folders that could not be read are said
// in one note.
struct SheetChoice {
  bool ok = false;
  SheetPlacement placement;
  std::string problem;  // when not ok
  std::string note;     // empty when every file was read
};
// between is called before each template file is read, and may throw.
SheetChoice ChooseSheet(const SheetRequest& request,
                        const std::vector<std::filesystem::path>& folders,
                        const std::function<void()>& between = nullptr);

// Sheets that a run of labels takes.
size_t SheetCount(const SheetPlacement& placement, size_t labels);

// Where a label of the run (from 0) goes: its sheet and its rectangle.
struct LabelSpot {
  size_t sheet = 0;
  size_t slot = 0;  // into rects
};
LabelSpot SpotOf(const SheetPlacement& placement, size_t label);

// Where a label's inch of paper lands on its page: a point (x, y) of it,
// in points from its top left, lands at (originX + scale x, originY +
// scale y). Offset included.
struct LabelTransform {
  double originX = 0;
  double originY = 0;
  double scale = 1;
};
LabelTransform TransformOf(const SheetPlacement& placement, size_t slot);

// Where the labels of a stream go as they come, a page of LabelPaper a
// label. A label without ink is placed only once a label with ink follows,
// so paper fed on after the last label takes no sheet. begin(sheet) and
// end(sheet) are called around each sheet, a full one ended at once.
class SheetFill {
 public:
  explicit SheetFill(const SheetPlacement& placement) : placement_(placement) {}
  // The slot of the label on the sheet begun for it; false for a blank.
  template <class Begin, class End>
  bool Place(const PageView& label, Begin begin, End end, size_t& slot) {
    if (label.onPage.empty() && label.texts.empty()) return false;
    const LabelSpot spot = SpotOf(placement_, label.number);
    if (!open_) begin(sheet_);
    open_ = true;
    while (sheet_ < spot.sheet) {
      end(sheet_++);
      begin(sheet_);
    }
    slot = spot.slot;
    return true;
  }
  // After the label on slot is drawn.
  template <class End>
  void Drawn(size_t slot, End end) {
    if (slot + 1 < placement_.rects.size()) return;
    end(sheet_++);
    open_ = false;
  }
  // The run is over: a sheet still open ends; a run without a label
  // still makes its first sheet.
  template <class Begin, class End>
  void Finish(Begin begin, End end) {
    if (!open_ && sheet_ == 0) {
      begin(sheet_);
      open_ = true;
    }
    if (open_) end(sheet_++);
    open_ = false;
  }
  size_t sheets() const { return sheet_ + (open_ ? 1 : 0); }

 private:
  const SheetPlacement& placement_;
  size_t sheet_ = 0;
  bool open_ = false;
};

// The labels (from 1) whose ink reaches beyond the box, which a sheet cuts
// off at the label's edge, gathered label by label: the first few by
// number, the rest counted, so that a long run holds no list of them.
class InkCheck {
 public:
  void Label(const PageView& label, const LabelBox& box = TheLabelBox());
  // A line for the run; empty when none.
  std::string Line() const;

 private:
  static constexpr size_t named_ = 5;
  std::vector<size_t> first_;
  size_t beyond_ = 0;
  int lineCharacters_ = defaultLineCharacters;
};

}  // namespace vantrel::render
