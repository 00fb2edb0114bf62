// gLabels' template files, read with libxml2: each <Template> names a
// brand, a part and a paper size, and holds one label shape with its
// <Markup-margin> and <Layout> grids; <Template equiv="PART"/> repeats the
// geometry of another part of the same brand. Only rectangles take labels
// of ours; round, elliptic and CD labels are counted and passed over.
#include "sheets/sheet_templates.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/ascii.h"
#include "platform/host/files.h"

namespace vantrel::sheets {
namespace {

namespace fs = std::filesystem;

// The most common address-label products, so that sheets work where the
// template database is not installed. Their geometry is the database's.
constexpr std::string_view builtInTemplates = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Avery" part="5160" size="US-Letter" _description="Address Labels">
    <Label-rectangle id="0" width="2.625in" height="1in" round="0.0625in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="3" ny="10" x0="0.15625in" y0="0.5in" dx="2.78125in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="5161" size="US-Letter" _description="Address Labels">
    <Label-rectangle id="0" width="4in" height="1in" round="0.0625in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="2" ny="10" x0="0.15625in" y0="0.5in" dx="4.1875in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="5162" size="US-Letter" _description="Address Labels">
    <Label-rectangle id="0" width="4in" height="1.333333333in" round="0.0625in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="2" ny="7" x0="0.15625in" y0="0.833333333in" dx="4.1875in" dy="1.333333333in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="5163" size="US-Letter" _description="Shipping Labels">
    <Label-rectangle id="0" width="4in" height="2in" round="0.125in">
      <Markup-margin size="0.125in"/>
      <Layout nx="2" ny="5" x0="0.1625in" y0="0.5in" dx="4.1875in" dy="2in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="L7160" size="A4" _description="Mailing labels">
    <Label-rectangle id="0" width="181.4" height="108.0" round="5">
      <Markup-margin size="5"/>
      <Layout nx="3" ny="7" x0="21.2" y0="43.9" dx="187.2" dy="108.0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="L7161" size="A4" _description="Mailing labels">
    <Label-rectangle id="0" width="180.2" height="132.6" round="7">
      <Markup-margin size="5"/>
      <Layout nx="3" ny="6" x0="21" y0="23" dx="186.9" dy="132.5"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="L7162" size="A4" _description="Mailing labels">
    <Label-rectangle id="0" width="280.9" height="96.1" round="5">
      <Markup-margin size="5"/>
      <Layout nx="2" ny="8" x0="11.3" y0="36.8" dx="290.5" dy="96.1"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="L7163" size="A4" _description="Mailing labels">
    <Label-rectangle id="0" width="280.9" height="108" round="5">
      <Markup-margin size="5"/>
      <Layout nx="2" ny="7" x0="9.5" y0="43" dx="292" dy="108"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)";

// Stands where a file's path otherwise would, in a product's source and in the notes, so a fault
// in the built-in text would read "built in:" and a line number.
constexpr std::string_view builtInSource = "built in";

// Ten times the largest file of the database (under 100 KB); its tree
// takes some twenty times its size while it is read.
constexpr uint64_t mostTemplateFileBytes = 1 << 20;
// Far beyond any product's labels (a few hundred at most).
constexpr int mostLabelsPerSheet = 10000;

// Width and height are in points. The map below is keyed by the id a template gives in its size
// attribute, while name is what a user sees, as with "US-Letter" and "US Letter".
struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
};

using PaperSizes = std::map<std::string, PaperSize>;

// The least that the built-in templates need to resolve their size attributes, so both ids must
// stay here while those templates use them. A4 comes to about 595.3 by 841.9 points, US Letter to
// 612 by 792. ReadPaperSizes may add to these or replace them.
PaperSizes BuiltInPapers() {
  constexpr double mm = 72.0 / 25.4;
  return {{"A4", {"A4", 210 * mm, 297 * mm}},
          {"US-Letter", {"US Letter", 8.5 * 72, 11 * 72}}};
}

// One form of brand and part for comparing products, letter case aside. The newline keeps the two
// apart: without it brand "AB" with part "1" and brand "A" with part "B1" would give the same key.
std::string Key(std::string_view brand, std::string_view part) {
  return AsciiLower(brand) + '\n' + AsciiLower(part);
}

// Lets unique_ptr own a libxml2 document, which must be freed with xmlFreeDoc and not with delete.
// Nodes belong to their document, so no xmlNode pointer may be used after it is gone.
struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
// The same for a parser context, so that each early return in Parse frees it.
struct XmlParserFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// An attribute's text; empty when it is missing.
std::string Attribute(const xmlNode* node, const char* name) {
  // xmlGetProp returns an allocated string that the caller owns, hence the copy and the xmlFree.
  // Callers cannot tell a missing attribute from an empty one, and the code below treats both
  // alike.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// A document's elements as the readers below take them: each with its
// name, its line and its attributes as libxml2's tree would give them, and
// its element children. Most files are read into it straight from the
// parser's events, without a tree, which took three quarters of the time
// the database took to read; a file with a document type is read through
// the tree, whose attributes its declarations may add to.
struct Element {
  std::string name;
  long line = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<size_t> children;   // in Document::elements
  const xmlNode* node = nullptr;  // when read through the tree
};

struct Document {
  std::vector<Element> elements;
  size_t root = 0;  // when there are elements
  XmlDoc tree;      // what they were read from, when a tree
  const Element& Child(const Element& parent, size_t k) const {
    return elements[parent.children[k]];
  }
};

bool Named(const Element& element, const char* name) {
  return element.name == name;
}

std::string Attribute(const Element& element, const char* name) {
  if (element.node != nullptr) return Attribute(element.node, name);
  for (const auto& [attribute, value] : element.attributes) {
    if (attribute == name) return value;
  }
  return {};
}

// A name as the tree keeps it: its local part, or the whole when its
// prefix is bound to no namespace.
std::string TreeName(const xmlChar* localname, const xmlChar* prefix,
                     const xmlChar* uri) {
  std::string name(reinterpret_cast<const char*>(localname));
  if (prefix != nullptr && uri == nullptr) {
    name = reinterpret_cast<const char*>(prefix) + (":" + name);
  }
  return name;
}

// An attribute's value as the parser hands it over: an ampersand comes as
// "&#38;", which the tree turns back into one.
std::string TreeValue(const xmlChar* begin, const xmlChar* end) {
  const std::string_view raw(reinterpret_cast<const char*>(begin),
                             static_cast<size_t>(end - begin));
  constexpr std::string_view ampersand = "&#38;";
  std::string value;
  size_t at = 0;
  for (size_t found; (found = raw.find(ampersand, at)) != raw.npos;
       at = found + ampersand.size()) {
    value.append(raw.substr(at, found - at)).push_back('&');
  }
  return value.append(raw.substr(at));
}

// The tree's line of a node: lines past 65,534 are all 65,535 there.
long TreeLine(long line) { return std::min(line, 65535L); }

// The elements of a tree, for a file that has one.
void ElementsOfTree(const xmlNode* node, Document& document, size_t parent) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const size_t index = document.elements.size();
    Element element;
    element.name = reinterpret_cast<const char*>(node->name);
    element.line = xmlGetLineNo(node);
    element.node = node;
    document.elements.push_back(std::move(element));
    if (parent != SIZE_MAX) {
      document.elements[parent].children.push_back(index);
    }
    ElementsOfTree(node->children, document, index);
  }
}

// A length in points from "2.625in", "3.2mm", "0.5cm", "1pc" or "181.4"
// (points); false for anything else, and for a length beyond any sheet's
// (1000 inches), whose place on a page no one could print.
bool ParseLength(const std::string& text, double& points) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return false;
  std::string_view unit(end);
  const size_t unitStart = unit.find_first_not_of(' ');
  unit.remove_prefix(unitStart == unit.npos ? unit.size() : unitStart);
  struct PerUnit {
    std::string_view unit;
    double points;
  };
  static constexpr PerUnit perUnit[] = {
      {"", 1.0},           {"pt", 1.0},          {"in", 72.0},
      {"mm", 72.0 / 25.4}, {"cm", 720.0 / 25.4}, {"pc", 12.0}};
  const auto found =
      std::find_if(std::begin(perUnit), std::end(perUnit),
                   [unit](const PerUnit& each) { return each.unit == unit; });
  if (found == std::end(perUnit)) return false;
  constexpr double mostPoints = 1000 * 72.0;
  points = value * found->points;
  return std::abs(points) <= mostPoints;
}

// For attributes that may be left out: empty text succeeds with 0, while text that is there but
// cannot be read still fails.
bool OptionalLength(const std::string& text, double& points) {
  points = 0;
  return text.empty() || ParseLength(text, points);
}

class FileReader {
 public:
  // Papers and catalog are held by reference and must outlive the reader.
  FileReader(std::string source, const PaperSizes& papers,
             SheetCatalog& catalog)
      : source_(std::move(source)), papers_(papers), catalog_(catalog) {}

  void Read(const Document& document) {
    document_ = &document;
    const Element& root = document.elements[document.root];
    for (size_t k = 0; k < root.children.size(); ++k) {
      const Element& node = document.Child(root, k);
      if (Named(node, "Template")) ReadTemplate(node);
    }
  }

 private:
  void Problem(const Element& node, const std::string& what) {
    catalog_.notes.push_back(source_ + ":" + std::to_string(node.line) + ": " +
                             what);
  }

  void ReadTemplate(const Element& node) {
    SheetTemplate sheet;
    sheet.brand = Attribute(node, "brand");
    sheet.part = Attribute(node, "part");
    sheet.description = Attribute(node, "_description");
    if (sheet.description.empty()) {
      sheet.description = Attribute(node, "description");
    }
    sheet.source = source_;
    if (sheet.brand.empty() || sheet.part.empty()) {
      Problem(node, "a template without a brand or a part");
      return;
    }
    if (const std::string equiv = Attribute(node, "equiv"); !equiv.empty()) {
      equivalents.push_back({sheet, equiv});
      return;
    }
    if (!ReadPaper(node, sheet)) return;
    const Element* found = nullptr;
    for (size_t k = 0; k < node.children.size(); ++k) {
      const Element& child = document_->Child(node, k);
      if (child.name.compare(0, 6, "Label-") == 0) {
        found = &child;
        break;
      }
    }
    if (found == nullptr) {
      Problem(node, sheet.Name() + " has no label");
      return;
    }
    const Element& shape = *found;
    if (!Named(shape, "Label-rectangle")) {
      ++skippedShapes;
      return;
    }
    if (!ParseLength(Attribute(shape, "width"), sheet.labelWidth) ||
        !ParseLength(Attribute(shape, "height"), sheet.labelHeight) ||
        sheet.labelWidth <= 0 || sheet.labelHeight <= 0) {
      Problem(shape, sheet.Name() + " has no label size");
      return;
    }
    for (size_t k = 0; k < shape.children.size(); ++k) {
      const Element& child = document_->Child(shape, k);
      if (Named(child, "Markup-margin")) {
        ParseLength(Attribute(child, "size"), sheet.margin);
      } else if (Named(child, "Layout")) {
        SheetLayout layout;
        layout.nx = std::atoi(Attribute(child, "nx").c_str());
        layout.ny = std::atoi(Attribute(child, "ny").c_str());
        // An empty or missing place or step is 0, as gLabels reads it.
        const bool lengths =
            OptionalLength(Attribute(child, "x0"), layout.x0) &&
            OptionalLength(Attribute(child, "y0"), layout.y0) &&
            OptionalLength(Attribute(child, "dx"), layout.dx) &&
            OptionalLength(Attribute(child, "dy"), layout.dy);
        if (!lengths || layout.nx < 1 || layout.ny < 1 ||
            layout.nx > mostLabelsPerSheet || layout.ny > mostLabelsPerSheet) {
          Problem(child, sheet.Name() + " has a layout that cannot be read");
          return;
        }
        sheet.layouts.push_back(layout);
        if (sheet.LabelsPerSheet() > mostLabelsPerSheet) {
          Problem(child, sheet.Name() + " has more than " +
                             std::to_string(mostLabelsPerSheet) +
                             " labels a sheet");
          return;
        }
      }
    }
    if (sheet.layouts.empty()) {
      Problem(shape, sheet.Name() + " has no layout");
      return;
    }
    catalog_.sheets.push_back(std::move(sheet));
  }

  bool ReadPaper(const Element& node, SheetTemplate& sheet) {
    const std::string size = Attribute(node, "size");
    if (size == "Other" || size.empty()) {
      if (!ParseLength(Attribute(node, "width"), sheet.paperWidth) ||
          !ParseLength(Attribute(node, "height"), sheet.paperHeight) ||
          sheet.paperWidth <= 0 || sheet.paperHeight <= 0) {
        Problem(node, sheet.Name() + " has no paper size");
        return false;
      }
      std::ostringstream name;
      name.precision(4);
      name << sheet.paperWidth * 25.4 / 72 << " x "
           << sheet.paperHeight * 25.4 / 72 << " mm";
      sheet.paper = name.str();
      return true;
    }
    const auto paper = papers_.find(size);
    if (paper == papers_.end()) {
      // Rolls and other papers without a page size take no sheets.
      ++skippedShapes;
      return false;
    }
    sheet.paper = paper->second.name;
    sheet.paperWidth = paper->second.width;
    sheet.paperHeight = paper->second.height;
    return true;
  }

 public:
  // A product waiting for its geometry: sheet holds its own brand, part, description and source,
  // and part names the one to copy from.
  struct Equivalent {
    SheetTemplate sheet;
    std::string part;
  };
  std::vector<Equivalent> equivalents;
  int skippedShapes = 0;

 private:
  std::string source_;
  const PaperSizes& papers_;
  SheetCatalog& catalog_;
  const Document* document_ = nullptr;
};

// Where the parser met an entity declaration: 0 for none.
struct EntityDeclared {
  int line = 0;
};

// A document type that declares entities is not read: one entity put in
// many places grows past any bound of time and memory when the attributes
// are read, and the template database declares none. The parse stops at
// the declaration, before anything is expanded.
extern "C" void StopAtEntity(void* context, const xmlChar*, int, const xmlChar*,
                             const xmlChar*, xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(context);
  auto* declared = static_cast<EntityDeclared*>(ctxt->_private);
  if (declared->line == 0)
    declared->line = std::max(1, xmlSAX2GetLineNumber(ctxt));
  xmlStopParser(ctxt);
}

// The parser's state while it reads a file without a tree.
struct ParseState {
  EntityDeclared declared;
  Document* document = nullptr;
  std::vector<size_t> open;  // the elements begun and not yet ended
};

extern "C" void ElementBegins(void* context, const xmlChar* localname,
                              const xmlChar* prefix, const xmlChar* uri, int,
                              const xmlChar**, int attributeCount, int,
                              const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxt*>(context);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  Document& document = *state->document;
  Element element;
  element.name = TreeName(localname, prefix, uri);
  element.line = TreeLine(xmlSAX2GetLineNumber(ctxt));
  // Five pointers an attribute: its local name, prefix, namespace, and
  // its value's first and end.
  element.attributes.reserve(static_cast<size_t>(attributeCount));
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar* const* at = attributes + 5 * i;
    element.attributes.emplace_back(TreeName(at[0], at[1], at[2]),
                                    TreeValue(at[3], at[4]));
  }
  const size_t index = document.elements.size();
  document.elements.push_back(std::move(element));
  if (state->open.empty()) {
    document.root = index;
  } else {
    document.elements[state->open.back()].children.push_back(index);
  }
  state->open.push_back(index);
}

extern "C" void ElementEnds(void* context, const xmlChar*, const xmlChar*,
                            const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(context);
  auto* state = static_cast<ParseState*>(ctxt->_private);
  if (!state->open.empty()) state->open.pop_back();
}

// Parses bytes named name, through a tree or without one; the document or
// nothing, with the problem noted by name and line.
bool ParseBytes(const std::string& bytes, const fs::path& file,
                bool throughTree, SheetCatalog& catalog, Document& document,
                bool& hasDocumentType) {
  std::unique_ptr<xmlParserCtxt, XmlParserFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return false;
  // Entities are left unsubstituted (no XML_PARSE_NOENT) and no DTD is
  // loaded; declaring one stops the parse.
  constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR |
                          XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
  ParseState state;
  state.document = &document;
  // Room for as many elements as a template file's bytes hold, near
  // enough (one for each 64 bytes): growing the list moved them all.
  document.elements.reserve(bytes.size() / 64);
  ctxt->_private = &state;
  ctxt->sax->entityDecl = StopAtEntity;
  if (!throughTree) {
    ctxt->sax->startElementNs = ElementBegins;
    ctxt->sax->endElementNs = ElementEnds;
    ctxt->sax->characters = nullptr;
    ctxt->sax->cdataBlock = nullptr;
    ctxt->sax->comment = nullptr;
    ctxt->sax->processingInstruction = nullptr;
    ctxt->sax->reference = nullptr;
  }
  xmlDoc* doc = xmlCtxtReadMemory(
      ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
      file.empty() ? "built-in.xml" : file.c_str(), nullptr, options);
  const EntityDeclared& declared = state.declared;
  if (declared.line > 0) {
    catalog.notes.push_back(
        file.string() + ":" + std::to_string(declared.line) +
        ": declares an entity, which no template file does; not read");
    xmlFreeDoc(doc);
    return false;
  }
  const bool noRoot =
      throughTree ? doc != nullptr && xmlDocGetRootElement(doc) == nullptr
                  : document.elements.empty();
  if (doc == nullptr || noRoot) {
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    std::string what = "not a template file";
    int line = 0;
    if (error != nullptr && error->message != nullptr) {
      what = error->message;
      while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) {
        what.pop_back();
      }
      line = error->line;
    }
    catalog.notes.push_back(file.string() +
                            (line > 0 ? ":" + std::to_string(line) : "") +
                            ": " + what);
    xmlFreeDoc(doc);
    return false;
  }
  hasDocumentType = doc->intSubset != nullptr || doc->extSubset != nullptr;
  if (throughTree) {
    document.elements.clear();
    document.root = 0;
    ElementsOfTree(xmlDocGetRootElement(doc), document, SIZE_MAX);
    document.tree = XmlDoc(doc);
  } else {
    xmlFreeDoc(doc);
  }
  return true;
}

// Parses a file or, with an empty path, the built-in templates into
// document; false, with the problem noted by name and line, when it
// cannot be read.
bool Parse(const fs::path& file, SheetCatalog& catalog, Document& document) {
  std::string bytes(builtInTemplates);
  if (!file.empty()) {
    // A FIFO or a device among the templates would hold the start up.
    const FileRead read = ReadWholeFile(file, mostTemplateFileBytes, bytes);
    if (!read.ok()) {
      catalog.notes.push_back(file.string() + ": " + read.Reason());
      return false;
    }
  }
  bool hasDocumentType = false;
  if (!ParseBytes(bytes, file, false, catalog, document, hasDocumentType)) {
    return false;
  }
  if (!hasDocumentType) return true;
  // Its declarations may give attributes defaults, which the tree reads.
  document = Document();
  return ParseBytes(bytes, file, true, catalog, document, hasDocumentType);
}

void ReadPaperSizes(const fs::path& file, PaperSizes& papers,
                    SheetCatalog& catalog) {
  Document document;
  if (!Parse(file, catalog, document)) return;
  const Element& root = document.elements[document.root];
  for (size_t k = 0; k < root.children.size(); ++k) {
    const Element& node = document.Child(root, k);
    if (!Named(node, "Paper-size")) continue;
    PaperSize paper;
    const std::string id = Attribute(node, "id");
    paper.name = Attribute(node, "_name");
    if (paper.name.empty()) paper.name = id;
    if (!id.empty() && ParseLength(Attribute(node, "width"), paper.width) &&
        ParseLength(Attribute(node, "height"), paper.height)) {
      papers[id] = paper;
    }
  }
}

// The last product of each name in a catalog, brought up to date as the
// catalog grows: an equivalent repeats the last one read of its part.
// (Searched from the end for each equivalent, the database's 600 took
// longer than reading its files.)
class LastOfName {
 public:
  explicit LastOfName(const SheetCatalog& catalog) : catalog_(catalog) {}
  const SheetTemplate* Find(const std::string& key) {
    for (; indexed_ < catalog_.sheets.size(); ++indexed_) {
      const SheetTemplate& sheet = catalog_.sheets[indexed_];
      last_[Key(sheet.brand, sheet.part)] = indexed_;
    }
    const auto found = last_.find(key);
    return found == last_.end() ? nullptr : &catalog_.sheets[found->second];
  }

 private:
  const SheetCatalog& catalog_;
  size_t indexed_ = 0;
  std::unordered_map<std::string, size_t> last_;
};

// Reads a document's templates and settles its equivalents against what
// the catalog holds so far.
void ReadDocument(const fs::path& file, const std::string& source,
                  const PaperSizes& papers, SheetCatalog& catalog,
                  LastOfName& lastOfName, int& skippedShapes) {
  Document document;
  if (!Parse(file, catalog, document)) return;
  FileReader reader(source, papers, catalog);
  reader.Read(document);
  skippedShapes += reader.skippedShapes;
  for (auto& equivalent : reader.equivalents) {
    const SheetTemplate* same =
        lastOfName.Find(Key(equivalent.sheet.brand, equivalent.part));
    if (same == nullptr) {
      // An equivalent of a round or CD label has nothing to repeat either.
      continue;
    }
    SheetTemplate sheet = *same;
    sheet.part = equivalent.sheet.part;
    sheet.source = source;
    if (!equivalent.sheet.description.empty()) {
      sheet.description = equivalent.sheet.description;
    }
    catalog.sheets.push_back(std::move(sheet));
  }
}

std::vector<fs::path> TemplateFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // Errors go into the error code instead of being thrown: a missing folder simply gives no files,
  // and a failure midway ends the loop with the files found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // The suffix "-templates.xml" is 14 characters long, and the size test keeps the subtraction
    // below from wrapping round on shorter names.
    const std::string name = it->path().filename().string();
    const bool templates =
        (name.size() > 14 &&
         name.compare(name.size() - 14, 14, "-templates.xml") == 0) ||
        it->path().extension() == ".template";
    if (templates) files.push_back(it->path());
  }
  // Directory order is unspecified, and LoadSheets keeps the first product of a name, so without
  // sorting the winner could differ from one machine to another.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int SheetTemplate::LabelsPerSheet() const {
  int count = 0;
  for (const SheetLayout& layout : layouts) count += layout.nx * layout.ny;
  return count;
}

// For the built-in Avery 5160 this gives 30 places: the first at x 11.25, y 36, the second one
// step of 200.25 to the right, at x 211.5.
std::vector<LabelRect> LabelRects(const SheetTemplate& sheet) {
  std::vector<LabelRect> rects;
  for (const SheetLayout& layout : sheet.layouts) {
    for (int row = 0; row < layout.ny; ++row) {
      for (int column = 0; column < layout.nx; ++column) {
        rects.push_back({layout.x0 + column * layout.dx,
                         layout.y0 + row * layout.dy, sheet.labelWidth,
                         sheet.labelHeight});
      }
    }
  }
  // Rows of different layouts meet where their tops agree to within a
  // rounding of the file's figures.
  constexpr double sameRow = 0.5;
  // Each layout was written out as a block of its own, so with several layouts the places must be
  // put in order across them. The filling order of the labels depends on this.
  std::stable_sort(rects.begin(), rects.end(),
                   [](const LabelRect& a, const LabelRect& b) {
                     if (std::abs(a.y - b.y) > sameRow) return a.y < b.y;
                     return a.x < b.x;
                   });
  return rects;
}

std::vector<fs::path> TemplateFolders() {
  std::vector<fs::path> folders;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute path counts. A relative or unset XDG_CONFIG_HOME falls back to .config under
  // HOME, and without a usable HOME there is no user folder at all.
  if (config != nullptr && *config == '/') {
    folders.push_back(fs::path(config) / "libglabels" / "templates");
  } else if (home != nullptr && *home == '/') {
    folders.push_back(fs::path(home) / ".config" / "libglabels" / "templates");
  }
  const char* data = std::getenv("XDG_DATA_DIRS");
  std::string dirs =
      data != nullptr && *data != '\0' ? data : "/usr/local/share:/usr/share";
  size_t start = 0;
  // Splits at the colons. For "/a:/b" the parts end at 2 and 5; start then becomes 6, past the
  // size, and the loop ends. Empty and relative parts are skipped.
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      folders.push_back(fs::path(dir) / "libglabels-3.0" / "templates");
    }
    start = end + 1;
  }
  return folders;
}

void ReadTemplateFile(const fs::path& file, const fs::path& paperFile,
                      SheetCatalog& catalog) {
  PaperSizes papers = BuiltInPapers();
  if (!paperFile.empty()) ReadPaperSizes(paperFile, papers, catalog);
  LastOfName lastOfName(catalog);
  ReadDocument(file, file.string(), papers, catalog, lastOfName,
               catalog.passedOver);
}

SheetCatalog LoadSheets(const std::vector<fs::path>& folders,
                        const std::function<void()>& between) {
  const auto next = [&between] {
    if (between) between();
  };
  SheetCatalog catalog;
  PaperSizes papers = BuiltInPapers();
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (fs::is_regular_file(folder / "paper-sizes.xml", error)) {
      next();
      ReadPaperSizes(folder / "paper-sizes.xml", papers, catalog);
      break;
    }
  }
  int skippedShapes = 0;
  LastOfName lastOfName(catalog);
  ReadDocument({}, std::string(builtInSource), papers, catalog, lastOfName,
               skippedShapes);
  const size_t builtIn = catalog.sheets.size();
  for (const fs::path& folder : folders) {
    for (const fs::path& file : TemplateFiles(folder)) {
      next();
      ReadDocument(file, file.string(), papers, catalog, lastOfName,
                   skippedShapes);
    }
  }
  // The first of a name wins, but a folder's product over a built-in one.
  std::map<std::string, size_t> firstOf;
  std::vector<bool> keep(catalog.sheets.size(), true);
  for (size_t i = 0; i < catalog.sheets.size(); ++i) {
    const SheetTemplate& sheet = catalog.sheets[i];
    const auto [at, fresh] = firstOf.emplace(Key(sheet.brand, sheet.part), i);
    if (fresh) continue;
    if (at->second < builtIn && i >= builtIn) {
      keep[at->second] = false;
      at->second = i;
    } else {
      keep[i] = false;
    }
  }
  std::vector<SheetTemplate> kept;
  for (size_t i = 0; i < catalog.sheets.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(catalog.sheets[i]));
  }
  catalog.sheets = std::move(kept);
  catalog.passedOver = skippedShapes;
  return catalog;
}

const SheetTemplate* FindSheet(const SheetCatalog& catalog,
                               std::string_view name, std::string& problem) {
  const std::string wanted = AsciiLower(name);
  std::vector<const SheetTemplate*> found;
  for (const SheetTemplate& sheet : catalog.sheets) {
    if (AsciiLower(sheet.Name()) == wanted) return &sheet;
    if (AsciiLower(sheet.part) == wanted) found.push_back(&sheet);
  }
  if (found.size() == 1) return found.front();
  const auto brand = std::find_if(catalog.sheets.begin(), catalog.sheets.end(),
                                  [&wanted](const SheetTemplate& s) {
                                    return AsciiLower(s.brand) == wanted;
                                  });
  if (found.empty() && brand != catalog.sheets.end()) {
    // As a print command gets it from sheet=Avery L7163 without quotes.
    problem = std::string(name) +
              " is a brand: name the product by its part alone (" +
              brand->part + ") or by brand and part (" + brand->Name() +
              "); vantrel-render --list-sheets " + brand->brand + " shows them";
  } else if (found.empty()) {
    problem = "no label sheet " + std::string(name) +
              " is known: vantrel-render --list-sheets shows them";
  } else {
    problem = std::string(name) + " is the part of several brands (";
    for (size_t i = 0; i < found.size(); ++i) {
      problem += (i ? ", " : "") + found[i]->Name();
    }
    problem += "): name the brand too";
  }
  return nullptr;
}

// Words are found anywhere in the text, letter case aside, so "716" finds L7160 to L7163. With no
// words every product matches. The pointers lead into the catalog, as with FindSheet.
std::vector<const SheetTemplate*> MatchSheets(
    const SheetCatalog& catalog, const std::vector<std::string>& words) {
  std::vector<const SheetTemplate*> matches;
  for (const SheetTemplate& sheet : catalog.sheets) {
    const std::string text =
        AsciiLower(sheet.Name() + " " + sheet.description + " " + sheet.paper);
    const bool all = std::all_of(
        words.begin(), words.end(), [&text](const std::string& word) {
          return text.find(AsciiLower(word)) != std::string::npos;
        });
    if (all) matches.push_back(&sheet);
  }
  return matches;
}

// Fixed with one decimal, unlike the paper's made-up name. The built-in 5160 reads "Avery 5160  US
// Letter  66.7 x 25.4 mm  30 a sheet  Address Labels".
std::string SheetLine(const SheetTemplate& sheet) {
  std::ostringstream line;
  line.setf(std::ios::fixed);
  line.precision(1);
  line << sheet.Name() << "  " << sheet.paper << "  "
       << sheet.labelWidth * 25.4 / 72 << " x " << sheet.labelHeight * 25.4 / 72
       << " mm  " << sheet.LabelsPerSheet() << " a sheet";
  if (!sheet.description.empty()) line << "  " << sheet.description;
  return line.str();
}

}  // namespace vantrel::sheets
