// Label-sheet products: the paper, the label rectangle and where its copies
// stand on the sheet, read from gLabels' template database or built in.
//
// A template holds one rectangle size and one or more layouts, each a grid
// of nx by ny copies starting at (x0, y0) with steps dx and dy. Every length
// is kept in points (1/72 inch), whatever unit the file used.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sheets {

struct SheetLayout {
  int nx = 1;
  int ny = 1;
  double x0 = 0;
  double y0 = 0;
  double dx = 0;
  double dy = 0;
};

struct SheetTemplate {
  std::string brand;
  std::string part;
  std::string description;
  std::string paper;  // the paper's name, "A4", "US Letter" or "W x H mm"
  double paperWidth = 0;
  double paperHeight = 0;
  double labelWidth = 0;
  double labelHeight = 0;
  double margin = 0;  // kept free inside each label
  std::vector<SheetLayout> layouts;
  std::string source;  // the file it came from, or "built in"

  std::string Name() const { return brand + " " + part; }
  int LabelsPerSheet() const;
};

// A label's place on its sheet, from the sheet's top left corner.
struct LabelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The labels of one sheet in the order they are filled: row by row from the
// top, each row from the left, across all layouts.
std::vector<LabelRect> LabelRects(const SheetTemplate& sheet);

struct SheetCatalog {
  std::vector<SheetTemplate> sheets;
  // What could not be read, one line each, by file name and line.
  std::vector<std::string> notes;
  // Products passed over: round, elliptic, CD and roll labels.
  int passedOver = 0;
};

// The folders gLabels keeps templates in: the user's own first, then each
// system data directory's libglabels-3.0/templates.
std::vector<std::filesystem::path> TemplateFolders();

// The built-in products, then every *-templates.xml (and *.template) of the
// folders, with paper sizes from a paper-sizes.xml among them. A product of
// a folder takes the place of a built-in one of the same name. A file over
// 1 MiB, or one that declares entities, is passed over with a note. Before
// each file, between is called; it may throw to stop the reading.
SheetCatalog LoadSheets(const std::vector<std::filesystem::path>& folders,
                        const std::function<void()>& between = nullptr);

// Reads one template file into the catalog; paper names are looked up in
// paperFile when it is not empty.
void ReadTemplateFile(const std::filesystem::path& file,
                      const std::filesystem::path& paperFile,
                      SheetCatalog& catalog);

// The product a user named: its part ("5160"), or brand and part ("Avery
// L7163"), letter case aside. Empty, with why in problem, for no match or
// for a part several brands share.
const SheetTemplate* FindSheet(const SheetCatalog& catalog,
                               std::string_view name, std::string& problem);

// The products whose name, description or paper hold every word.
std::vector<const SheetTemplate*> MatchSheets(
    const SheetCatalog& catalog, const std::vector<std::string>& words);

// One line for a product: name, paper, label size, labels per sheet,
// description.
std::string SheetLine(const SheetTemplate& sheet);

}  // namespace vantrel::sheets
