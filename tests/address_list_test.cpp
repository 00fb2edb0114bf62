// Address lists: the forms that are read, and the message each broken list
// gives.
#include "addresses/address_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "addresses/shorten.h"

namespace vantrel {
namespace {

const std::vector<std::string> csvLines = {"{first} {last}", "{street}",
                                           "{zip} {city}"};

AddressCheck Read(const std::string& text,
                  const std::vector<std::string>& templates = {},
                  bool plainLetters = false, bool shorten = false) {
  std::istringstream in(text);
  AddressRules rules;
  rules.lineTemplates = templates;
  rules.plainLetters = plainLetters;
  rules.shorten = shorten;
  return ReadAddresses(in, rules);
}

// Every address as its three lines joined by "|".
std::vector<std::string> Labels(const AddressCheck& check) {
  std::vector<std::string> labels;
  for (size_t i = 0; i < check.addresses.size(); ++i) {
    const AddressLines lines = check.addresses.Lines(i);
    labels.push_back(std::string(lines[0]) + "|" + std::string(lines[1]) + "|" +
                     std::string(lines[2]));
  }
  return labels;
}

struct GoodCase {
  const char* name;
  std::string text;
  std::vector<std::string> templates;
  bool plainLetters;
  std::vector<std::string> labels;
  std::vector<long> sourceLines;
};

TEST(AddressListTest, WellFormedLists) {
  const GoodCase cases[] = {
      {"blocks with comments, blank runs, CR LF and a byte-order mark",
       "\xEF\xBB\xBF# members 2026\r\nANNE SMITH\r\n1 HIGH ST  \r\nLEEDS\r\n"
       "\r\n\r\n  \t\r\n# moved\r\nBEN\r\n#  a comment inside\r\nROME",
       {},
       false,
       {"ANNE SMITH|1 HIGH ST|LEEDS", "BEN|ROME|"},
       {2, 9}},
      {"a block's leading blanks are kept",
       "  INDENTED\nLINE\n",
       {},
       false,
       {"  INDENTED|LINE|"},
       {1}},
      {"CSV: quotes, commas and line breaks inside fields, empty lines "
       "closed up",
       "\xEF\xBB\xBF"
       "first,last,street,zip,city\r\n"
       "Anne,Smith,\"1 High St, Flat 2\",LS1,Leeds\r\n"
       "\"Ben\",,\"\",,Rome\r\n"
       "\r\n"
       "Carla,\"O\"\"Hara\",\"Unit 4\r\nDock Rd\",,\r\n",
       csvLines,
       false,
       {"Anne Smith|1 High St, Flat 2|LS1 Leeds", "Ben|Rome|",
        "Carla O\"Hara|Unit 4|Dock Rd"},
       {2, 3, 5}},
      {"TSV, column names in any case, a line of literal text",
       "First\tLast\tCity\nAnne\tSmith\tLeeds\n",
       {"{FIRST} {last}", "To the occupant", "{ city }"},
       false,
       {"Anne Smith|To the occupant|Leeds"},
       {2}},
      {"semicolons when the header has no comma, blank lines left out",
       "first;last;street;zip;city\n  \nAnne;Smith;Elm Rd;1;Ghent\n \t\n",
       csvLines,
       false,
       {"Anne Smith|Elm Rd|1 Ghent"},
       {3}},
      {"accented letters spelled in plain letters",
       "M\xC3\xBCller\nGro\xC3\x9F"
       "e Stra\xC3\x9F"
       "e\n\xC3\x86r\xC3\xB8 "
       "\xC3\x89"
       "cole \xC5\x81\xC3\xB3"
       "d\xC5\xBA\n",
       {},
       true,
       {"Mueller|Grosse Strasse|Aero Ecole Lodz"},
       {1}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressCheck check = Read(c.text, c.templates, c.plainLetters);
    EXPECT_EQ(ProblemReport("list", check), "");
    EXPECT_EQ(Labels(check), c.labels);
    std::vector<long> sourceLines;
    for (size_t i = 0; i < check.addresses.size(); ++i)
      sourceLines.push_back(check.addresses.SourceLine(i));
    EXPECT_EQ(sourceLines, c.sourceLines);
  }
}

struct BrokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> templates;
  bool plainLetters;
  std::string report;
};

TEST(AddressListTest, BrokenListsNameEveryProblemAndKeepNothing) {
  const std::string csvHeader = "first,last,street,zip,city\n";
  const BrokenCase cases[] = {
      {"an empty file", "", {}, false, "list:1: the file is empty\n"},
      {"only a byte-order mark and blank lines",
       "\xEF\xBB\xBF\n  \n",
       {},
       false,
       "list:1: the file is empty\n"},
      {"only comments",
       "# nothing yet\n#\n",
       {},
       false,
       "list:2: no addresses in the file\n"},
      {"a header and no rows", csvHeader, csvLines, false,
       "list:1: no addresses in the file\n"},
      {"eight lines",
       "A\nB\nC\nD\nE\nF\nG\nH\n\nI\n",
       {},
       false,
       "list:8: the address has 8 lines; a label takes at most 7\n"},
      {"a line one character too long",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n43216789043216789012\n",
       {},
       false,
       "list:1: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" has 26 characters; a label "
       "line takes at most 22\n"},
      {"spelled out, a line grows too long",
       "M\xC3\xBCller Muellerstrasse1\n",
       {},
       true,
       "list:1: \"Mueller Muellerstrasse1\" has 23 characters; a label line "
       "takes at most 22; --shorten makes it \"M. Muellerstrasse1\"\n"},
      {"every refused letter of a line, and its length as spelled",
       "\xC4\xB2ssel-\xC5\x92uvre-\xC4\xA6"
       "aarlemmers\n",
       {},
       false,
       "list:1: '\xC4\xB2' (U+0132), '\xC5\x92' (U+0152) and '\xC4\xA6' "
       "(U+0126) cannot be printed; --plain-letters spells them \"IJ\", "
       "\"Oe\" and \"H\"\n"
       "list:1: \"IJssel-Oeuvre-Haarlemmers\" has 25 characters as "
       "--plain-letters spells it; a label line takes at most 22\n"},
      {"letters printed as they are count one character each",
       "Zo\xC3\xAB,M\xC3\xBCller-Gr\xC3\xBC\xC3\x9F"
       "enbacher\n",
       {},
       false,
       "list:1: \"Zo\xC3\xAB,M\xC3\xBCller-Gr\xC3\xBC\xC3\x9F"
       "enbacher\" has 23 characters; a label line takes at most 22\n"},
      {"letters it spells and signs it cannot, apart",
       "\xC4\xA6of \xE2\x82\xAC"
       "5 \xC4\xA6\xE2\x84\xA2\n",
       {},
       false,
       "list:1: '\xC4\xA6' (U+0126) cannot be printed; --plain-letters "
       "spells it \"H\"\n"
       "list:1: '\xE2\x82\xAC' (U+20AC) and '\xE2\x84\xA2' (U+2122) cannot "
       "be printed: the printer has no such character, and vantrel draws "
       "none for it\n"},
      {"a table read as blocks",
       "first,last,street,town,postcode\nAnna,Berg,4 Mill Lane,Riverton,RV2 "
       "3AB\nTom,Hale,,Riverton,RV1 1AA\nZoe,Hale,,Riverton,RV1 1AA\n",
       {},
       false,
       "list:1: this looks like a table with a header row (its columns: "
       "first, last, street, town, postcode); a table needs --line for each "
       "line of the label, for example --line '{first} {last}' --line "
       "'{street}' --line '{town} {postcode}'\n"},
      {"a tab-separated table of four columns and seven rows read as blocks",
       // Eight lines, one more than an address has.
       "name\tstreet\t\"town\"\tzip\na\tb\tc\td\na\tb\tc\td\na\tb\tc\td\n"
       "a\tb\tc\td\na\tb\tc\td\na\tb\tc\td\na\tb\tc\td\n",
       {},
       false,
       "list:1: this looks like a table with a header row (its columns: "
       "name, street, town, zip); a table needs --line for each line of the "
       "label, for example --line '{name}' --line '{street}' --line '{town} "
       "{zip}'\n"},
      {"a European table read as blocks: the code before the town, the "
       "country after it, a telephone number left out",
       "Vorname;Name;Stra\xC3\x9F"
       "e;PLZ;Ort;Land;Telefon\n"
       "Anna;Berg;Hafenweg 4;12345;Flussdorf;Deutschland;0123\n"
       "Tom;Hale;Am Bootshaus 1;12346;Flussdorf;Deutschland;0456\n",
       {},
       false,
       "list:1: this looks like a table with a header row (its columns: "
       "Vorname, Name, Stra\xC3\x9F"
       "e, PLZ, Ort, Land, Telefon); a table "
       "needs --line for each line of the label, for example --line "
       "'{Vorname} {Name}' --line '{Stra\xC3\x9F"
       "e}' --line '{PLZ} {Ort} "
       "{Land}'\n"},
      {"a header of unknown names is laid out by place",
       "a,b,c,d,e\n1,2,3,4,5\n1,2,3,4,5\n1,2,3,4,5\n1,2,3,4,5\n1,2,3,4,5\n"
       "1,2,3,4,5\n1,2,3,4,5\n",
       {},
       false,
       "list:1: this looks like a table with a header row (its columns: "
       "a, b, c, d, e); a table needs --line for each line of the label, for "
       "example --line '{a} {b}' --line '{c}' --line '{d} {e}'\n"},
      {"a letter neither the printer has nor vantrel draws",
       "OK\nMa\xC4\xA7\n",
       {},
       false,
       "list:2: '\xC4\xA7' (U+0127) cannot be printed; --plain-letters "
       "spells it \"h\"\n"},
      {"a sign no option spells",
       "Caf\xC3\xA9 \xE2\x82\xAC"
       "5\n",
       {},
       true,
       "list:1: '\xE2\x82\xAC' (U+20AC) cannot be printed: the printer has "
       "no such character, and vantrel draws none for it\n"},
      {"quotation marks the printer lacks",
       "A \xE2\x80\x9C"
       "B\xE2\x80\x9D\n",
       {},
       false,
       "list:1: '\xE2\x80\x9C' (U+201C) and '\xE2\x80\x9D' (U+201D) cannot "
       "be printed: the printer has no such character, and vantrel draws "
       "none for it\n"},
      {"a tab inside a block line",
       "A\tB\tC\n",
       {},
       false,
       "list:1: the control character U+0009 (a tab) cannot be printed\n"},
      {"bytes that are not UTF-8",
       "OK\nJos\xE9\n",
       {},
       false,
       "list:2: not valid UTF-8 (byte E9 at byte 4 of the line); save the "
       "list as UTF-8\n"},
      {"a header without a named column", "first,last,town,zip\nA,B,C,D\n",
       csvLines, false,
       "list:1: the header has no column \"street\" (its columns: first, "
       "last, town, zip)\n"
       "list:1: the header has no column \"city\" (its columns: first, "
       "last, town, zip)\n"},
      {"a quote never closed",
       csvHeader + "Anne,Smith,\"1 High St,LS1,Leeds\nBen,Jones,x,y,z\n",
       csvLines, false, "list:2: the quote opened here is never closed\n"},
      {"text after a closing quote",
       csvHeader + "Anne,\"Smith\"son,Elm,1,Leeds\n", csvLines, false,
       "list:2: text after the closing quote of a field\n"},
      {"a row with a field too few", csvHeader + "Anne,Smith,Elm,Leeds\n",
       csvLines, false, "list:2: this row has 4 fields; the header has 5\n"},
      {"a row of one field", csvHeader + "Anne Smith\n", csvLines, false,
       "list:2: this row has 1 field; the header has 5\n"},
      {"a row that gives no text", csvHeader + " , ,,,\n", csvLines, false,
       "list:2: this row gives a label with no text\n"},
      {"a line past 1 MiB ends the reading, quote and rows after it unread",
       csvHeader + "Anne,\"" + std::string(1 << 20, 'x') + "\",Elm,1,Leeds\n" +
           "Ben,Jones\n",
       csvLines, false, "list:2: line longer than 1 MiB\n"},
      {"a NUL byte: not a text file",
       "OK\nB\0C\nD\n" + std::string(1, '\0'),
       {},
       false,
       "list:2: a NUL byte (byte 2 of the line): this is not a text file\n"},
      {"CR alone ends the lines",
       "first,last,street,zip,city\rAnne,Smith,Elm,1,Leeds\r", csvLines, false,
       "list:1: a line ends in CR alone (byte 27 of the line); save the list "
       "with LF or CR LF line ends\n"},
      {"two columns of one name",
       "Name,town,NAME, name \nAnne,Leeds,x,y\n",
       {"{name}", "{town}"},
       false,
       "list:1: columns 1 and 3 are both named \"Name\" and \"NAME\"; give "
       "each column a name of its own\n"
       "list:1: columns 1 and 4 are both named \"Name\" and \"name\"; give "
       "each column a name of its own\n"},
      {"a quote left open gathers no more than 1 MiB",
       csvHeader + "Anne,\"Smith\n" + std::string(1 << 20, '\n') + "x\",y\n",
       csvLines, false,
       "list:2: the field quoted here runs on past 1 MiB; is its closing "
       "quote missing?\n"},
      {"a header of unnamed columns",
       ",,\nx,y,z\n",
       {"{first}"},
       false,
       "list:1: the header has no column \"first\" (its columns: 3 columns, "
       "none named)\n"},
      {"a long line is quoted in part",
       std::string(100, 'A') + "\n",
       {},
       false,
       "list:1: \"" + std::string(80, 'A') +
           "...\" has 100 characters; a label line takes at most 22\n"},
      {"a wide header is listed in part",
       "a" + std::string(30, 'b') + ",c" + std::string(30, 'd') + ",e" +
           std::string(30, 'f') + ",g\nw,x,y,z\n",
       {"{street}"},
       false,
       "list:1: the header has no column \"street\" (its columns: a" +
           std::string(30, 'b') + ", c" + std::string(30, 'd') +
           ", ... (4 columns))\n"},
      {"line breaks in a field make too many lines",
       csvHeader +
           "Anne,Smith,\"Flat 2\nBlock C\nElm Rd\nEast\nSide\nUp\",1,Leeds\n",
       csvLines, false,
       "list:2: the address has 8 lines; a label takes at most 7\n"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressCheck check = Read(c.text, c.templates, c.plainLetters);
    EXPECT_EQ(ProblemReport("list", check), c.report);
    EXPECT_TRUE(check.addresses.empty());
  }
}

// Spreadsheets export the empty rows of a sheet as separators alone, of
// any number; such a row is no address, and is only counted.
TEST(AddressListTest, BlankRowsAreLeftOutAndCounted) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> labels;
    long blankRows;
  } cases[] = {
      {"commas, quoted empty fields and a short row among the rows",
       "first,last,street,zip,city\n,,,,\nAnne,Smith,Elm,1,Leeds\n"
       "\"\",\"\",,,\n,,\n",
       {"Anne Smith|Elm|1 Leeds"},
       3},
      {"semicolons, the blank rows last",
       "first;last;street;zip;city\nAnne;Smith;Elm;1;Ghent\n;;;;\n;;;;\n",
       {"Anne Smith|Elm|1 Ghent"},
       2},
      {"blank lines are no blank rows",
       "first,last,street,zip,city\n\n"
       "Anne,Smith,Elm,1,Leeds\n\n",
       {"Anne Smith|Elm|1 Leeds"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressCheck check = Read(c.text, csvLines);
    EXPECT_EQ(ProblemReport("list", check), "");
    EXPECT_EQ(Labels(check), c.labels);
    EXPECT_EQ(check.blankRows, c.blankRows);
  }
  // Nothing but blank rows is a list without addresses.
  EXPECT_EQ(
      ProblemReport("list", Read("first,last\n,\n,\n", {"{first} {last}"})),
      "list:3: no addresses in the file\n");
}

// A header whose names hold the other separator is guessed wrong; the
// separator given is used as it stands, and the table's is told.
TEST(AddressListTest, TheSeparatorGivenOverridesTheGuess) {
  const std::string text =
      "Name;Stra\xC3\x9F"
      "e, Nr.;Ort\nAnne;Elm Rd 1;Ghent\n";
  const std::vector<std::string> templates = {"{name}",
                                              "{stra\xC3\x9F"
                                              "e, nr.}",
                                              "{ort}"};
  const AddressCheck guessed = Read(text, templates);
  EXPECT_EQ(guessed.separator, ',');
  EXPECT_NE(guessed.problemCount, 0);
  std::istringstream in(text);
  AddressRules rules;
  rules.lineTemplates = templates;
  rules.separator = ';';
  const AddressCheck given = ReadAddresses(in, rules);
  EXPECT_EQ(ProblemReport("list", given), "");
  EXPECT_EQ(Labels(given), std::vector<std::string>{"Anne|Elm Rd 1|Ghent"});
  EXPECT_EQ(given.separator, ';');
  EXPECT_EQ(Read("first\tlast\nA\tB\n", {"{first}"}).separator, '\t');
  EXPECT_EQ(Read("ANNE\nLEEDS\n").separator, '\0');  // blocks

  // Read as blocks, the table's --line options are for its columns.
  std::string rows;
  for (int i = 0; i < 7; ++i) rows += text.substr(text.find('\n') + 1);
  std::istringstream blocks(text + rows);
  rules.lineTemplates.clear();
  EXPECT_EQ(ProblemReport("list", ReadAddresses(blocks, rules)),
            "list:1: this looks like a table with a header row (its columns: "
            "Name, Stra\xC3\x9F"
            "e, Nr., Ort); a table needs --line for each line of the label, "
            "for example --line '{Name}' --line '{Stra\xC3\x9F"
            "e, Nr.}' --line '{Ort}'\n");
}

TEST(AddressListTest, ProblemsPastAScreenfulAreCounted) {
  std::string text;
  for (int i = 0; i < 25; ++i) {
    text += "\xE2\x80\x9C" + std::to_string(i) + "\n\n";
  }
  const AddressCheck check = Read(text);
  EXPECT_EQ(check.problemCount, 25);
  ASSERT_EQ(check.problems.size(), 20u);
  EXPECT_EQ(check.problems[19].line, 39);
  const std::string report = ProblemReport("list", check);
  EXPECT_TRUE(report.ends_with(
      "list:39: '\xE2\x80\x9C' (U+201C) cannot be printed: the printer "
      "has no such character, and vantrel draws none for it\nlist: 5 more "
      "problems (25 in all)\n"))
      << report;
  // One past the screenful: "1 more problem".
  EXPECT_TRUE(ProblemReport("list", Read(text.substr(0, text.find("\xE2\x80\x9C"
                                                                  "21\n"))))
                  .ends_with("list: 1 more problem (21 in all)\n"));
}

TEST(AddressListTest, WhatPlainLettersWouldMendIsCounted) {
  const AddressCheck letters = Read("Ma\xC4\xA7\n\n\xC4\xA6of\n");
  EXPECT_EQ(letters.problemCount, 2);
  EXPECT_EQ(letters.plainLetterProblems, 2);
  EXPECT_EQ(letters.unspellableProblems, 0);
  const AddressCheck signs = Read("Ma\xC4\xA7\n\n\xE2\x82\xAC 5\n");
  EXPECT_EQ(signs.plainLetterProblems, 1);
  EXPECT_EQ(signs.unspellableProblems, 1);
}

TEST(AddressListTest, ShortenFitsLinesAndKeepsTheOriginals) {
  struct Case {
    const char* line;
    bool nameLine;
    const char* fitted;
  };
  const Case cases[] = {
      {"Bartholomew Featherstonehaugh", true, "B. Featherstonehaugh"},
      // One given name at a time, from the left, while it is too long.
      {"Anna Maria Louisa Featherstone", true, "A. M. L. Featherstone"},
      {"Dr Bartholomew Featherstonehaugh", true, "Dr B. Featherstonehaugh"},
      {"MARY ANNE FEATHERSTONES", true, "M. ANNE FEATHERSTONES"},
      // Only a name line loses its given names.
      {"Upper Featherstonehaugh Street", false, "Upper Featherstonehaugh St"},
      {"17 Long Meadow Road, Riverton", false, "17 Long Meadow Rd, Riverton"},
      {"12 NORTH BRIDGE STREET EAST", false, "12 NORTH BRIDGE ST E"},
      {"4 Long Meadow Road West", false, "4 Long Meadow Rd West"},
      {"Short enough Street", false, "Short enough Street"},
      {"Supercalifragilistic Espialidocious", true, "S. Espialidocious"},
      {"Flat 12b, 1234567890123456789", false, "Flat 12b, 1234567890123456789"},
      // Counted in characters; an initial is a whole letter, and the line
      // of 22 characters (24 bytes) fits.
      {"\xC5\x81ucja Brz\xC4\x99"
       "czyszczykiewicz",
       true,
       "\xC5\x81. Brz\xC4\x99"
       "czyszczykiewicz"},
      {"\xC3\x89mile Zola Wi\xC5\x9Bniewski", true,
       "\xC3\x89mile Zola Wi\xC5\x9Bniewski"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenLine(c.line, c.nameLine, 22), c.fitted) << c.line;
  }

  const AddressCheck check = Read(
      "Bartholomew Featherstonehaugh\n4 Long Meadow Road West\nLeeds\n\n"
      "Anne\nFlat 12b, 1234567890123456789\n",
      {}, false, true);
  EXPECT_EQ(ProblemReport("list", check),
            "list:6: \"Flat 12b, 1234567890123456789\" has 29 characters; a "
            "label line takes at most 22\n");
  const AddressCheck fitted = Read(
      "Bartholomew Featherstonehaugh\n4 Long Meadow Road West\nLeeds\n\n"
      "Anne\n",
      {}, false, true);
  ASSERT_EQ(fitted.problemCount, 0);
  EXPECT_EQ(Labels(fitted),
            (std::vector<std::string>{
                "B. Featherstonehaugh|4 Long Meadow Rd West|Leeds", "Anne||"}));
  EXPECT_EQ(fitted.addresses.Original(0, 0), "Bartholomew Featherstonehaugh");
  EXPECT_EQ(fitted.addresses.Original(0, 1), "4 Long Meadow Road West");
  EXPECT_EQ(fitted.addresses.Original(0, 2), "");
  EXPECT_EQ(fitted.addresses.Original(1, 0), "");
}

TEST(AddressListTest, TheLineWidthIsTheRunsAndShortenActsOnlyPastIt) {
  const std::string name = "Bartholomew Featherstonehaugh";  // 29
  struct Case {
    size_t width;
    bool shorten;
    std::string report;
    std::string first;  // the first line of the label when accepted
  };
  const Case cases[] = {
      {29, false, "", name},
      {29, true, "", name},
      {28, false,
       "list:1: \"" + name +
           "\" has 29 characters; a label line takes at most 28; --shorten "
           "makes it \"B. Featherstonehaugh\"\n",
       ""},
      {22, true, "", "B. Featherstonehaugh"},
      {19, true,
       "list:1: \"B. Featherstonehaugh\" (shortened from \"" + name +
           "\") has 20 characters; a label line takes at most 19\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.shorten ? " shorten" : ""));
    std::istringstream in(name + "\nLeeds\n");
    AddressRules rules;
    rules.lineWidth = c.width;
    rules.shorten = c.shorten;
    const AddressCheck check = ReadAddresses(in, rules);
    EXPECT_EQ(ProblemReport("list", check), c.report);
    if (c.report.empty()) {
      ASSERT_EQ(check.addresses.size(), 1u);
      EXPECT_EQ(check.addresses.Lines(0)[0], c.first);
      EXPECT_EQ(check.addresses.Original(0, 0),
                c.first == name ? "" : std::string_view(name));
    }
  }
}

TEST(AddressListTest, LabelsAreLaidOutForTheTemplatesOrTheLongestAddress) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> templates;
    int lineCount;
    std::vector<std::string> lastLabel;  // its lines, closed up
  };
  const Case cases[] = {
      {"blocks of 1 and 7 lines",
       "A\n\nB\nC\nD\nE\nF\nG\nH\n",
       {},
       7,
       {"B", "C", "D", "E", "F", "G", "H"}},
      {"blocks of 1 and 2 lines", "A\n\nB\nC\n", {}, 2, {"B", "C"}},
      // Lines that come out empty still have their places.
      {"five templates, two of them empty",
       "a,b\nX,\n",
       {"{a}", "{b}", "{b}", "{b}", "{a}"},
       5,
       {"X", "X"}},
      {"one template, a line break making two",
       "a\n\"X\nY\"\n",
       {"{a}"},
       2,
       {"X", "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressCheck check = Read(c.text, c.templates);
    ASSERT_EQ(ProblemReport("list", check), "");
    EXPECT_EQ(check.addresses.LineCount(), c.lineCount);
    const AddressLines lines =
        check.addresses.Lines(check.addresses.size() - 1);
    std::vector<std::string> given;
    for (const std::string_view line : lines) {
      if (!line.empty()) given.emplace_back(line);
    }
    EXPECT_EQ(given, c.lastLabel);
  }
}

TEST(AddressListTest, ALongListIsReadAcrossPieces) {
  // Much more than one read piece, with a quoted line break straddling
  // whatever piece boundary it falls on.
  std::string text = "name,town\n";
  for (int i = 0; i < 5000; ++i)
    text += "\"Person " + std::to_string(i) + "\nc/o Office\",Town\n";
  const AddressCheck check = Read(text, {"{name}", "{town}"});
  ASSERT_EQ(check.problemCount, 0);
  ASSERT_EQ(check.addresses.size(), 5000u);
  EXPECT_EQ(check.addresses.Lines(4321)[0], "Person 4321");
  EXPECT_EQ(check.addresses.Lines(4321)[1], "c/o Office");
  EXPECT_EQ(check.addresses.SourceLine(4321), 2 + 2 * 4321);
}

// An endless stream of one text, as a device or a pipe that never ends.
class Endless : public std::streambuf {
 public:
  explicit Endless(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
};

AddressRules Bounded(unsigned long long mostBytes, size_t mostAddresses) {
  AddressRules rules;
  rules.mostBytes = mostBytes;
  rules.mostAddresses = mostAddresses;
  return rules;
}

TEST(AddressListTest, EndlessInputEndsAtItsBound) {
  const struct {
    const char* name;
    std::string text;
    AddressRules rules;
    std::string report;
  } cases[] = {
      {"zeros",
       std::string(4096, '\0'),
       {},
       "list:1: a NUL byte (byte 1 of "
       "the line): this is not a text file\n"},
      {"a line that never ends",
       std::string(4096, 'x'),
       {},
       "list:1: line longer than 1 MiB\n"},
      {"lines without a blank line between them", "ANNE\n",
       Bounded(1 << 20, 10000000),
       "list:209716: the list goes on past 1 MiB, more than one run holds; "
       "split it\n"},
      {"addresses past the most a run holds", "ANNE\n\n",
       Bounded(1ULL << 30, 1000),
       "list:2001: the list holds more than 1000 addresses, more than one "
       "run holds; split it\n"},
      {"bytes past the most a run holds, after problems enough to fill a "
       "screen",
       "A{\n\n# a comment that makes this quicker to read to its end\n",
       Bounded(1 << 20, 10000000),
       "list:53319: the list goes on past 1 MiB, more than one run holds; "
       "split it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Endless endless(c.text);
    std::istream in(&endless);
    const AddressCheck check = ReadAddresses(in, c.rules);
    // The cause is shown last, however many came before it.
    ASSERT_FALSE(check.problems.empty());
    EXPECT_EQ(ProblemReport("list", {{}, {check.problems.back()}, 1}),
              c.report);
    EXPECT_TRUE(check.addresses.empty());
  }
}

TEST(AddressListTest, LineTemplatesAreCheckedBeforeUse) {
  EXPECT_EQ(TemplateProblem("{first} {last}"), "");
  EXPECT_EQ(TemplateProblem("Dear {first"),
            "--line 'Dear {first' has a { without its }");
  EXPECT_EQ(TemplateProblem("{a{b}"), "--line '{a{b}' has a { without its }");
  EXPECT_EQ(TemplateProblem("a}"), "--line 'a}' has a } without its {");
  EXPECT_EQ(TemplateProblem("x { } y"),
            "--line 'x { } y' has a {} that names no column");
  // A reader given one anyway still ends: the { names the rest.
  const AddressCheck check = Read("first\nAnne\n", {"Dear {first"});
  ASSERT_EQ(check.addresses.size(), 1u);
  EXPECT_EQ(check.addresses.Lines(0)[0], "Dear Anne");
}

}  // namespace
}  // namespace vantrel
