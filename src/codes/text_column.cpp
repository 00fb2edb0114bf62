// Where a postal or linear code goes. The picture's place (88 x 52 dots)
// is far too narrow: an Intelligent Mail barcode is 65 bars, 2.7 inches.
// So the code stands in the text column, where pica text starts (136 dot
// columns from the label's left), on the dot rows above the label's first
// line of text, less one row kept clear of the text's top: with the 3
// lines of the entry screen (first line beside band 2) 15 rows, the 3
// lines above the picture and band 1's rows beside it; with 1, 2, 4 or 6
// lines as many; with 5 or 7 lines (a line beside band 1) 11, which hold
// the Intelligent Mail barcode alone. Nothing moves the text, and a label
// stays 18 line ends of 4/72 inch.
//
// Bars taller than a line feed are spread over the three lines above the
// picture as the picture's rows are over its bands: the first two lines'
// bit images (ESC L, 120 columns an inch) fire their top four pins, the
// four dot rows down to the next line; the third fires all eight, so that
// its lower four fall beside band 1, where nothing else prints in the text
// column. Each image starts at the label's left edge, blank up to the
// code. The lines stay 4/72 inch apart, the band lines carry what they
// always carry, and no other command is needed: the stream stays a label
// run.
//
// The pins stand 1/72 inch apart and the columns 1/120, but a dot's ink is
// the ribbon's: 0.40 mm across on a worn ribbon, 0.45 on a fresh one
// (platform/dot_size.h). So the ink of n pins is (n - 1)/72 inch plus a
// dot high, and a bar of k columns (k - 1)/120 inch plus a dot wide. Every
// bar is 1 column, the dot alone (0.0157-0.0177 inch, 0.40-0.45 mm; a
// second column would make 0.61-0.66 mm, too wide for Australia Post), at
// a pitch of 5 columns (24 bars an inch) or 6 (20); trackers are 3 pins,
// 2/72 inch plus a dot (0.0435-0.0455 inch, 1.11-1.16 mm). The
// authorities' figures, and what prints across the ribbon's range:
// - USPS Intelligent Mail barcode (USPS-B-3200): full bar 0.125-0.165
//   inch, tracker 0.039-0.057, bar 0.015-0.025 wide, 20-24 bars an inch.
//   Printed: full 11 pins (0.155-0.157), pitch 5: 6 would make it 3.2
//   inches, beyond 4-inch stock from the text column.
// - Royal Mail 4-state customer code (Royal Mail's customer barcoding
//   guide, as printers' barcode descriptors repeat it): bar 0.38-0.63 mm,
//   20-24 bars an inch, tracker 1.02-1.52 mm, ascender and descender
//   1.60-2.16 mm beyond it, so a full bar 4.22-5.84 mm. Printed: ascender
//   and descender 5 pins (1.76 mm, the dot's spread cancels), full 13
//   (4.63-4.68 mm; 14 cannot centre a tracker of 3), pitch 6 where it
//   fits, else 5. Mailmark's 4-state barcode and PostNL's KIX code use
//   the same bars.
// - Australia Post 4-state barcode (its customer barcoding technical
//   standard): full bar 4.2-5.8 mm, tracker 1.0-1.6 mm, bar 0.4-0.6
//   mm, 22-25 bars an inch. Printed: full 13 pins, pitch 5; a worn
//   ribbon's bar is at the least.
// The bare wire's dot (1/72 inch, 0.353 mm) would keep the heights but
// make every bar too thin (0.0139 inch): these bars need the ribbon.
// A sheet that scales the label down shrinks all of these.
//
// Code 128 has modules of 2 dot columns (1/60 inch); a dot's ink reaches
// past its column, so a bar of k modules fires 2k - 1 columns, which comes
// out as near k modules as columns allow. Its bars fill the room's rows;
// its quiet zone of 10 modules lies between the picture and the code, and
// must fit before the stock's 4 inches on the right.
#include "codes/text_column.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/label_format.h"
#include "platform/label_pitch.h"

namespace vantrel {

namespace {

constexpr double pinsPerInch = 72.0;
constexpr double columnsPerInch = pictureColumnsPerInch;
constexpr double mmPerInch = 25.4;
constexpr int unitsPerColumn = 1440 / pictureColumnsPerInch;
constexpr int stockColumns = stockWidthUnits / unitsPerColumn;
constexpr int picaBlankColumns = pictureColumnsPerInch / 10;
constexpr int textLeft = pictureWidth + labelTextIndent * picaBlankColumns;
// Kept clear between the code and the first line's characters.
constexpr int rowsBeforeText = 1;
// The lines above the picture, the last with all eight pins.
constexpr int pinsOfImage = 8;
constexpr int mostRows = (labelLinesAbove - 1) * labelLineDots + pinsOfImage;
constexpr int code128ModuleColumns = 2;
constexpr int code128QuietModules = 10;
constexpr int imbBars = 65;

constexpr double Mm(double mm) { return mm / mmPerInch; }

struct PostalRule {
  CodeType type;
  BarPins pins;
  std::array<int, 2> pitches;  // dot columns, the first that fits; 0 none
  BarTolerances tolerances;
};

constexpr BarTolerances royalMail = {Mm(4.22), Mm(5.84), Mm(1.02), Mm(1.52),
                                     Mm(0.38), Mm(0.63), 20,       24};

constexpr std::array<PostalRule, 5> postalRules = {{
    {CodeType::Imb,
     {4, 3, 1},
     {5, 0},
     {0.125, 0.165, 0.039, 0.057, 0.015, 0.025, 20, 24}},
    {CodeType::Rm4scc, {5, 3, 1}, {6, 5}, royalMail},
    {CodeType::Mailmark, {5, 3, 1}, {6, 5}, royalMail},
    {CodeType::Kix, {5, 3, 1}, {6, 5}, royalMail},
    {CodeType::AusPost,
     {5, 3, 1},
     {5, 0},
     {Mm(4.2), Mm(5.8), Mm(1.0), Mm(1.6), Mm(0.4), Mm(0.6), 22, 25}},
}};

const PostalRule& RuleOf(CodeType type) {
  const auto* rule =
      std::find_if(postalRules.begin(), postalRules.end(),
                   [&](const PostalRule& r) { return r.type == type; });
  return rule == postalRules.end() ? postalRules.front() : *rule;
}

std::string Figure(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Fill(TextColumnCode& code, int row, int column) {
  code.dark[static_cast<size_t>(row) * static_cast<size_t>(code.columns) +
            static_cast<size_t>(column)] = 1;
}

std::optional<TextColumnCode> FourState(const Symbol& symbol, int roomRows,
                                        std::string* problem) {
  const CodeKind& kind = KindOf(symbol.type);
  const PostalRule& rule = RuleOf(symbol.type);
  const int full = FullBarPins(symbol.type);
  if (full > roomRows) {
    if (problem) {
      *problem = "the " + std::string(kind.title) + " needs " +
                 std::to_string(full) + " dot rows above the first line, " +
                 "and these labels leave " + std::to_string(roomRows);
    }
    return std::nullopt;
  }
  const int bars = static_cast<int>(symbol.bars.size());
  const int room = stockColumns - textLeft;
  int pitch = 0;
  for (const int p : rule.pitches) {
    if (p > 0 && (bars - 1) * p + rule.pins.barColumns <= room) {
      pitch = p;
      break;
    }
  }
  if (pitch == 0) {
    if (problem) {
      const int closest =
          rule.pitches[1] > 0 ? rule.pitches[1] : rule.pitches[0];
      const int most = (room - rule.pins.barColumns) / closest + 1;
      *problem = "the " + std::string(kind.title) + " of " +
                 std::to_string(bars) +
                 " bars is too long for the label: " + std::to_string(most) +
                 " fit on 4-inch stock";
    }
    return std::nullopt;
  }
  TextColumnCode code;
  code.left = textLeft;
  code.top = (roomRows - full) / 2;
  code.columns = (bars - 1) * pitch + rule.pins.barColumns;
  code.rows = full;
  code.pitchColumns = pitch;
  code.dark.assign(static_cast<size_t>(code.columns * code.rows), 0);
  const int trackerTop = rule.pins.ascenderPins;
  const int trackerBottom = trackerTop + rule.pins.trackerPins;
  for (int bar = 0; bar < bars; ++bar) {
    const BarState state = symbol.bars[static_cast<size_t>(bar)];
    const bool up = state == BarState::Full || state == BarState::Ascender;
    const bool down = state == BarState::Full || state == BarState::Descender;
    const int from = up ? 0 : trackerTop;
    const int to = down ? full : trackerBottom;
    for (int row = from; row < to; ++row) {
      for (int c = 0; c < rule.pins.barColumns; ++c) {
        Fill(code, row, bar * pitch + c);
      }
    }
  }
  return code;
}

std::optional<TextColumnCode> Linear(const Symbol& symbol, int roomRows,
                                     std::string* problem) {
  const ModuleMatrix& modules = symbol.modules;
  const int width = modules.columns * code128ModuleColumns;
  const int quiet = code128QuietModules * code128ModuleColumns;
  if (textLeft + width + quiet > stockColumns || roomRows < 1) {
    if (problem) {
      const int most = (stockColumns - textLeft - quiet) / code128ModuleColumns;
      *problem = "the Code 128 of " + std::to_string(modules.columns) +
                 " modules is too long for the label: " + std::to_string(most) +
                 " fit on 4-inch stock";
    }
    return std::nullopt;
  }
  TextColumnCode code;
  code.left = textLeft;
  code.top = 0;
  code.columns = width;
  code.rows = roomRows;
  code.moduleColumns = code128ModuleColumns;
  code.dark.assign(static_cast<size_t>(code.columns * code.rows), 0);
  for (int m = 0; m < modules.columns; ++m) {
    if (!modules.Dark(0, m)) continue;
    const bool lastOfBar = m + 1 == modules.columns || !modules.Dark(0, m + 1);
    const int columns = code128ModuleColumns - (lastOfBar ? 1 : 0);
    for (int row = 0; row < code.rows; ++row) {
      for (int c = 0; c < columns; ++c) {
        Fill(code, row, m * code128ModuleColumns + c);
      }
    }
  }
  return code;
}

}  // namespace

BarPins BarPinsOf(CodeType type) { return RuleOf(type).pins; }

BarTolerances TolerancesOf(CodeType type) { return RuleOf(type).tolerances; }

int FullBarPins(CodeType type) {
  const BarPins pins = BarPinsOf(type);
  return 2 * pins.ascenderPins + pins.trackerPins;
}

BarSizes SizesOf(CodeType type, int pitchColumns, double scale, double dotMm) {
  const BarPins pins = BarPinsOf(type);
  const double dot = Mm(dotMm);
  BarSizes sizes;
  sizes.full = scale * ((FullBarPins(type) - 1) / pinsPerInch + dot);
  sizes.tracker = scale * ((pins.trackerPins - 1) / pinsPerInch + dot);
  sizes.width = scale * ((pins.barColumns - 1) / columnsPerInch + dot);
  sizes.barsPerInch = columnsPerInch / pitchColumns / scale;
  return sizes;
}

std::string OutOfTolerance(CodeType type, const BarSizes& sizes) {
  const BarTolerances t = TolerancesOf(type);
  // A hundredth of a percent for the rounding of the figures.
  constexpr double slack = 1e-4;
  std::string out;
  const auto check = [&](const char* what, double value, double least,
                         double most, const char* format, const char* unit) {
    if (value >= least * (1 - slack) && value <= most * (1 + slack)) return;
    if (!out.empty()) out += ", ";
    out += std::string(what) + " " + Figure(format, value) + unit + " (" +
           Figure(format, least) + " to " + Figure(format, most) + ")";
  };
  check("full bar", sizes.full, t.fullMin, t.fullMax, "%.4f", " inch");
  check("tracker", sizes.tracker, t.trackerMin, t.trackerMax, "%.4f", " inch");
  check("bar width", sizes.width, t.widthMin, t.widthMax, "%.4f", " inch");
  check("pitch", sizes.barsPerInch, t.barsPerInchMin, t.barsPerInchMax, "%.1f",
        " bars an inch");
  return out;
}

int CodeReachColumns(CodeType type) {
  if (type == CodeType::Imb) {
    const PostalRule& rule = RuleOf(type);
    return textLeft + (imbBars - 1) * rule.pitches[0] + rule.pins.barColumns;
  }
  return stockColumns;
}

std::string ScaledBarsProblem(CodeType type, double scale, double dotMm) {
  if (KindOf(type).shape != CodeShape::FourState) return {};
  const PostalRule& rule = RuleOf(type);
  const int closest = rule.pitches[1] > 0 ? rule.pitches[1] : rule.pitches[0];
  return OutOfTolerance(type, SizesOf(type, closest, scale, dotMm));
}

int RowsAboveText(int firstSlot) {
  return std::min(mostRows, (labelLinesAbove + firstSlot - 1) * labelLineDots -
                                rowsBeforeText);
}

int TextColumnLeft() { return textLeft; }

std::optional<TextColumnCode> CodeInTextColumn(const Symbol& symbol,
                                               int roomRows,
                                               std::string* problem) {
  switch (KindOf(symbol.type).shape) {
    case CodeShape::FourState:
      return FourState(symbol, roomRows, problem);
    case CodeShape::Linear:
      return Linear(symbol, roomRows, problem);
    case CodeShape::Matrix:
      break;
  }
  if (problem) *problem = "a matrix symbol stands in the picture's place";
  return std::nullopt;
}

std::string CodeLineImage(const TextColumnCode& code, int line) {
  const int firstRow = line * labelLineDots;
  const int pins = line == labelLinesAbove - 1 ? pinsOfImage : labelLineDots;
  if (line < 0 || line >= labelLinesAbove || firstRow + pins <= code.top ||
      firstRow >= code.top + code.rows) {
    return {};
  }
  const int count = code.left + code.columns;
  std::string image = "\x1bL";
  image += static_cast<char>(count & 0xFF);
  image += static_cast<char>(count >> 8);
  const size_t data = image.size();
  image.resize(data + static_cast<size_t>(count), '\0');
  for (int pin = 0; pin < pins; ++pin) {
    const int row = firstRow + pin - code.top;
    if (row < 0 || row >= code.rows) continue;
    for (int column = 0; column < code.columns; ++column) {
      if (code.Dark(row, column)) {
        image[data + static_cast<size_t>(code.left + column)] |=
            static_cast<char>(0x80 >> pin);
      }
    }
  }
  return image;
}

}  // namespace vantrel
