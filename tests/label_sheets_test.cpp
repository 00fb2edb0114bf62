// Labels on sheet products: the scale and the place of each label worked
// out from the product's own figures, the ink and the words of every label
// of a rendered run found inside that label's rectangle, a partly used
// sheet, and what is refused.
#include "render/label_sheets.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tools/render_run.h"
#include "platform/dot_size.h"
#include "platform/machine.h"
#include "platform/memory/capture_printer.h"
#include "platform/memory/memory_terminal.h"
#include "printing/bands.h"
#include "printing/print_run.h"
#include "read_file.h"
#include "render/page_stream.h"
#include "render/render_file.h"
#include "render/writers.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

namespace fs = std::filesystem;

// All lengths in these tests are in points, 72 to the inch, with y growing downwards from the top
// of the page.
constexpr double inch = 72;
constexpr double mm = 72 / 25.4;

// A run of labels as the print run sends it, each picture a frame of dots
// round its edge and each label's three lines its own words: L7A, L7B, L7C
// on label 7; longLine, when given, in place of the second line of
// `longLabels` labels from label 2 on.
std::string LabelRun(int labels, const std::string& longLine = {},
                     int longLabels = 1, LabelPitch pitch = LabelPitch::pica) {
  MemoryTerminal terminal;
  CapturePrinter printer;
  Disk disk;
  Machine machine(terminal, printer, disk);
  PrinterSettings settings;
  FillTables(settings);
  BuildPrinterCommands(settings);
  SetLabelPitch(settings, pitch);
  std::string picture(572, '\0');
  for (int row = 0; row < 52; ++row) {
    for (int byte = 0; byte < 11; ++byte) {
      char& at = picture[static_cast<size_t>(row * 11 + byte)];
      if (row == 0 || row == 51) at = '\xFF';
      if (byte == 0) at = static_cast<char>(at | 0x80);
      if (byte == 10) at = static_cast<char>(at | 0x01);
    }
  }
  PictureBands bands;
  PictureToBands(picture, bands);
  machine.SetPrinterWidth(255);
  machine.PrintText(settings.resetCommand);
  machine.PrintText(settings.lineSpacingCommand);
  machine.PrintText(settings.pitchCommand);
  for (int label = 1; label <= labels; ++label) {
    TextSlots slots{};
    const std::string name = "L" + std::to_string(label);
    slots[2] = name + "A";
    const bool isLong =
        !longLine.empty() && label >= 2 && label < 2 + longLabels;
    slots[6] = isLong ? longLine : name + "B";
    slots[10] = name + "C";
    PrintLabel(machine, settings, bands, slots);
  }
  return printer.bytes;
}

// Gives the run as the printer would put it on default paper. No sheet is involved yet, so one
// model can be placed on several products.
PageModel Model(const std::string& bytes) {
  return InterpretJobs(bytes, SplitJobs(bytes), Paper{}).model;
}

SheetPlacement Place(const std::string& name, int firstLabel = 1,
                     bool fill = false) {
  SheetRequest request;
  request.name = name;
  request.firstLabel = firstLabel;
  request.fill = fill;
  const SheetChoice choice = ChooseSheet(request, {});  // built in only
  EXPECT_TRUE(choice.ok) << choice.problem;
  return choice.placement;
}

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  // Edges count as inside, and slack widens all four sides by that many points. A single point is
  // tested by giving it as both corners.
  bool Holds(double left, double top, double right, double bottom,
             double slack) const {
    return left >= x - slack && top >= y - slack &&
           right <= x + width + slack && bottom <= y + height + slack;
  }
};

// A product's geometry as its template gives it, in points: one layout.
struct Product {
  std::string name;
  int across, down;
  // x0 and y0 are the top left corner of the first label; dx and dy are steps from one label's
  // corner to the next, so they include the gap.
  double x0, y0, dx, dy, width, height, margin;
  double paperWidth, paperHeight;
  // Slots count from 0 along a row, then down. Slot 4 with 3 across is column 1 of row 1, so on
  // the 5160 its corner lies at 0.15625 + 2.78125 = 2.9375 inches across and 0.5 + 1 = 1.5 inches
  // down. The division must stay a whole-number one.
  Rect RectOf(int slot) const {
    return {x0 + (slot % across) * dx, y0 + (slot / across) * dy, width,
            height};
  }
};

// The figures are written out here and not taken from the code under test, so a wrong built-in
// template cannot confirm itself. Columns leave a gap of 2.78125 - 2.625 = 0.15625 inch; rows
// touch, as the step down equals the height.
const Product avery5160 = {
    "5160",         3,        10,           0.15625 * inch, 0.5 * inch,
    2.78125 * inch, 1 * inch, 2.625 * inch, 1 * inch,       0.0625 * inch,
    8.5 * inch,     11 * inch};
// The columns are 292 - 280.9 = 11.1 points apart and the rows touch. Seven rows end at 43 + 7 *
// 108 = 799 points on a page of about 842.
const Product averyL7163 = {"L7163", 2,     7,   9.5, 43,       292,
                            108,     280.9, 108, 5,   210 * mm, 297 * mm};

TEST(LabelSheets, TheBoxAndTheScale) {
  const LabelBox box = TheLabelBox();
  // 88 columns at 120 an inch, 26 characters at 10 an inch, 1/120 inch of
  // emphasis and a dot; 52 rows below three line ends of 4/72 inch.
  EXPECT_NEAR(box.width, (88.0 / 120 + 26.0 / 10 + 1.0 / 120) * inch + 1, 1e-9);
  EXPECT_NEAR(box.height, 52, 1e-9);
  // Three line ends of 4 points lead to 12, and the box begins half a point above that.
  EXPECT_NEAR(box.top, 12 - 0.5, 1e-9);
  const SheetPlacement letter = Place("5160");
  // The width decides: 2.5 inches are 180 points, and 180 / 241.6 is about 0.745. The height alone
  // would allow 63 / 52, more than full size.
  EXPECT_NEAR(letter.scale, (2.625 - 2 * 0.0625) * inch / box.width, 1e-9);
  EXPECT_NEAR(letter.scale, 0.745, 0.001);
  // Labels that fit keep the size the printer gives them.
  EXPECT_EQ(Place("Avery L7163").scale, 1.0);

  // A copy of the 5160 with a smaller label, its margins kept. The width gives (126 - 9) / 241.6,
  // about 48 %, and the height (36 - 9) / 52, about 52 %; the smaller one is reported.
  sheets::SheetTemplate tiny = letter.sheet;
  tiny.part = "TINY";
  tiny.labelWidth = 1.75 * inch;
  tiny.labelHeight = 0.5 * inch;
  SheetPlacement placement;
  std::string problem;
  SheetRequest request;
  request.name = "tiny";
  EXPECT_FALSE(PlaceOnSheet(tiny, request, placement, problem));
  // The message repeats the name as it was asked for, tiny, and not the part TINY.
  EXPECT_EQ(problem,
            "--sheet tiny: the labels would be printed at 48 %; the least "
            "readable scale is 60 %");
  // The request still says tiny, yet the message names Avery 5160: here the name comes from the
  // template. 31 is the first number past its 30 labels.
  request.firstLabel = 31;
  EXPECT_FALSE(PlaceOnSheet(letter.sheet, request, placement, problem));
  EXPECT_EQ(problem, "--first-label 31: Avery 5160 has 30 labels a sheet");
}

// --fill enlarges the box by one factor to the label less its margin,
// as far as the narrower way allows; a label smaller than the box is
// scaled as without it.
TEST(LabelSheets, FillEnlargesTheLabelsToTheProductsLabel) {
  const LabelBox box = TheLabelBox();
  const struct {
    std::string name;
    double scale;
  } cases[] = {
      {"Avery L7163", (averyL7163.width - 2 * averyL7163.margin) / box.width},
      {"5160", (2.625 - 2 * 0.0625) * inch / box.width},
  };
  for (const auto& c : cases) {
    SheetRequest request;
    request.name = c.name;
    request.fill = true;
    const SheetChoice choice = ChooseSheet(request, {});
    ASSERT_TRUE(choice.ok) << choice.problem;
    EXPECT_NEAR(choice.placement.scale, c.scale, 1e-9) << c.name;
    const sheets::SheetTemplate& sheet = choice.placement.sheet;
    EXPECT_LE(box.height * choice.placement.scale,
              sheet.labelHeight - 2 * sheet.margin);
  }
  EXPECT_NEAR(cases[0].scale, 1.12, 0.01);
  // Lines of the widest pitch fill it by their own box.
  SheetRequest wide;
  wide.name = "Avery L7163";
  wide.fill = true;
  wide.lineCharacters = 47;
  wide.pitch = LabelPitch::condensed;
  const SheetChoice condensed = ChooseSheet(wide, {});
  ASSERT_TRUE(condensed.ok) << condensed.problem;
  EXPECT_NEAR(condensed.placement.scale,
              FillScale(condensed.placement.sheet,
                        TheLabelBox(47, LabelPitch::condensed)),
              1e-12);
  EXPECT_GE(condensed.placement.scale, 1.0);
}

TEST(LabelSheets, AProductThatPutsLabelsOffItsPaperIsRefused) {
  const sheets::SheetTemplate letter = Place("5160").sheet;
  struct Case {
    const char* name;
    sheets::SheetLayout layout;
    double paperPt;  // square paper; 0 keeps Letter
    const char* problem;
  };
  // The print is 180 x 38.7 pt, in the middle of labels of 189 x 72 pt.
  const Case cases[] = {
      {"backwards",
       {3, 10, 0.15625 * inch, 0.5 * inch, -2.78125 * inch, inch},
       0,
       "label 1 of the 30 of Avery BAD reaches 135.7 mm beyond its paper "
       "(215.9 x 279.4 mm)"},
      {"far away",
       {3, 10, 900 * inch, 0.5 * inch, 2.78125 * inch, inch},
       0,
       "label 1 of the 30 of Avery BAD reaches 22709.2 mm beyond its paper "
       "(215.9 x 279.4 mm)"},
      {"one point", letter.layouts[0], 1,
       "label 1 of the 30 of Avery BAD reaches 68.7 mm beyond its paper "
       "(0.4 x 0.4 mm)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sheets::SheetTemplate bad = letter;
    bad.part = "BAD";
    bad.layouts = {c.layout};
    if (c.paperPt > 0) bad.paperWidth = bad.paperHeight = c.paperPt;
    SheetRequest request;
    request.name = "bad";
    SheetPlacement placement;
    std::string problem;
    EXPECT_FALSE(PlaceOnSheet(bad, request, placement, problem));
    EXPECT_EQ(problem, std::string("--sheet bad: ") + c.problem +
                           ": its template is wrong");
  }
  // A label over the edge whose print is on the paper is taken.
  sheets::SheetTemplate edge = letter;
  edge.layouts[0].x0 = -0.05 * inch;
  SheetRequest request;
  request.name = "edge";
  SheetPlacement placement;
  std::string problem;
  EXPECT_TRUE(PlaceOnSheet(edge, request, placement, problem)) << problem;
}

// A code in the text column stands on the three lines above the picture
// and may reach the stock's 4 inches: the box takes both in. A postal
// code's bars must keep their tolerances at the scale the box gets.
TEST(LabelSheets, ACodeAboveTheTextWidensTheBoxAndItsBarsKeepTheirSizes) {
  const sheets::SheetTemplate l7163 = Place("Avery L7163").sheet;
  SheetRequest request;
  request.name = "Avery L7163";
  SheetPlacement placement;
  std::string problem;
  request.code = "code128";
  ASSERT_TRUE(PlaceOnSheet(l7163, request, placement, problem)) << problem;
  EXPECT_NEAR(placement.box.top, -0.5, 1e-9);
  EXPECT_NEAR(placement.box.height, 52 + 12, 1e-9);
  EXPECT_NEAR(placement.box.width, 479.0 / 120 * inch + 1, 1e-9);
  EXPECT_NEAR(placement.scale, 270.9 / placement.box.width, 1e-9);
  // 65 bars at 24 an inch reach 3.81 inches, of L7163's 3.76.
  request.code = "imb";
  EXPECT_FALSE(PlaceOnSheet(l7163, request, placement, problem));
  EXPECT_EQ(problem,
            "--sheet Avery L7163: at 99 % the USPS Intelligent Mail barcode "
            "leaves its tolerances: pitch 24.3 bars an inch (20.0 to 24.0)");
  // A label of 4.25 inches takes it as printed.
  sheets::SheetTemplate wide = l7163;
  wide.labelWidth = 4.25 * inch;
  wide.labelHeight = 1.5 * inch;
  wide.paperWidth = 9 * inch;
  ASSERT_TRUE(PlaceOnSheet(wide, request, placement, problem)) << problem;
  EXPECT_EQ(placement.scale, 1.0);
  EXPECT_NEAR(placement.box.width, 456.0 / 120 * inch + 1, 1e-9);
  // Its bars are measured on the dots drawn: the bare wire's are too thin.
  request.dotMm = pinDotMm;
  EXPECT_FALSE(PlaceOnSheet(wide, request, placement, problem));
  EXPECT_EQ(problem,
            "--sheet Avery L7163: at 100 % the USPS Intelligent Mail barcode "
            "leaves its tolerances: bar width 0.0139 inch (0.0150 to 0.0250)");
  request.dotMm = 0.45;
  EXPECT_TRUE(PlaceOnSheet(wide, request, placement, problem)) << problem;
  request.dotMm = defaultDotMm;
  // A code in the picture's place changes nothing.
  request.code = "qr";
  ASSERT_TRUE(PlaceOnSheet(l7163, request, placement, problem)) << problem;
  EXPECT_NEAR(placement.box.top, TheLabelBox().top, 1e-9);
  request.code = "ean";
  EXPECT_FALSE(PlaceOnSheet(l7163, request, placement, problem));
  EXPECT_EQ(problem, "--code 'ean': not a type of code");
}

TEST(LabelSheets, LabelsFillTheSheetsInOrder) {
  const SheetPlacement placement = Place("5160", 5);
  // Starting at label 5 leaves 26 places on the first sheet, so 26 labels just fill it and a 27th
  // opens the second. An empty run still counts as one sheet.
  EXPECT_EQ(SheetCount(placement, 26), 1u);
  EXPECT_EQ(SheetCount(placement, 27), 2u);
  EXPECT_EQ(SheetCount(placement, 0), 1u);
  EXPECT_EQ(SpotOf(placement, 0).sheet, 0u);
  // SpotOf counts labels and slots from 0, while a request's first label counts from 1. Label 0
  // goes to slot 4, and label 26 to 4 + 26 = 30, which is slot 0 of sheet 1.
  EXPECT_EQ(SpotOf(placement, 0).slot, 4u);
  EXPECT_EQ(SpotOf(placement, 26).sheet, 1u);
  EXPECT_EQ(SpotOf(placement, 26).slot, 0u);
  // The box centred in the label, and the offset on top.
  SheetRequest request{"5160", 1, false, 2, -3};
  SheetPlacement moved;
  std::string problem;
  ASSERT_TRUE(PlaceOnSheet(placement.sheet, request, moved, problem));
  const LabelBox box = TheLabelBox();
  const LabelTransform to = TransformOf(moved, 4);
  const Rect rect = avery5160.RectOf(4);
  // The transform takes box coordinates to the page by scaling first and then adding the origin.
  const double left = to.originX + to.scale * box.left;
  const double top = to.originY + to.scale * box.top;
  // With the 2 mm shift taken out, the gaps left and right must be equal. The box is 180 points
  // wide in a label of 189, so each gap is 4.5; the shift of 5.67 makes the left one 10.17 and the
  // right one -1.17.
  EXPECT_NEAR(left - rect.x - 2 * mm,
              rect.x + rect.width - (left + to.scale * box.width) + 2 * mm,
              1e-9);
  // The same for the height, where the offset of -3 mm moves the box up.
  EXPECT_NEAR(top - rect.y + 3 * mm,
              rect.y + rect.height - (top + to.scale * box.height) - 3 * mm,
              1e-9);
}

// The words of a PDF with their boxes, page by page, from pdftotext -bbox.
struct Word {
  std::string text;
  double left, top, right, bottom;
};
std::vector<std::vector<Word>> PdfWords(const fs::path& pdf) {
  // The output stays beside the PDF, because PdfPageSize reads this file again. PdfWords therefore
  // has to run first for the same PDF.
  const fs::path html = pdf.string() + ".html";
  const std::string command =
      "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "'";
  std::vector<std::vector<Word>> pages;
  // A failed command gives no pages; the caller's check of the page count turns that into a test
  // failure.
  if (std::system(command.c_str()) != 0) return pages;
  const std::string text = test::ReadFile(html);
  // Page starts and words are matched by one pattern, so they come in document order and a word
  // belongs to the page begun last.
  const std::regex item(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
      "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      pages.emplace_back();
    } else if (!pages.empty()) {
      pages.back().push_back({m.str(5), std::stod(m.str(1)),
                              std::stod(m.str(2)), std::stod(m.str(3)),
                              std::stod(m.str(4))});
    }
  }
  return pages;
}

// The first page's size, from pdftotext -bbox.
struct PageSizes {
  double width = 0, height = 0;
};
PageSizes PdfPageSize(const fs::path& pdf) {
  // The match results point into this string, so it needs a name and has to outlive them.
  const std::string html = test::ReadFile(pdf.string() + ".html");
  std::smatch m;
  // Without a match the size stays 0 by 0, which the comparison with the product's paper then
  // rejects.
  PageSizes sizes;
  if (std::regex_search(
          html, m,
          std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")))
    sizes = {std::stod(m.str(1)), std::stod(m.str(2))};
  return sizes;
}

// Where every label's ink lies on a PNG page drawn at 2 pixels a point,
// in points, by the slot whose rectangle it falls in; ink in no rectangle
// is counted apart.
struct InkFound {
  std::map<int, Rect> bySlot;
  // Counted in pixels, not in labels.
  int outside = 0;
};
constexpr int pngDpi = 144;
InkFound PageInk(const fs::path& png, const Product& product, int slots) {
  constexpr double scale = pngDpi / 72.0;
  cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
  const int width = cairo_image_surface_get_width(read);
  const int height = cairo_image_surface_get_height(read);
  // The PNG is painted over white into a surface of known format, so each pixel can be read as one
  // 32-bit value and a transparent one counts as paper.
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, read, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(read);
  // Cairo asks for a flush before a surface's pixels are read directly, so that pending drawing
  // has reached them.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  InkFound found;
  std::map<int, std::array<double, 4>> extents;
  for (int y = 0; y < height; ++y) {
    // Rows are reached through the stride, which may be more than four bytes times the width.
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      if ((row[x] & 0xFF) >= 128) continue;  // blue: white paper
      // The centre of the pixel stands for it: at 2 pixels a point, pixel 0 lies at 0.25 points.
      const double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
      int slot = -1;
      for (int s = 0; s < slots; ++s) {
        if (product.RectOf(s).Holds(px, py, px, py, 0)) slot = s;
      }
      if (slot < 0) {
        ++found.outside;
        continue;
      }
      // The first ink pixel of a slot sets all four extents, left, top, right and bottom; later
      // ones only widen them. A slot without ink gets no entry at all.
      auto [at, fresh] = extents.try_emplace(slot, std::array{px, py, px, py});
      auto& e = at->second;
      e = {std::min(e[0], px), std::min(e[1], py), std::max(e[2], px),
           std::max(e[3], py)};
    }
  }
  // The pixel data belongs to the surface, so it is freed after the last read.
  cairo_surface_destroy(image);
  for (const auto& [slot, e] : extents) {
    // Extents run from pixel centre to pixel centre, so a width or height comes out one pixel,
    // half a point, less than the drawn ink.
    found.bySlot[slot] = {e[0], e[1], e[2] - e[0], e[3] - e[1]};
  }
  return found;
}

TEST(LabelSheets, EveryLabelInsideItsOwnRectangle) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  }
  const struct {
    const Product& product;
    int firstLabel;
    size_t pages;
    bool fill = false;
  } cases[] = {
      {avery5160, 1, 2},
      {avery5160, 5, 2},  // the first label in row 2, column 2
      {averyL7163, 1, 3},
      {averyL7163, 4, 3},        // row 2, column 2
      {averyL7163, 1, 3, true},  // enlarged to the label less its margin
  };
  constexpr int labels = 35;
  // In points: the picture, 4 blanks and 22 characters, emphasis, a dot.
  constexpr double boxWidth = (88.0 / 120 + 26.0 / 10 + 1.0 / 120) * 72 + 1;
  const PageModel model = Model(LabelRun(labels));
  test::TempDir temp;
  for (const auto& c : cases) {
    const Product& product = c.product;
    SCOPED_TRACE(product.name + " from label " + std::to_string(c.firstLabel) +
                 (c.fill ? ", filled" : ""));
    const SheetPlacement placement = Place(product.name, c.firstLabel, c.fill);
    EXPECT_EQ(placement.scale > 1, c.fill);
    const int perSheet = product.across * product.down;
    const fs::path pdf = temp.path() / (product.name + ".pdf");
    const fs::path png = temp.path() / (product.name + ".png");
    const Rendering rendering{model, Paper{}, pngDpi, &placement};
    ASSERT_TRUE(
        WriteFiles(rendering, *FileFormatFor(pdf), pdf, true).status.ok());
    ASSERT_EQ(WriteFiles(rendering, *FileFormatFor(png), png, true).files,
              c.pages);
    const auto words = PdfWords(pdf);
    ASSERT_EQ(words.size(), c.pages);
    const PageSizes sizes = PdfPageSize(pdf);
    EXPECT_NEAR(sizes.width, product.paperWidth, 0.01);
    EXPECT_NEAR(sizes.height, product.paperHeight, 0.01);

    std::vector<int> wordsOf(labels + 1, 0);
    for (size_t page = 0; page < words.size(); ++page) {
      for (const Word& word : words[page]) {
        const int label = std::atoi(word.text.c_str() + 1);
        ASSERT_TRUE(label >= 1 && label <= labels) << word.text;
        const int slot = c.firstLabel - 1 + label - 1;
        EXPECT_EQ(page, static_cast<size_t>(slot / perSheet)) << word.text;
        const Rect rect = product.RectOf(slot % perSheet);
        EXPECT_TRUE(rect.Holds(word.left, word.top, word.right, word.bottom, 0))
            << word.text << " at " << word.left << "," << word.top;
        ++wordsOf[static_cast<size_t>(label)];
      }
      // The ink of each label within its rectangle less the margin; none
      // between the labels.
      const InkFound ink = PageInk(PageFileName(png, page), product, perSheet);
      EXPECT_EQ(ink.outside, 0);
      for (int slot = 0; slot < perSheet; ++slot) {
        const int label =
            static_cast<int>(page) * perSheet + slot - (c.firstLabel - 1) + 1;
        const bool used = label >= 1 && label <= labels;
        ASSERT_EQ(ink.bySlot.contains(slot), used) << "slot " << slot;
        if (!used) continue;
        Rect inner = product.RectOf(slot);
        inner = {inner.x + product.margin, inner.y + product.margin,
                 inner.width - 2 * product.margin,
                 inner.height - 2 * product.margin};
        const Rect& e = ink.bySlot.at(slot);
        EXPECT_TRUE(inner.Holds(e.x, e.y, e.x + e.width, e.y + e.height, 0.6))
            << "label " << label;
        // The frame is the picture's whole height, and the box of the
        // picture and 26 characters is centred in the rectangle.
        const double s = placement.scale;
        const Rect rect = product.RectOf(slot);
        EXPECT_NEAR(e.height, 52 * s, 1.0) << "label " << label;
        EXPECT_NEAR(e.x, rect.x + (rect.width - s * boxWidth) / 2, 0.8)
            << "label " << label;
        EXPECT_NEAR(e.y, rect.y + (rect.height - s * 52) / 2, 0.8)
            << "label " << label;
      }
    }
    for (int label = 1; label <= labels; ++label) {
      EXPECT_EQ(wordsOf[static_cast<size_t>(label)], 3) << "label " << label;
    }
  }
}

// The labels whose ink goes beyond the box, as a run on sheets names them.
std::string InkBeyondTheBox(const PageModel& model,
                            const LabelBox& box = TheLabelBox()) {
  struct Checked : PageSink {
    explicit Checked(const LabelBox& box) : box(box) {}
    const LabelBox& box;
    InkCheck ink;
    void Page(const PageView& label) override { ink.Label(label, box); }
  } checked(box);
  EachPage(model, LabelPaper(), checked);
  return checked.ink.Line();
}

TEST(LabelSheets, InkBeyondTheBoxIsCutOffAndSaidOnce) {
  // 22 characters fit; a 24th goes beyond.
  EXPECT_EQ(InkBeyondTheBox(Model(LabelRun(3, std::string(22, 'W')))), "");
  const PageModel model = Model(LabelRun(3, std::string(40, 'W')));
  EXPECT_EQ(InkBeyondTheBox(model),
            "label 2 reaches beyond a label's picture and 22 characters: cut "
            "off at the label's edge");
  // Seven long labels, 2 to 8: the first five are named and the other two only counted, which
  // keeps the line short for a long run.
  EXPECT_EQ(InkBeyondTheBox(Model(LabelRun(9, std::string(40, 'W'), 7))),
            "labels 2, 3, 4, 5, 6 and 2 more reach beyond a label's picture "
            "and 22 characters: cut off at the label's edge");
  const SheetPlacement placement = Place("5160");
  test::TempDir temp;
  const fs::path png = temp.path() / "long.png";
  ASSERT_TRUE(WriteFiles({model, Paper{}, pngDpi, &placement},
                         *FileFormatFor(png), png, true)
                  .status.ok());
  // Three labels need one sheet, and a first page keeps the plain file name, so no number is added
  // here.
  const InkFound ink = PageInk(png, avery5160, 30);
  EXPECT_EQ(ink.outside, 0);
  // Drawn on beyond the box, up to the label's edge and no further.
  const Rect& e = ink.bySlot.at(1);
  const Rect rect = avery5160.RectOf(1);
  // Ink more than 2 points into the margin of 4.5 shows that the drawing is not cut at the box.
  // The next check allows half a point, one pixel, at the label's edge.
  EXPECT_GT(e.x + e.width, rect.x + rect.width - avery5160.margin + 2);
  EXPECT_LE(e.x + e.width, rect.x + rect.width + 0.5);
}

TEST(LabelSheets, LongerLinesWidenTheBoxWhereTheLabelHoldsThem) {
  // 5160's labels take 22 characters at 74.5 %, and so many of the
  // narrower pitches in the same width; L7163's take the box whole, with
  // 270.9 points less a dot for the picture, the blanks and the line.
  const struct {
    const char* product;
    LabelPitch pitch;
    int most;
  } cases[] = {
      {"5160", LabelPitch::pica, 22},
      {"5160", LabelPitch::elite, 27},
      {"5160", LabelPitch::condensed, 40},
      {"Avery L7163", LabelPitch::pica, 26},
      {"Avery L7163", LabelPitch::elite, 32},
      {"Avery L7163", LabelPitch::condensed, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " +
                 std::string(PitchName(c.pitch)));
    const SheetPlacement plain = Place(c.product);
    EXPECT_EQ(MostLineCharacters(plain.sheet, c.pitch), c.most);
    SheetRequest request;
    request.name = c.product;
    request.pitch = c.pitch;
    request.lineCharacters = c.most;
    SheetPlacement placement;
    std::string problem;
    ASSERT_TRUE(PlaceOnSheet(plain.sheet, request, placement, problem))
        << problem;
    // Never smaller than 22 characters of pica print would be.
    EXPECT_GE(placement.scale, plain.scale - 1e-9);
    EXPECT_EQ(placement.box.lineCharacters, c.most);
    request.lineCharacters = c.most + 1;
    EXPECT_FALSE(PlaceOnSheet(plain.sheet, request, placement, problem));
    EXPECT_EQ(problem, "--width " + std::to_string(c.most + 1) + ": " +
                           plain.sheet.Name() + " holds lines of " +
                           std::to_string(c.most) + " characters at " +
                           std::string(PitchName(c.pitch)));
  }
  // The box of 32 elite characters: 88/120 inch, 36 cells of 1/12 inch,
  // the emphasis and a dot; a line of 32 stays within it, one of 33 not.
  const LabelBox elite = TheLabelBox(32, LabelPitch::elite);
  EXPECT_NEAR(elite.width, (88.0 / 120 + 36.0 / 12 + 1.0 / 120) * inch + 1,
              1e-9);
  EXPECT_EQ(InkBeyondTheBox(
                Model(LabelRun(3, std::string(32, 'W'), 1, LabelPitch::elite)),
                elite),
            "");
  EXPECT_EQ(InkBeyondTheBox(
                Model(LabelRun(3, std::string(33, 'W'), 1, LabelPitch::elite)),
                elite),
            "label 2 reaches beyond a label's picture and 32 characters: cut "
            "off at the label's edge");
  // Condensed print has no second strike to the right.
  const LabelBox condensed = TheLabelBox(40, LabelPitch::condensed);
  EXPECT_NEAR(condensed.width, (88.0 / 120 + 44 * 84.0 / 1440) * inch + 1,
              1e-9);
  EXPECT_EQ(InkBeyondTheBox(Model(LabelRun(3, std::string(40, 'W'), 1,
                                           LabelPitch::condensed)),
                            condensed),
            "");
}

TEST(LabelSheets, AFileThatCannotBeReadIsOneNote) {
  SheetRequest request;
  request.name = "5160";
  const fs::path fixtures = fs::path(VANTREL_TEST_DATA) / "sheets";
  const SheetChoice choice = ChooseSheet(request, {fixtures});
  // The unreadable file costs a note, not the choice: the 5160 is still found.
  EXPECT_TRUE(choice.ok);
  const std::string broken = (fixtures / "broken-templates.xml").string();
  EXPECT_TRUE(
      choice.note.starts_with("label sheets passed over: " + broken + ":"))
      << choice.note;
  // Searching again from just after the first hit finds nothing, so the file is named once.
  EXPECT_EQ(choice.note.find(broken, choice.note.find(broken) + 1),
            std::string::npos);
  EXPECT_EQ(ChooseSheet(request, {}).note, "");
}

TEST(LabelSheets, TheCommandSaysWhatItMade) {
  std::ostringstream list, listErr;
  cli::ProgramMessages listMessages(listErr);
  EXPECT_TRUE(ListSheets({"AVERY", "l7163"}, list, listMessages));
  EXPECT_EQ(list.str(),
            "Avery L7163  A4  99.1 x 38.1 mm  14 a sheet  Mailing labels\n");
  EXPECT_FALSE(ListSheets({"no-such-word"}, list, listMessages));

  test::TempDir temp;
  const fs::path input = temp.path() / "LPT1.PRN";
  { std::ofstream(input, std::ios::binary) << LabelRun(35); }
  RenderRequest request;
  request.input = input;
  request.output = temp.path() / "sheet.png";
  request.dpi = 50;
  request.sheet.name = "5160";
  request.sheet.outline = true;
  std::ostringstream out, err;
  EXPECT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
  EXPECT_NE(err.str().find("sheet.png: 2 pages, 35 labels"), std::string::npos)
      << err.str();
  EXPECT_TRUE(fs::exists(temp.path() / "sheet-2.png"));

  request.sheet.name = "no-such-product";
  err.str("");
  EXPECT_EQ(cli::RenderAsProgram(request, out, err), 2);
  EXPECT_NE(err.str().find("no label sheet no-such-product is known"),
            std::string::npos)
      << err.str();
}

// --check-sheet settles the product and nothing more: no input is read,
// and only a refusal is said (a rendering after it tells the files of the
// templates that could not be read).
TEST(LabelSheets, ACheckSettlesTheProductAlone) {
  test::TempDir temp;
  const fs::path templates = temp.path() / "libglabels" / "templates";
  fs::create_directories(templates);
  fs::copy_file(fs::path(VANTREL_TEST_DATA) / "sheets" / "broken-templates.xml",
                templates / "broken-templates.xml");
  const test::ScopedEnv config("XDG_CONFIG_HOME", temp.path().string());
  RenderRequest request;
  request.input = temp.path() / "never-read.prn";
  request.checkSheet = true;
  struct Case {
    const char* name;
    int firstLabel;
    int status;
    std::string said;
  };
  for (const Case& c : {
           Case{"5160", 30, 0, ""},
           Case{"5160", 31, 2,
                "vantrel-render: --first-label 31: Avery 5160 has 30 labels "
                "a sheet\n"},
           Case{"no-such-product", 1, 2,
                "vantrel-render: no label sheet no-such-product is known: "
                "vantrel-render --list-sheets shows them\n"},
       }) {
    SCOPED_TRACE(c.name);
    request.sheet.name = c.name;
    request.sheet.firstLabel = c.firstLabel;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), c.status);
    EXPECT_EQ(err.str(), c.said);
    EXPECT_EQ(out.str(), "");
  }
  // A postal code's bars are measured on the dots the rendering draws.
  request.sheet.name = "Ascom ABP-505";  // 102 mm: IMb at full size
  request.sheet.firstLabel = 1;
  request.sheet.code = "imb";
  for (const auto& [dotMm, status] :
       {std::pair{defaultDotMm, 0}, std::pair{pinDotMm, 2}}) {
    SCOPED_TRACE(dotMm);
    request.dotMm = dotMm;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderAsProgram(request, out, err), status) << err.str();
  }
  request.dotMm = defaultDotMm;
  request.sheet.code.clear();
  request.checkSheet = false;
  request.sheet.name = "5160";
  request.sheet.firstLabel = 1;
  request.output = temp.path() / "out.pdf";
  std::ostringstream out, err;
  EXPECT_EQ(cli::RenderAsProgram(request, out, err), 1);
  EXPECT_NE(err.str().find("label sheets passed over: "), std::string::npos)
      << err.str();
}

}  // namespace
}  // namespace vantrel::render
