#include "cli/tools/pictures_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

using pictures::ExportFormat;
using pictures::Toning;
using pictures::Verb;
using pictures::WriteMode;

TEST(PicturesOptionsTest, EachVerbWithItsOptions) {
  const PicturesOptions list = ParsePicturesOptions({"list"});
  ASSERT_EQ(list.action, Action::Run) << list.usageError;
  EXPECT_EQ(list.request.verb, Verb::List);
  EXPECT_EQ(list.request.list.target, ".");

  // Options before, between and after the operands, GNU style.
  const PicturesOptions show =
      ParsePicturesOptions({"--plain", "show", "--pictures=1-3,5,7-",
                            "sets/HOME.DAT", "--columns", "120"});
  ASSERT_EQ(show.action, Action::Run) << show.usageError;
  EXPECT_EQ(show.request.verb, Verb::Show);
  EXPECT_EQ(show.request.show.set, "sets/HOME.DAT");
  EXPECT_TRUE(show.request.show.plain);
  EXPECT_EQ(show.request.show.columns, 120);
  EXPECT_EQ(show.request.show.selection.ranges,
            (std::vector<std::pair<int, int>>{{1, 3}, {5, 5}, {7, 0}}));

  const PicturesOptions exported =
      ParsePicturesOptions({"export", "A.SHP", "--to", "out", "--format", "pbm",
                            "--scale", "4", "--sheet", "all.PDF", "--force"});
  ASSERT_EQ(exported.action, Action::Run) << exported.usageError;
  const pictures::ExportRequest& request = exported.request.exportTo;
  EXPECT_EQ(request.directory, "out");
  EXPECT_EQ(request.format, ExportFormat::Pbm);
  EXPECT_EQ(request.scale, 4);
  EXPECT_EQ(request.sheet, "all.PDF");
  EXPECT_TRUE(request.overwrite);

  const PicturesOptions imported = ParsePicturesOptions(
      {"import", "--append", "LOGO.DAT", "a.png", "--name", "club",
       "--threshold=40", "--invert", "art", "--", "-odd.png"});
  ASSERT_EQ(imported.action, Action::Run) << imported.usageError;
  const pictures::ImportRequest& import = imported.request.import;
  EXPECT_EQ(import.set, "LOGO.DAT");
  EXPECT_EQ(import.images,
            (std::vector<std::filesystem::path>{"a.png", "art", "-odd.png"}));
  EXPECT_EQ(import.mode, WriteMode::Append);
  EXPECT_EQ(import.names, std::vector<std::string>{"club"});
  EXPECT_EQ(import.toning.toning, Toning::Threshold);
  EXPECT_EQ(import.toning.thresholdPercent, 40);
  EXPECT_TRUE(import.invert);

  // Dot grids asked for: show and PNG export draw square dots, import
  // takes each pixel as a dot; --paper fits even an 88 x 52 image.
  EXPECT_TRUE(
      ParsePicturesOptions({"show", "A.DAT", "--dots"}).request.show.dotGrid);
  EXPECT_TRUE(ParsePicturesOptions({"export", "A.DAT", "--to", "d", "--dots"})
                  .request.exportTo.dotGrid);
  EXPECT_EQ(ParsePicturesOptions({"import", "A.DAT", "a.png", "--dots"})
                .request.import.toning.fitting,
            pictures::Fitting::DotGrid);
  EXPECT_EQ(ParsePicturesOptions({"import", "A.DAT", "a.png", "--paper"})
                .request.import.toning.fitting,
            pictures::Fitting::Paper);
  EXPECT_EQ(ParsePicturesOptions({"import", "A.DAT", "a.png"})
                .request.import.toning.fitting,
            pictures::Fitting::Automatic);

  const PicturesOptions plain =
      ParsePicturesOptions({"import", "NEW.SHP", "a.png", "--dither"});
  EXPECT_EQ(plain.request.import.mode, WriteMode::New);
  EXPECT_EQ(plain.request.import.toning.toning, Toning::Dither);
  EXPECT_EQ(ParsePicturesOptions({"import", "N.DAT", "a.png", "--threshold"})
                .request.import.toning.thresholdPercent,
            50);
}

TEST(PicturesOptionsTest, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_EQ(ParsePicturesOptions({"--help"}).action, Action::Help);
  EXPECT_EQ(ParsePicturesOptions({"show", "--help", "--bogus"}).action,
            Action::Help);
  EXPECT_EQ(ParsePicturesOptions({"--version"}).action, Action::Version);
  EXPECT_NE(PicturesHelp().find("Exit status"), std::string_view::npos);
}

TEST(PicturesOptionsTest, WrongCommandLinesAreUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // expected start of the message
  } cases[] = {
      {{}, "a verb is needed"},
      {{"remove", "X.DAT"}, "unknown verb 'remove'"},
      {{"list", "a", "b"}, "unexpected argument 'b'"},
      {{"show"}, "show needs a picture set"},
      {{"show", "A.DAT", "B.DAT"}, "unexpected argument 'B.DAT'"},
      {{"show", "A.DAT", "--invert"}, "option '--invert' is not for show"},
      {{"list", "--force"}, "option '--force' is not for list"},
      {{"show", "A.DAT", "--pictures", "0"}, "invalid picture list '0'"},
      {{"show", "A.DAT", "--pictures", "3-1"}, "invalid picture list '3-1'"},
      {{"show", "A.DAT", "--pictures", "1,,2"}, "invalid picture list"},
      {{"show", "A.DAT", "--pictures", "x"}, "invalid picture list"},
      {{"show", "A.DAT", "--columns", "5"}, "invalid width '5'"},
      {{"export", "A.DAT"}, "export needs --to DIR or --sheet FILE"},
      {{"export", "A.DAT", "--sheet", "s.jpg"},
       "the contact sheet 's.jpg' must end in .pdf or .png"},
      {{"export", "A.DAT", "--sheet", "s.pdf", "--scale", "2"},
       "--format and --scale are for the images of --to"},
      {{"export", "A.DAT", "--to", "d", "--format", "gif"},
       "invalid format 'gif'"},
      {{"export", "A.DAT", "--to", "d", "--scale", "0"}, "invalid scale '0'"},
      {{"export", "A.DAT", "--to", "d", "--scale", "33"}, "invalid scale"},
      {{"export", "A.DAT", "--to", ""}, "--to needs a directory"},
      {{"import", "A.DAT"}, "import needs at least one image"},
      {{"import"}, "import needs a picture set"},
      {{"import", "A.DAT", "b.png", "--append", "--replace"},
       "--append and --replace cannot be combined"},
      {{"import", "A.DAT", "b.png", "--dither", "--threshold"},
       "--dither and --threshold cannot be combined"},
      {{"import", "A.DAT", "b.png", "--dots", "--paper"},
       "--dots and --paper cannot be combined"},
      {{"export", "A.DAT", "--to", "d", "--format", "pbm", "--dots"},
       "--dots is for PNG images of --to"},
      {{"export", "A.DAT", "--sheet", "s.pdf", "--dots"},
       "--dots is for PNG images of --to"},
      {{"list", "--paper"}, "option '--paper' is not for list"},
      {{"import", "A.DAT", "b.png", "--threshold=100"},
       "invalid threshold '100'"},
      {{"import", "A.DAT", "b.png", "--name"},
       "option '--name' requires an argument"},
      {{"list", "--bogus"}, "unrecognized option '--bogus'"},
      {{"list", "-x"}, "unrecognized option '-x'"},
      {{"list", "--force=yes"}, "option '--force' doesn't allow an argument"},
  };
  for (const auto& c : cases) {
    const PicturesOptions parsed = ParsePicturesOptions(c.arguments);
    EXPECT_TRUE(parsed.usageError.starts_with(c.message))
        << c.message << " / " << parsed.usageError;
  }
}

}  // namespace
}  // namespace vantrel::cli
