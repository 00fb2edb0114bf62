// The letters of European names on a label line: which way each reaches
// the printer, the bytes of a line, and the renderer reading our drawn
// letters back into its text layer and terminal view.
#include "letters/drawn_letters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/tools/render_run.h"
#include "letters/label_text.h"
#include "needed_program.h"
#include "render/page_model.h"
#include "render/paper_choice.h"
#include "render/render_file.h"
#include "render/terminal_view.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

const std::string esc = "\x1b";

TEST(DrawnLettersTest, EachCharacterGoesTheWayThePrinterHasIt) {
  const std::pair<char32_t, LabelGlyph> cases[] = {
      {U'A', LabelGlyph::Ascii},         {U'~', LabelGlyph::Ascii},
      {U'\u00E4', LabelGlyph::Table},    {U'\u00C5', LabelGlyph::Table},
      {U'\u00DF', LabelGlyph::Table},    {U'\u00BA', LabelGlyph::Table},
      {U'\u00D8', LabelGlyph::National}, {U'\u00F8', LabelGlyph::National},
      {U'\u00A7', LabelGlyph::National}, {U'\u0141', LabelGlyph::Drawn},
      {U'\u0219', LabelGlyph::Drawn},    {U'\u00DE', LabelGlyph::Drawn},
      {U'\u20AC', LabelGlyph::None},     {U'\t', LabelGlyph::None},
      {U'\u0127', LabelGlyph::None},  // ħ: spelled by --plain-letters only
  };
  for (const auto& [code, how] : cases) {
    EXPECT_EQ(HowPrinted(code), how) << static_cast<unsigned>(code);
  }
}

// The letters European names need, and those that were cheap beside them.
TEST(DrawnLettersTest, TheLettersOfNamesAreAllDrawnAndKnownBack) {
  const std::u32string wanted =
      U"\u0141\u0142\u0143\u0144\u015A\u015B\u0179\u017A\u017B\u017C\u0104"
      U"\u0105\u0118\u0119\u0106\u0107\u010C\u010D\u0158\u0159\u0160\u0161"
      U"\u017D\u017E\u016E\u016F\u011A\u011B\u0150\u0151\u0170\u0171\u011E"
      U"\u011F\u015E\u015F\u0131\u0130\u021A\u021B\u0218\u0219\u0102\u0103"
      U"\u010E\u010F\u0164\u0165\u013D\u013E\u0139\u013A\u0154\u0155\u0147"
      U"\u0148\u0116\u0117\u012E\u012F\u0172\u0173\u016A\u016B\u0100\u0101"
      U"\u0112\u0113\u012A\u012B\u014C\u014D\u00C3\u00D5\u00E3\u00F5\u00DD"
      U"\u00FD\u00DE\u00FE\u00D0\u00F0";
  for (const char32_t code : wanted) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    const DrawnLetter* letter = FindDrawnLetter(code);
    ASSERT_NE(letter, nullptr);
    for (const LabelPitch pitch :
         {LabelPitch::pica, LabelPitch::elite, LabelPitch::condensed}) {
      for (const bool emphasized : {false, true}) {
        const std::vector<uint16_t> image =
            LetterImage(*letter, pitch, emphasized);
        const auto known = RecognizeLetter(image, LetterColumnUnits(pitch));
        ASSERT_TRUE(known.has_value());
        EXPECT_EQ(known->code, code);
        EXPECT_EQ(known->emphasized, emphasized);
      }
    }
  }
  // One cell across at every pitch, so the text after it stays in place.
  EXPECT_EQ(
      LetterImage(DrawnLetters()[0], LabelPitch::condensed, false).size() *
          LetterColumnUnits(LabelPitch::condensed),
      84u);
}

TEST(DrawnLettersTest, ALineBecomesThePrintersBytes) {
  struct Case {
    const char* name;
    std::string line;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII is its own bytes", "ANNE SMITH {1} ~", "ANNE SMITH {1} ~"},
      {"the table's letters are its codes",
       "Gr\xC3\xBC\xC3\x9F"
       "e 2\xC2\xBA",
       "Gr\x81\xE1"
       "e 2\xA7"},
      {"a run of the Danish set's letters switches once",
       "\xC3\x98\xC3\xB8rn \xC3\xB8",
       esc + "R\x04\\|" + esc + std::string("R\x00", 2) + "rn " + esc +
           "R\x04|" + esc + std::string("R\x00", 2)},
      {"one set and then another", "\xC3\xB8\xC2\xA7",
       esc + "R\x04|" + esc + std::string("R\x00", 2) + esc + "R\x02@" + esc +
           std::string("R\x00", 2)},
      {"what cannot be printed is a question mark", "\xE2\x82\xAC", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LabelTextBytes(c.line, LabelPitch::pica), c.bytes);
  }
  EXPECT_TRUE(NeedsCharacterTable("Zo\xC3\xAB"));
  EXPECT_FALSE(NeedsCharacterTable("S\xC3\xB8ren \xC5\x81ukasz"));
  EXPECT_FALSE(NeedsCharacterTable("ANNE"));
}

// A label's band line, its text emphasized at pitch as a mailing sends it.
std::string BandLine(const std::string& line, LabelPitch pitch) {
  const bool emphasized = Emphasized(pitch);
  return esc + "L" + std::string("\x58\x00", 2) + std::string(88, '\0') + esc +
         (emphasized ? "E" : "G") + "    " + LabelTextBytes(line, pitch) + esc +
         (emphasized ? "F" : "H") + "\r\n";
}

std::string LabelStream(LabelPitch pitch) {
  const std::string start = pitch == LabelPitch::elite ? esc + "M"
                            : pitch == LabelPitch::condensed
                                ? std::string("\x0f")
                                : std::string();
  return esc + "@" + esc + "A\x04" + esc + "t\x01" + start +
         BandLine("\xC5\x81ukasz S\xC3\xB8ren", pitch) +
         BandLine("2\xC2\xBA Gda\xC5\x84sk K\xC4\x99pno", pitch) +
         BandLine("Zo\xC3\xAB M\xC3\xBCller \xC8\x98tef\xC4\x83", pitch);
}

TEST(DrawnLettersTest, TheTerminalViewShowsTheLettersDrawn) {
  render::PageModel model;
  render::Interpret(LabelStream(LabelPitch::pica), render::PrinterSetup{},
                    model);
  std::ostringstream utf8, plain;
  render::WriteTerminalView(model, true, false, utf8);
  render::WriteTerminalView(model, false, false, plain);
  for (const char* line :
       {"\xC5\x81ukasz S\xC3\xB8ren", "2\xC2\xBA Gda\xC5\x84sk K\xC4\x99pno",
        "Zo\xC3\xAB M\xC3\xBCller \xC8\x98tef\xC4\x83"}) {
    EXPECT_NE(utf8.str().find(line), std::string::npos) << line << "\n"
                                                        << utf8.str();
  }
  EXPECT_NE(plain.str().find("Lukasz Soren"), std::string::npos) << plain.str();
  EXPECT_NE(plain.str().find("Gdansk Kepno"), std::string::npos);
}

// Another program's image is its own: the same columns with no label band
// before them on the line are dots, not a letter.
TEST(DrawnLettersTest, AnImageOffALabelLineStaysAnImage) {
  const std::string letter = LabelTextBytes("\xC5\x81", LabelPitch::pica);
  for (const std::string& stream :
       {esc + "@" + letter + "\r\n",
        esc + "@" + esc + "L" + std::string("\x58\x00", 2) +
            std::string(88, '\0') + "\r\n" + letter + "\r\n"}) {
    render::PageModel model;
    render::Interpret(stream, render::PrinterSetup{}, model);
    EXPECT_TRUE(model.texts().empty());
    EXPECT_EQ(model.images().size(), stream.size() > 20 ? 2u : 1u);
  }
}

// The run is still known as a label run, whose paper is label stock.
TEST(DrawnLettersTest, ARunWithDrawnLettersIsStillALabelRun) {
  for (const LabelPitch pitch :
       {LabelPitch::pica, LabelPitch::elite, LabelPitch::condensed}) {
    EXPECT_TRUE(render::LookAtStream(LabelStream(pitch), {}).labelRun)
        << PitchName(pitch);
  }
  // Another program's ESC * image is not.
  EXPECT_FALSE(render::LookAtStream(LabelStream(LabelPitch::pica) + esc +
                                        "*\x01\x02" + std::string(3, '\0'),
                                    {})
                   .labelRun);
}

std::string PdfText(const std::string& pdf) {
  std::string text;
  FILE* pipe = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, got);
  }
  pclose(pipe);
  return text;
}

TEST(DrawnLettersTest, ThePdfTextLayerCarriesTheRealLetters) {
  VANTREL_NEED_PROGRAM("pdftotext");
  for (const LabelPitch pitch :
       {LabelPitch::pica, LabelPitch::elite, LabelPitch::condensed}) {
    SCOPED_TRACE(PitchName(pitch));
    const test::TempDir temp;
    std::ofstream(temp.path() / "in.prn", std::ios::binary)
        << LabelStream(pitch);
    render::RenderRequest request;
    request.input = temp.path() / "in.prn";
    request.output = temp.path() / "out.pdf";
    std::ostringstream out, err;
    ASSERT_EQ(cli::RenderAsProgram(request, out, err), 0) << err.str();
    const std::string text = PdfText(request.output.string());
    for (const char* line :
         {"\xC5\x81ukasz S\xC3\xB8ren", "2\xC2\xBA Gda\xC5\x84sk K\xC4\x99pno",
          "Zo\xC3\xAB M\xC3\xBCller \xC8\x98tef\xC4\x83"}) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace vantrel
