#include "sheets/sheet_templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vantrel::sheets {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(VANTREL_TEST_DATA) / "sheets";
constexpr double inch = 72;
constexpr double mm = 72 / 25.4;

const SheetTemplate& Find(const SheetCatalog& catalog,
                          const std::string& name) {
  std::string problem;
  const SheetTemplate* sheet = FindSheet(catalog, name, problem);
  if (sheet == nullptr) {
    ADD_FAILURE() << name << ": " << problem;
    static const SheetTemplate none;
    return none;
  }
  return *sheet;
}

TEST(SheetTemplates, LengthsInEveryUnitAndEquivalents) {
  SheetCatalog catalog;
  ReadTemplateFile(fixtures / "units-templates.xml", {}, catalog);
  struct Case {
    std::string name;
    double paperWidth, labelWidth, labelHeight, margin;
    int perSheet;
  };
  const std::vector<Case> cases = {
      {"Test PT", 210 * mm, 144, 72, 4, 6},
      {"Test IN", 8.5 * inch, 2 * inch, 1 * inch, 0, 2},
      {"Test MM", 100 * mm, 1 * inch, 0.5 * inch, 12, 1},
      {"Test PT2", 210 * mm, 144, 72, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SheetTemplate& sheet = Find(catalog, c.name);
    EXPECT_NEAR(sheet.paperWidth, c.paperWidth, 1e-6);
    EXPECT_NEAR(sheet.labelWidth, c.labelWidth, 1e-6);
    EXPECT_NEAR(sheet.labelHeight, c.labelHeight, 1e-6);
    EXPECT_NEAR(sheet.margin, c.margin, 1e-6);
    EXPECT_EQ(sheet.LabelsPerSheet(), c.perSheet);
  }
  EXPECT_EQ(Find(catalog, "test pt2").description, "Same as PT");
  EXPECT_EQ(Find(catalog, "Test MM").paper, "100 x 50 mm");
  // The round label is no rectangle: passed over.
  std::string problem;
  EXPECT_EQ(FindSheet(catalog, "Test ROUND", problem), nullptr);
}

TEST(SheetTemplates, APartOfTwoBrandsNeedsTheBrand) {
  SheetCatalog catalog;
  ReadTemplateFile(fixtures / "units-templates.xml", {}, catalog);
  std::string problem;
  EXPECT_EQ(FindSheet(catalog, "PT", problem), nullptr);
  EXPECT_EQ(problem,
            "PT is the part of several brands (Test PT, Other PT): name the "
            "brand too");
  EXPECT_EQ(FindSheet(catalog, "NOPE", problem), nullptr);
  EXPECT_EQ(problem,
            "no label sheet NOPE is known: vantrel-render --list-sheets shows "
            "them");
  EXPECT_EQ(Find(catalog, "in").part, "IN");
  // A brand alone, as a print command gets sheet=Other PT without quotes.
  EXPECT_EQ(FindSheet(catalog, "other", problem), nullptr);
  EXPECT_EQ(problem,
            "other is a brand: name the product by its part alone (PT) or by "
            "brand and part (Other PT); vantrel-render --list-sheets Other "
            "shows them");
}

TEST(SheetTemplates, LabelsFillRowByRowAcrossLayouts) {
  SheetCatalog catalog;
  ReadTemplateFile(fixtures / "layouts-templates.xml", {}, catalog);
  const std::vector<LabelRect> rects = LabelRects(Find(catalog, "Test TWO"));
  const std::vector<std::pair<double, double>> expected = {
      {0, 0}, {60, 0}, {120, 0.2}, {0, 30}, {60, 30}};
  ASSERT_EQ(rects.size(), expected.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_DOUBLE_EQ(rects[i].x, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(rects[i].y, expected[i].second) << i;
  }
}

TEST(SheetTemplates, Avery5160FromTheBuiltInProducts) {
  const SheetCatalog catalog = LoadSheets({});
  const SheetTemplate& sheet = Find(catalog, "5160");
  EXPECT_EQ(sheet.source, "built in");
  EXPECT_EQ(sheet.paper, "US Letter");
  const std::vector<LabelRect> rects = LabelRects(sheet);
  ASSERT_EQ(rects.size(), 30u);
  // Row 2, column 2 is the fifth label.
  EXPECT_DOUBLE_EQ(rects[4].x, (0.15625 + 2.78125) * inch);
  EXPECT_DOUBLE_EQ(rects[4].y, 1.5 * inch);
  EXPECT_DOUBLE_EQ(rects[29].y, 9.5 * inch);
  EXPECT_EQ(SheetLine(sheet),
            "Avery 5160  US Letter  66.7 x 25.4 mm  30 a sheet  Address "
            "Labels");
  EXPECT_EQ(Find(catalog, "avery l7163").LabelsPerSheet(), 14);
}

TEST(SheetTemplates, AMalformedFileIsNamedOnceAndTheOthersLoad) {
  const SheetCatalog catalog = LoadSheets({fixtures});
  const std::string broken = (fixtures / "broken-templates.xml").string();
  int named = 0;
  for (const std::string& note : catalog.notes) {
    if (note.rfind(broken + ":", 0) == 0) ++named;
  }
  EXPECT_EQ(named, 1);
  EXPECT_EQ(Find(catalog, "Test TWO").LabelsPerSheet(), 5);
  // A folder's product takes the place of the built-in one.
  EXPECT_EQ(Find(catalog, "Avery 5160").description,
            "Overrides the built-in one");
  EXPECT_EQ(MatchSheets(catalog, {"avery", "5160"}).size(), 1u);
  EXPECT_EQ(catalog.passedOver, 1);
}

// An equivalent repeats the last product of its part read before it, in
// its own file or an earlier one, itself an equivalent or not; the first
// of a name is the one kept.
TEST(SheetTemplates, AnEquivalentRepeatsTheLastOfItsPart) {
  vantrel::test::TempDir folder;
  const auto product = [](const std::string& part, const std::string& width) {
    return "<Template brand=\"Eq\" part=\"" + part +
           "\" size=\"A4\"><Label-rectangle width=\"" + width +
           "\" height=\"10\"><Layout nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\" "
           "dx=\"0\" dy=\"0\"/></Label-rectangle></Template>";
  };
  const auto equivalent = [](const std::string& part, const std::string& of) {
    return "<Template brand=\"EQ\" part=\"" + part + "\" equiv=\"" + of +
           "\"/>";
  };
  const std::string head = R"(<?xml version="1.0"?><Glabels-templates>)";
  const std::string tail = "</Glabels-templates>";
  std::ofstream(folder.path() / "a-templates.xml")
      << head << product("A", "10") << product("B", "20") << tail;
  std::ofstream(folder.path() / "b-templates.xml")
      << head << equivalent("C", "a") << product("A", "30")
      << equivalent("D", "A") << equivalent("E", "d") << equivalent("F", "B")
      << tail;
  const SheetCatalog catalog = LoadSheets({folder.path()});
  EXPECT_TRUE(catalog.notes.empty());
  const std::vector<std::pair<std::string, double>> widths = {
      {"Eq A", 10}, {"Eq B", 20}, {"EQ C", 30},
      {"EQ D", 30}, {"EQ E", 30}, {"EQ F", 20}};
  for (const auto& [name, width] : widths) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Find(catalog, name).labelWidth, width);
  }
}

// Attributes as libxml2's tree gives them: references decoded, a
// namespace's prefix ignored but one bound to none kept, a document
// type's defaults filled in; a line past 65,534 named as 65,535.
TEST(SheetTemplates, AttributesAndLinesReadAsTheTreeGivesThem) {
  vantrel::test::TempDir folder;
  const std::string label =
      R"(<Label-rectangle width="1in" height="1in"><Layout nx="1" ny="1" )"
      R"(x0="0" y0="0" dx="0" dy="0"/></Label-rectangle>)";
  std::ofstream(folder.path() / "a-templates.xml")
      << R"(<?xml version="1.0"?><Glabels-templates xmlns:g="urn:g">)"
      << R"(<Template brand="R &amp; Co" part="A&#38;1" size="A4" )"
      << R"(description="x &lt; y &#60; z &amp;#60;">)" << label
      << "</Template>"
      << R"(<Template g:brand="Prefixed" brand="Plain" part="P" size="A4">)"
      << label << "</Template>"
      << R"(<Template x:brand="Unbound" brand="Bound" part="U" size="A4">)"
      << label << "</Template>" << std::string(70000, '\n')
      << R"(<Template brand="Far" part="1" size="A4"/></Glabels-templates>)";
  std::ofstream(folder.path() / "b-templates.xml")
      << R"(<?xml version="1.0"?><!DOCTYPE Glabels-templates [)"
      << R"(<!ATTLIST Template size CDATA "US-Letter">]><Glabels-templates>)"
      << R"(<Template brand="Typed" part="1">)" << label
      << "</Template></Glabels-templates>";
  const SheetCatalog catalog = LoadSheets({folder.path()});
  EXPECT_EQ(Find(catalog, "R & Co A&1").description, "x < y < z &#60;");
  EXPECT_EQ(Find(catalog, "Prefixed P").part, "P");
  EXPECT_EQ(Find(catalog, "Bound U").part, "U");
  EXPECT_EQ(Find(catalog, "Typed 1").paper, "US Letter");
  EXPECT_EQ(catalog.notes, std::vector<std::string>{
                               (folder.path() / "a-templates.xml").string() +
                               ":65535: Far 1 has no label"});
}

TEST(SheetTemplates, AFolderOfHostileFilesIsPassedOverAtOnce) {
  // A FIFO no one writes to, a product whose layouts would make a million
  // labels a sheet, and lengths no printer could reach are each named and
  // passed over; the rest loads.
  vantrel::test::TempDir folder;
  const fs::path fifo = folder.path() / "fifo-templates.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path many = folder.path() / "many-templates.xml";
  std::ofstream(many) << R"(<?xml version="1.0"?><Glabels-templates>
<Template brand="Many" part="1" size="A4">
<Label-rectangle width="10" height="10">
<Layout nx="1000" ny="1000" x0="0" y0="0" dx="1" dy="1"/>
</Label-rectangle></Template>
<Template brand="Far" part="1" size="A4">
<Label-rectangle width="1e308in" height="1in">
<Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/>
</Label-rectangle></Template>
<Template brand="Far" part="2" size="A4">
<Label-rectangle width="1in" height="1in">
<Layout nx="2" ny="1" x0="-1e30" y0="0" dx="1in" dy="0"/>
</Label-rectangle></Template>
<Template brand="Far" part="3" size="Other" width="1e300in" height="1in">
<Label-rectangle width="1in" height="1in">
<Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/>
</Label-rectangle></Template></Glabels-templates>)";
  const SheetCatalog catalog = LoadSheets({folder.path()});
  EXPECT_EQ(catalog.notes,
            (std::vector<std::string>{
                fifo.string() + ": not a file",
                many.string() + ":4: Many 1 has more than 10000 labels a sheet",
                many.string() + ":7: Far 1 has no label size",
                many.string() + ":12: Far 2 has a layout that cannot be read",
                many.string() + ":14: Far 3 has no paper size",
            }));
  std::string problem;
  EXPECT_EQ(FindSheet(catalog, "Many 1", problem), nullptr);
  EXPECT_EQ(Find(catalog, "5160").LabelsPerSheet(), 30);
}

// A template file whose document type declares entities, made here: one
// entity put many times into an attribute, entities of entities, and
// parameter entities. The declaration is on line 3.
std::string EntityFile(const std::string& entities, const std::string& use) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE Glabels-templates [\n" + entities +
         "\n]>\n<Glabels-templates>\n" +
         "<Template brand=\"Blow\" part=\"1\" size=\"A4\" _description=\"" +
         use +
         "\"><Label-rectangle width=\"10\" height=\"10\"><Layout nx=\"1\" "
         "ny=\"1\" x0=\"0\" y0=\"0\" dx=\"1\" dy=\"1\"/>"
         "</Label-rectangle></Template></Glabels-templates>\n";
}

std::string Repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(SheetTemplates, AFileThatDeclaresEntitiesIsNotRead) {
  const std::string laughs = [] {
    std::string chain = "<!ENTITY e0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
      chain += "<!ENTITY e" + std::to_string(i) + " \"" +
               Repeated("&e" + std::to_string(i - 1) + ";", 10) + "\">";
    }
    return chain;
  }();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"quadratic",
       EntityFile("<!ENTITY a \"" + std::string(10000, 'x') + "\">",
                  Repeated("&a;", 1000))},
      {"laughs", EntityFile(laughs, "&e9;")},
      {"parameter", EntityFile("<!ENTITY % p \"<!ENTITY a 'x'>\"> %p;", "&a;")},
      {"unused", EntityFile("<!ENTITY a \"x\">", "Address labels")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrel::test::TempDir folder;
    const fs::path file = folder.path() / "blow-templates.xml";
    std::ofstream(file) << c.bytes;
    const SheetCatalog catalog = LoadSheets({folder.path()});
    EXPECT_EQ(catalog.notes,
              (std::vector<std::string>{
                  file.string() +
                  ":3: declares an entity, which no template file does; not "
                  "read"}));
    std::string problem;
    EXPECT_EQ(FindSheet(catalog, "Blow 1", problem), nullptr);
    EXPECT_EQ(Find(catalog, "5160").LabelsPerSheet(), 30);
  }
  // A document type without entities, and the entities XML itself names,
  // are read as before.
  vantrel::test::TempDir folder;
  std::ofstream(folder.path() / "plain-templates.xml")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE Glabels-templates SYSTEM "
         "\"glabels-3.0.dtd\">\n<Glabels-templates>\n<Template "
         "brand=\"Plain\" part=\"1\" size=\"A4\" _description=\"A &amp; "
         "B\"><Label-rectangle width=\"10\" height=\"10\"><Layout nx=\"1\" "
         "ny=\"1\" x0=\"0\" y0=\"0\" dx=\"1\" dy=\"1\"/>"
         "</Label-rectangle></Template></Glabels-templates>\n";
  const SheetCatalog catalog = LoadSheets({folder.path()});
  EXPECT_TRUE(catalog.notes.empty());
  EXPECT_EQ(Find(catalog, "Plain 1").description, "A & B");
}

TEST(SheetTemplates, AFileOverAMebibyteIsNotRead) {
  vantrel::test::TempDir folder;
  const fs::path file = folder.path() / "big-templates.xml";
  std::ofstream(file) << "<?xml version=\"1.0\"?>\n<Glabels-templates>"
                      << std::string(1 << 20, ' ') << "</Glabels-templates>\n";
  const SheetCatalog catalog = LoadSheets({folder.path()});
  EXPECT_EQ(catalog.notes,
            (std::vector<std::string>{file.string() + ": larger than 1 MiB"}));
}

TEST(SheetTemplates, TheReadingCanBeStoppedBetweenFiles) {
  vantrel::test::TempDir folder;
  for (const char* name : {"a-templates.xml", "b-templates.xml"}) {
    std::ofstream(folder.path() / name)
        << "<?xml version=\"1.0\"?><Glabels-templates/>";
  }
  int calls = 0;
  LoadSheets({folder.path()}, [&calls] { ++calls; });
  EXPECT_EQ(calls, 2);
  struct Stop {};
  calls = 0;
  EXPECT_THROW(LoadSheets({folder.path()},
                          [&calls] {
                            if (++calls == 2) throw Stop{};
                          }),
               Stop);
}

// Every rectangle product of the installed database loads, when there is
// one.
TEST(SheetTemplates, TheInstalledDatabase) {
  const fs::path system = "/usr/share/libglabels-3.0/templates";
  if (!fs::exists(system / "paper-sizes.xml")) {
    GTEST_SKIP() << "glabels-data is not installed";
  }
  const SheetCatalog catalog = LoadSheets({system});
  for (const std::string& note : catalog.notes) {
    EXPECT_EQ(note.find(".xml:"), std::string::npos) << note;
  }
  std::cout << catalog.sheets.size() << " sheet products loaded\n";
  EXPECT_GT(catalog.sheets.size(), 1000u);
  const SheetTemplate& l7163 = Find(catalog, "Avery L7163");
  EXPECT_EQ(l7163.paper, "A4");
  EXPECT_EQ(l7163.LabelsPerSheet(), 14);
  EXPECT_NEAR(l7163.labelWidth, 99.1 * mm, 0.1);
  for (const SheetTemplate& sheet : catalog.sheets) {
    EXPECT_GT(sheet.LabelsPerSheet(), 0) << sheet.Name();
  }
}

}  // namespace
}  // namespace vantrel::sheets
