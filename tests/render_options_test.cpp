#include "cli/tools/render_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

ParsedRenderOptions Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vantrel-render");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseRenderOptions(static_cast<int>(arguments.size()), argv.data());
}

TEST(RenderOptionsTest, WhatTheUserAsksFor) {
  const ParsedRenderOptions none = Parse({});
  ASSERT_EQ(none.usageError, "");
  EXPECT_EQ(none.request.input, "LPT1.PRN");
  EXPECT_TRUE(none.request.output.empty());  // the terminal view
  EXPECT_FALSE(none.request.paper.cutSheet);
  EXPECT_EQ(none.request.paper.marginMm, 0);
  EXPECT_EQ(none.request.dpi, 300);

  const ParsedRenderOptions many =
      Parse({"RUNS.PRN", "-o", "out.PDF", "--job", "3", "--paper", "a4",
             "--margin", "5.5", "--dpi", "150"});
  ASSERT_EQ(many.usageError, "");
  EXPECT_EQ(many.request.input, "RUNS.PRN");
  EXPECT_EQ(many.request.output, "out.PDF");
  EXPECT_EQ(many.request.jobs, render::JobChoice::One);
  EXPECT_EQ(many.request.jobNumber, 3);
  EXPECT_TRUE(many.request.paper.cutSheet);
  EXPECT_EQ(many.request.paper.widthMm, 210);
  EXPECT_EQ(many.request.paper.marginMm, 5.5);
  EXPECT_EQ(many.request.dpi, 150);
  EXPECT_EQ(none.request.dotMm, 0.42);

  // A dot's size on paper, its range's ends included.
  for (const auto& [text, mm] :
       {std::pair{"0.45", 0.45}, std::pair{"0.1", 0.1}, std::pair{"1", 1.0}}) {
    const ParsedRenderOptions dots = Parse({"-o", "a.png", "--dot-size", text});
    ASSERT_EQ(dots.usageError, "") << text;
    EXPECT_EQ(dots.request.dotMm, mm) << text;
  }

  struct PaperCase {
    std::string name;
    bool cutSheet;
    double width, height, margin;
  };
  const PaperCase papers[] = {
      {"stock", false, 101.6, 279.4, 0},
      {"stock:89x254", false, 89, 254, 0},
      {"Letter", true, 215.9, 279.4, 4.2},
      {"100X150", true, 100, 150, 4.2},
  };
  for (const PaperCase& c : papers) {
    SCOPED_TRACE(c.name);
    const ParsedRenderOptions parsed = Parse({"--paper", c.name});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.request.paper.cutSheet, c.cutSheet);
    EXPECT_EQ(parsed.request.paper.widthMm, c.width);
    EXPECT_EQ(parsed.request.paper.heightMm, c.height);
    EXPECT_EQ(parsed.request.paper.marginMm, c.margin);
  }
  // A cut sheet holds the whole page unless asked not to.
  EXPECT_TRUE(Parse({"--paper", "A4"}).request.paper.fit);
  EXPECT_FALSE(Parse({"--no-fit", "--paper", "A4"}).request.paper.fit);
  EXPECT_TRUE(Parse({"--no-fit", "--fit", "--paper", "A4"}).request.paper.fit);
  EXPECT_EQ(none.request.jobs, render::JobChoice::ByStream);
  EXPECT_EQ(Parse({"--all-jobs"}).request.jobs, render::JobChoice::All);
  EXPECT_TRUE(Parse({"--list-jobs"}).request.listJobs);
  EXPECT_EQ(Parse({"-"}).request.input, "-");
  EXPECT_EQ(Parse({"--help", "--bogus"}).action, Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, Action::Version);
}

TEST(RenderOptionsTest, WrongOptionsAreUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // expected start of the message
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--terminal=x"}, "option '--terminal' doesn't allow an argument"},
      {{"-o"}, "option '-o' requires an argument"},
      {{"-o", "labels.txt"}, "output 'labels.txt' must end in .pdf or .png"},
      {{"-o", "a.pdf", "--terminal"}, "--terminal and --output cannot be"},
      {{"-o", "a.pdf", "--dots"}, "--dots is for the terminal view"},
      {{"--job", "0"}, "invalid job number '0'"},
      {{"--job", "two"}, "invalid job number 'two'"},
      {{"--dpi", "20"}, "invalid resolution '20'"},
      {{"-o", "a.pdf", "--dot-size", "0.09"},
       "invalid dot size '0.09' (expected millimetres from 0.1 to 1)"},
      {{"-o", "a.pdf", "--dot-size", "1.01"}, "invalid dot size '1.01'"},
      {{"-o", "a.pdf", "--dot-size", "-0.4"}, "invalid dot size '-0.4'"},
      {{"-o", "a.pdf", "--dot-size", "0.4mm"}, "invalid dot size '0.4mm'"},
      {{"-o", "a.pdf", "--dot-size", "nan"}, "invalid dot size 'nan'"},
      {{"-o", "a.pdf", "--dot-size", ""}, "invalid dot size ''"},
      {{"--dot-size", "0.4"},
       "--dot-size is for --output NAME.pdf or NAME.png"},
      {{"--paper", "A5"}, "invalid paper size 'A5'"},
      {{"--paper", "10x10"}, "paper of 10x10 mm is too small"},
      {{"--paper", "100x"}, "invalid paper height ''"},
      // The range a message states is the one the check applies.
      {{"--paper", "30x6000"},
       "invalid paper height '6000' (expected millimetres from 20 to 5000)"},
      {{"--paper", "stock:-5x30"},
       "invalid paper width '-5' (expected millimetres from 20 to 5000)"},
      {{"--paper", "A4", "--margin", "x"},
       "invalid margin 'x' (expected millimetres from 0 to 5000)"},
      {{"--margin", "5"}, "--margin is for cut sheets"},
      {{"--no-fit"}, "--fit and --no-fit are for cut sheets"},
      {{"--paper", "A4", "--margin", "120"}, "margins leave too little"},
      {{"--paper", "A4", "--margin", "-1"}, "invalid margin '-1'"},
      {{"one", "two"}, "unexpected argument 'two'"},
      {{""}, "the printer file name is empty"},
      {{"--sheet", "5160"}, "--sheet is for --output NAME.pdf or NAME.png"},
      {{"-o", "a.pdf", "--sheet", "5160", "--paper", "A4"},
       "--sheet brings its own paper"},
      {{"-o", "a.pdf", "--outline"},
       "--first-label, --outline, --offset and --fill"},
      {{"-o", "a.pdf", "--sheet", "5160", "--first-label", "0"},
       "invalid first label '0'"},
      {{"-o", "a.pdf", "--sheet", "5160", "--offset", "2"},
       "invalid offset '2' (expected X,Y"},
      {{"-o", "a.pdf", "--sheet", "5160", "--offset", "1,x"},
       "invalid offset '1,x'"},
      {{"-o", "a.pdf", "--sheet", ""}, "the sheet name is empty"},
      {{"--check-sheet"}, "--check-sheet needs a --sheet"},
      {{"--check-sheet", "--outline"},
       "--first-label, --outline, --offset and --fill"},
      {{"--check-sheet", "--sheet", "5160", "-o", "a.pdf"},
       "--check-sheet reads no printer file"},
      {{"--check-sheet", "--sheet", "5160", "RUN.PRN"},
       "--check-sheet reads no printer file"},
  };
  for (const auto& c : cases) {
    const ParsedRenderOptions parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.usageError.substr(0, c.message.size()), c.message)
        << parsed.usageError;
  }
}

TEST(RenderOptionsTest, LabelSheets) {
  const ParsedRenderOptions sheet =
      Parse({"-o", "a.pdf", "--sheet", "Avery L7163", "--first-label", "5",
             "--outline", "--offset", "-1.5,2", "RUN.PRN"});
  ASSERT_EQ(sheet.usageError, "");
  EXPECT_EQ(sheet.request.sheet.name, "Avery L7163");
  EXPECT_EQ(sheet.request.sheet.firstLabel, 5);
  EXPECT_TRUE(sheet.request.sheet.outline);
  EXPECT_EQ(sheet.request.sheet.offsetXMm, -1.5);
  EXPECT_EQ(sheet.request.sheet.offsetYMm, 2);
  EXPECT_EQ(sheet.request.input, "RUN.PRN");

  const ParsedRenderOptions lines =
      Parse({"-o", "a.pdf", "--sheet", "5160", "--width", "40", "--pitch",
             "condensed", "RUN.PRN"});
  ASSERT_EQ(lines.usageError, "");
  EXPECT_EQ(lines.request.sheet.lineCharacters, 40);
  EXPECT_EQ(lines.request.sheet.pitch, LabelPitch::condensed);
  EXPECT_EQ(Parse({"-o", "a.pdf", "--width", "30", "RUN.PRN"}).usageError,
            "--width and --pitch are for a --sheet");
  EXPECT_EQ(Parse({"-o", "a.pdf", "--code", "imb", "RUN.PRN"}).usageError,
            "--code is for a --sheet");

  const ParsedRenderOptions check =
      Parse({"--check-sheet", "--sheet", "5160", "--first-label", "7"});
  ASSERT_EQ(check.usageError, "");
  EXPECT_TRUE(check.request.checkSheet);
  EXPECT_EQ(check.request.sheet.firstLabel, 7);

  const ParsedRenderOptions list = Parse({"--list-sheets", "avery", "address"});
  ASSERT_EQ(list.usageError, "");
  EXPECT_TRUE(list.request.listSheets);
  EXPECT_EQ(list.request.sheetWords,
            (std::vector<std::string>{"avery", "address"}));
}

TEST(RenderOptionsTest, HelpNamesEveryOption) {
  std::ostringstream help;
  PrintRenderHelp(help);
  for (const char* option :
       {"--output", "--terminal", "--job", "--all-jobs", "--list-jobs",
        "--paper", "--margin", "--dpi", "--dot-size", "--sheet",
        "--first-label", "--outline", "--offset", "--list-sheets",
        "--check-sheet", "--help", "--version"}) {
    EXPECT_NE(help.str().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace vantrel::cli

namespace vantrel::cli {
namespace {

// The characters at power-on, as the printer's switches would set them.
TEST(RenderOptionsTest, CharacterTableAndNationalSet) {
  const ParsedRenderOptions none = Parse({});
  EXPECT_EQ(none.request.characters, render::CharacterSet{});
  const ParsedRenderOptions set =
      Parse({"--table", "italic", "--country", "latin-america"});
  ASSERT_EQ(set.usageError, "");
  EXPECT_EQ(set.request.characters, (render::CharacterSet{false, 12}));
  EXPECT_EQ(Parse({"--country", "denmark2"}).request.characters.country, 10);
  EXPECT_NE(Parse({"--table", "bold"}).usageError, "");
  EXPECT_NE(Parse({"--country", "Germany"}).usageError, "");
}

}  // namespace
}  // namespace vantrel::cli
