#include "render/label_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "codes/text_column.h"
#include "platform/label_format.h"

namespace vantrel::render {

namespace {

constexpr double unitsAcrossPerPoint = unitsAcrossPerInch / 72.0;
constexpr double unitsDownPerPoint = unitsDownPerInch / 72.0;
constexpr double pointsPerMm = 72.0 / 25.4;
constexpr double halfDot = 0.5;  // a dot reaches this far round its centre

// Rounding of the figures above; less than a hundredth of a dot.
constexpr double slack = 0.01;

struct Extent {
  double left, top, right, bottom;
};

bool Within(const Extent& ink, const LabelBox& box) {
  return ink.left >= box.left - slack && ink.top >= box.top - slack &&
         ink.right <= box.left + box.width + slack &&
         ink.bottom <= box.top + box.height + slack;
}

// How far a label's print, box at scale in the middle of rect, reaches
// beyond the edges of the paper; 0 when it is on the paper.
double BeyondThePaper(const sheets::SheetTemplate& sheet,
                      const sheets::LabelRect& rect, const LabelBox& box,
                      double scale) {
  const double left = rect.x + (rect.width - scale * box.width) / 2;
  const double top = rect.y + (rect.height - scale * box.height) / 2;
  return std::max({0.0, -left, -top,
                   left + scale * box.width - sheet.paperWidth,
                   top + scale * box.height - sheet.paperHeight});
}

// A code in the text column stands on the lines above the picture, from
// the label's top, and may reach further right than the text.
void WithCodeAbove(CodeType type, LabelBox& box) {
  const double above =
      labelLinesAbove * labelLineDots * pinPitch / unitsDownPerPoint;
  box.top -= above;
  box.height += above;
  constexpr int unitsPerColumn = unitsAcrossPerInch / pictureColumnsPerInch;
  const double reach =
      (CodeReachColumns(type) - 1) * unitsPerColumn / unitsAcrossPerPoint +
      2 * halfDot;
  box.width = std::max(box.width, reach);
}

// A product's figures may stray from its paper by a rounding.
constexpr double paperSlackPt = 0.5;

}  // namespace

Paper LabelPaper() {
  static_assert(labelLines * labelLineDots == 72, "a label is an inch");
  Paper paper;
  paper.heightMm = 25.4;
  paper.fixedPages = true;
  return paper;
}

LabelBox TheLabelBox(int lineCharacters, LabelPitch pitch) {
  // A label as the run prints it, from the top left of its inch: the line
  // ends above the picture, then its dot rows 1/72 inch apart; beside them
  // the blanks and the line's characters at pitch, emphasized (a second strike
  // 1/120 inch to the right) but for condensed ones. Half a dot round the dots'
  // centres.
  static_assert(unitsAcrossPerInch * 4 == stockWidthUnits);
  constexpr int lineEndUnits = labelLineDots * pinPitch;
  const int rightUnits = LabelLineUnits(lineCharacters, pitch);
  LabelBox box;
  box.lineCharacters = lineCharacters;
  box.left = -halfDot;
  box.top = labelLinesAbove * lineEndUnits / unitsDownPerPoint - halfDot;
  box.width = rightUnits / unitsAcrossPerPoint + 2 * halfDot;
  box.height = pictureHeight * pinPitch / unitsDownPerPoint;
  return box;
}

double LabelScale(const sheets::SheetTemplate& sheet, const LabelBox& box) {
  const double width = sheet.labelWidth - 2 * sheet.margin;
  const double height = sheet.labelHeight - 2 * sheet.margin;
  if (width <= 0 || height <= 0) return 0;
  return std::min({1.0, width / box.width, height / box.height});
}

double FillScale(const sheets::SheetTemplate& sheet, const LabelBox& box) {
  const double width = sheet.labelWidth - 2 * sheet.margin;
  const double height = sheet.labelHeight - 2 * sheet.margin;
  if (width <= 0 || height <= 0) return 0;
  return std::min(width / box.width, height / box.height);
}

int MostLineCharacters(const sheets::SheetTemplate& sheet, LabelPitch pitch) {
  const double scale = LabelScale(sheet);
  if (scale <= 0) return 0;
  const double width = sheet.labelWidth - 2 * sheet.margin;
  const double units = (width / scale - 2 * halfDot) * unitsAcrossPerPoint;
  return LineCharactersWithin(static_cast<int>(std::floor(units + slack)),
                              pitch);
}

bool PlaceOnSheet(const sheets::SheetTemplate& sheet,
                  const SheetRequest& request, SheetPlacement& placement,
                  std::string& problem) {
  if (request.lineCharacters != defaultLineCharacters ||
      request.pitch != LabelPitch::pica) {
    if (const int most = MostLineCharacters(sheet, request.pitch);
        request.lineCharacters > most) {
      problem = "--width " + std::to_string(request.lineCharacters) + ": " +
                sheet.Name() + " holds lines of " + std::to_string(most) +
                " characters at " + std::string(PitchName(request.pitch));
      return false;
    }
  }
  LabelBox box = TheLabelBox(request.lineCharacters, request.pitch);
  std::optional<CodeType> code;
  if (!request.code.empty()) {
    code = CodeTypeNamed(request.code);
    if (!code) {
      problem = "--code '" + request.code + "': not a type of code";
      return false;
    }
    if (KindOf(*code).shape != CodeShape::Matrix) WithCodeAbove(*code, box);
  }
  const double scale =
      request.fill ? FillScale(sheet, box) : LabelScale(sheet, box);
  if (scale < leastScale) {
    problem = "--sheet " + request.name + ": the labels would be printed at " +
              std::to_string(static_cast<int>(std::lround(scale * 100))) +
              " %; the least readable scale is " +
              std::to_string(static_cast<int>(std::lround(leastScale * 100))) +
              " %";
    return false;
  }
  if (code) {
    if (const std::string bars = ScaledBarsProblem(*code, scale, request.dotMm);
        !bars.empty()) {
      problem = "--sheet " + request.name + ": at " +
                std::to_string(static_cast<int>(std::lround(scale * 100))) +
                " % the " + std::string(KindOf(*code).title) +
                " leaves its tolerances: " + bars;
      return false;
    }
  }
  placement = {};
  placement.sheet = sheet;
  placement.rects = sheets::LabelRects(sheet);
  // A label printed off the paper is lost: the template is wrong.
  for (size_t slot = 0; slot < placement.rects.size(); ++slot) {
    const double beyond =
        BeyondThePaper(sheet, placement.rects[slot], box, scale);
    if (beyond <= paperSlackPt) continue;
    char figures[96];
    std::snprintf(figures, sizeof figures,
                  " reaches %.1f mm beyond its paper (%.1f x %.1f mm)",
                  beyond / pointsPerMm, sheet.paperWidth / pointsPerMm,
                  sheet.paperHeight / pointsPerMm);
    problem = "--sheet " + request.name + ": label " +
              std::to_string(slot + 1) + " of the " +
              std::to_string(placement.rects.size()) + " of " + sheet.Name() +
              figures + ": its template is wrong";
    return false;
  }
  if (request.firstLabel < 1 ||
      static_cast<size_t>(request.firstLabel) > placement.rects.size()) {
    problem = "--first-label " + std::to_string(request.firstLabel) + ": " +
              sheet.Name() + " has " + std::to_string(placement.rects.size()) +
              " labels a sheet";
    return false;
  }
  placement.scale = scale;
  placement.box = box;
  placement.firstLabel = request.firstLabel;
  placement.outline = request.outline;
  placement.offsetXPt = request.offsetXMm * pointsPerMm;
  placement.offsetYPt = request.offsetYMm * pointsPerMm;
  return true;
}

SheetChoice ChooseSheet(const SheetRequest& request,
                        const std::vector<std::filesystem::path>& folders,
                        const std::function<void()>& between) {
  SheetChoice choice;
  const sheets::SheetCatalog catalog = sheets::LoadSheets(folders, between);
  if (!catalog.notes.empty()) {
    choice.note = "label sheets passed over: ";
    for (size_t i = 0; i < catalog.notes.size(); ++i) {
      choice.note += (i ? "; " : "") + catalog.notes[i];
    }
  }
  const sheets::SheetTemplate* sheet =
      sheets::FindSheet(catalog, request.name, choice.problem);
  if (sheet == nullptr) return choice;
  choice.ok = PlaceOnSheet(*sheet, request, choice.placement, choice.problem);
  return choice;
}

size_t SheetCount(const SheetPlacement& placement, size_t labels) {
  const size_t perSheet = placement.rects.size();
  const size_t slots = static_cast<size_t>(placement.firstLabel - 1) + labels;
  return std::max<size_t>(1, (slots + perSheet - 1) / perSheet);
}

LabelSpot SpotOf(const SheetPlacement& placement, size_t label) {
  const size_t slot = static_cast<size_t>(placement.firstLabel - 1) + label;
  return {slot / placement.rects.size(), slot % placement.rects.size()};
}

LabelTransform TransformOf(const SheetPlacement& placement, size_t slot) {
  const LabelBox& box = placement.box;
  const sheets::LabelRect& rect = placement.rects[slot];
  const double s = placement.scale;
  return {rect.x + (rect.width - s * box.width) / 2 - s * box.left +
              placement.offsetXPt,
          rect.y + (rect.height - s * box.height) / 2 - s * box.top +
              placement.offsetYPt,
          s};
}

void InkCheck::Label(const PageView& label, const LabelBox& box) {
  lineCharacters_ = box.lineCharacters;
  const double bandTop = label.span.top / unitsDownPerPoint;
  bool beyond = false;
  const auto check = [&](int top, const Extent& ink) {
    if (top < label.span.top || top >= label.span.bottom) return;
    const Extent inBand = {ink.left, ink.top - bandTop, ink.right,
                           ink.bottom - bandTop};
    if (!Within(inBand, box)) beyond = true;
  };
  for (const size_t i : label.onPage) {
    const Picture& picture = label.pictures[i];
    check(picture.top,
          {picture.x / unitsAcrossPerPoint - halfDot,
           picture.top / unitsDownPerPoint - halfDot,
           (picture.x + (picture.columns - 1) * picture.columnPitch) /
                   unitsAcrossPerPoint +
               halfDot,
           picture.bottom / unitsDownPerPoint - halfDot});
  }
  for (const size_t i : label.texts) {
    const TextRun& run = label.model.texts()[i];
    // A character's cell, and the second strike of emphasized print.
    const int right = run.x + static_cast<int>(run.chars.size()) * run.advance +
                      (run.style.emphasized ? emphasisShift : 0);
    check(run.y, {run.x / unitsAcrossPerPoint - halfDot,
                  run.y / unitsDownPerPoint - halfDot,
                  right / unitsAcrossPerPoint + halfDot,
                  TextBottom(run) / unitsDownPerPoint - halfDot});
  }
  if (!beyond) return;
  if (first_.size() < named_) first_.push_back(label.number + 1);
  ++beyond_;
}

std::string InkCheck::Line() const {
  if (beyond_ == 0) return {};
  std::string line = beyond_ == 1 ? "label " : "labels ";
  for (size_t i = 0; i < first_.size(); ++i) {
    line += (i ? ", " : "") + std::to_string(first_[i]);
  }
  if (beyond_ > first_.size()) {
    line += " and " + std::to_string(beyond_ - first_.size()) + " more";
  }
  return line + (beyond_ == 1 ? " reaches" : " reach") +
         " beyond a label's picture and " + std::to_string(lineCharacters_) +
         " characters: cut off at the label's edge";
}

}  // namespace vantrel::render
