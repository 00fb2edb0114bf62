#include "cli/vantrel_options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/sheet_options.h"
#include "temp_dir.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// The options after the program name, as the shell would pass them.
ParsedOptions Parse(std::vector<std::string> arguments,
                    const SettingsFile& settings = {}) {
  arguments.insert(arguments.begin(), "vantrel");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseVantrelOptions(static_cast<int>(arguments.size()), argv.data(),
                             settings);
}

TEST(VantrelOptionsTest, WrongOptionsAreUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // expected start of the message
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--drive"}, "option '--drive' requires an argument"},
      {{"--drive", "1=/tmp"}, "invalid drive mapping '1=/tmp'"},
      {{"--drive", "A"}, "invalid drive mapping 'A'"},
      {{"--drive", "A="}, "invalid drive mapping 'A='"},
      {{"--drive", "AB=/tmp"}, "invalid drive mapping 'AB=/tmp'"},
      {{"--printer", ""}, "--printer needs a path"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"extra", "--help"}, "unexpected argument 'extra'"},
      {{"--printer-timeout"}, "option '--printer-timeout' requires"},
      {{"--printer-timeout", "0"}, "invalid printer time-out '0'"},
      {{"--printer-timeout", "-3"}, "invalid printer time-out '-3'"},
      {{"--printer-timeout", "1.5"}, "invalid printer time-out '1.5'"},
      {{"--printer-timeout", ""}, "invalid printer time-out ''"},
      {{"--printer-timeout", "2147484"}, "invalid printer time-out"},
      {{"--printer-timeout", "99999999999"}, "invalid printer time-out"},
      {{"--printer-command"}, "option '--printer-command' requires"},
      {{"--printer-command", ""}, "--printer-command needs a program"},
      {{"--printer", "x", "--printer-command", "lp"},
       "--printer and --printer-command cannot be combined"},
      {{"--sheet", "5160"}, "--sheet is for --printer NAME.pdf or NAME.png"},
      {{"--printer", "labels.prn", "--sheet", "5160"}, "--sheet is for"},
      {{"--printer", "a.pdf", "--outline"},
       "--first-label, --outline, --offset and --fill are for a --sheet"},
      {{"--printer-command", "lp", "-d", "office", "--sheet", "L7163"},
       "--sheet after --printer-command is the command's own"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.arguments);
    EXPECT_TRUE(parsed.usageError.starts_with(c.message))
        << c.arguments.front() << ": " << parsed.usageError;
  }
}

TEST(VantrelOptionsTest, DefaultsAndEveryOptionTaken) {
  const ParsedOptions none = Parse({});
  EXPECT_EQ(none.usageError, "");
  EXPECT_EQ(none.action, Action::Run);
  EXPECT_EQ(none.request.printer, "LPT1.PRN");
  EXPECT_FALSE(none.request.printerGiven);
  EXPECT_EQ(none.request.printerTimeoutMs, 10000);
  EXPECT_TRUE(none.request.drives.empty());
  EXPECT_TRUE(none.request.printerCommand.empty());

  // A missing directory is a drive that is not ready, not an error; a
  // later mapping of the same letter wins.
  const ParsedOptions all =
      Parse({"--drive", "a=/no/such/dir", "--drive=B=rel", "--drive", "A=/tmp",
             "--printer", "/dev/null", "--printer-timeout=30"});
  ASSERT_EQ(all.usageError, "");
  EXPECT_EQ(all.request.drives.size(), 2u);
  EXPECT_EQ(all.request.drives.at('A'), "/tmp");
  EXPECT_EQ(all.request.drives.at('B'), fs::current_path() / "rel");
  EXPECT_EQ(all.request.printer, "/dev/null");
  EXPECT_TRUE(all.request.printerGiven);
  EXPECT_EQ(all.request.printerTimeoutMs, 30000);
}

TEST(VantrelOptionsTest, LabelSheetsForARenderedRunOrAPrintCommand) {
  const ParsedOptions file =
      Parse({"--printer", "labels.PDF", "--sheet", "5160", "--first-label", "7",
             "--outline", "--offset", "0.5,-1", "--fill"});
  ASSERT_EQ(file.usageError, "");
  EXPECT_EQ(file.request.sheet.name, "5160");
  EXPECT_EQ(
      SheetArguments(file.request.sheet),
      (std::vector<std::string>{"--sheet", "5160", "--first-label", "7",
                                "--outline", "--fill", "--offset", "0.5,-1"}));
  EXPECT_EQ(Parse({"--printer", "a.pdf", "--fill"}).usageError,
            "--first-label, --outline, --offset and --fill are for a --sheet");
  const ParsedOptions command = Parse(
      {"--sheet", "Avery L7163", "--printer-command", "lp", "-d", "office"});
  ASSERT_EQ(command.usageError, "");
  EXPECT_EQ(command.request.printerCommand,
            (std::vector<std::string>{"lp", "-d", "office"}));
  EXPECT_EQ(SheetArguments(command.request.sheet),
            (std::vector<std::string>{"--sheet", "Avery L7163"}));
  // A print command from the settings takes the sheets too.
  SettingsFile settings;
  settings.read = true;
  settings.common.push_back({"printer-command", "lp", {"settings", 1, ""}});
  EXPECT_EQ(Parse({"--sheet", "5160"}, settings).usageError, "");
}

TEST(VantrelOptionsTest, EverythingAfterThePrinterCommandIsTheCommands) {
  const ParsedOptions parsed =
      Parse({"--printer-timeout", "5", "--printer-command", "lp", "-d", "x",
             "--bogus", "--printer", "y"});
  ASSERT_EQ(parsed.usageError, "");
  EXPECT_EQ(
      parsed.request.printerCommand,
      (std::vector<std::string>{"lp", "-d", "x", "--bogus", "--printer", "y"}));
  EXPECT_EQ(parsed.request.printerTimeoutMs, 5000);
  EXPECT_EQ(Parse({"--printer-command=cat"}).request.printerCommand,
            std::vector<std::string>{"cat"});
}

TEST(VantrelOptionsTest, AddressListOptions) {
  const std::vector<std::string> list = {"--addresses", "club.csv", "--set",
                                         "A:\\PICS\\HOME.DAT"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), list.begin(), list.end());
    return Parse(more);
  };
  const struct {
    ParsedOptions parsed;
    std::string message;  // expected start of the message
  } wrong[] = {
      {Parse({"--set", "A:HOME.DAT"}), "--set needs --addresses"},
      {Parse({"--check"}), "--check needs --addresses"},
      {Parse({"--addresses", "club.csv"}), "--addresses needs --set"},
      {Parse({"--addresses", ""}), "--addresses needs a file"},
      {with({"--picture", "0"}), "invalid --picture '0' (expected a whole"},
      {with({"--picture", "32768"}), "invalid --picture '32768'"},
      {with({"--from", "-1"}), "invalid --from '-1'"},
      {with({"--copies", "2x"}), "invalid --copies '2x'"},
      {with({"--line", "a", "--line", "b", "--line", "c", "--line", "d",
             "--line", "e", "--line", "f", "--line", "g", "--line", "h"}),
       "--line given more than 7 times: a label has at most 7 lines"},
      {Parse({"--labels", "5"}), "--labels needs --addresses"},
      {with({"--labels", "5", "--from", "3"}),
       "--from and --labels cannot be combined"},
      {Parse({"--separator", ";"}), "--separator needs --addresses"},
      {with({"--separator", ":"}),
       "invalid --separator ':' (expected , or ; or tab)"},
  };
  for (const auto& c : wrong) {
    EXPECT_TRUE(c.parsed.usageError.starts_with(c.message))
        << c.message << ": " << c.parsed.usageError;
  }

  const AddressListOptions defaults = with({}).request.addresses;
  EXPECT_EQ(defaults.file, "club.csv");
  EXPECT_EQ(defaults.pictureSet, "A:\\PICS\\HOME.DAT");
  EXPECT_EQ(defaults.startPicture, 1);
  EXPECT_EQ(defaults.from, 1);
  EXPECT_EQ(defaults.copies, 1);
  EXPECT_FALSE(defaults.samePicture || defaults.check || defaults.quiet ||
               defaults.plainLetters);

  const ParsedOptions all =
      with({"--picture=7", "--same-picture", "--from", "12", "--copies=3",
            "--line", "{first} {last}", "--line={city}", "--plain-letters",
            "--check", "--quiet", "--printer", "out.prn"});
  ASSERT_EQ(all.usageError, "");
  const AddressListOptions& options = all.request.addresses;
  EXPECT_EQ(options.startPicture, 7);
  EXPECT_TRUE(options.samePicture && options.check && options.quiet &&
              options.plainLetters);
  EXPECT_EQ(options.from, 12);
  EXPECT_EQ(options.copies, 3);
  EXPECT_EQ(options.lineTemplates,
            (std::vector<std::string>{"{first} {last}", "{city}"}));
  EXPECT_EQ(all.request.printer, "out.prn");

  EXPECT_EQ(defaults.separator, '\0');  // from the header
  for (const auto& [given, separator] : {std::pair{",", ','},
                                         {";", ';'},
                                         {"tab", '\t'},
                                         {"TAB", '\t'},
                                         {"\t", '\t'}}) {
    EXPECT_EQ(with({"--separator", given}).request.addresses.separator,
              separator)
        << given;
  }
  // A code may stand in for the pictures; the mailing judges which.
  EXPECT_EQ(Parse({"--addresses", "club.csv", "--line", "{name}", "--code",
                   "qr:{id}"})
                .usageError,
            "");
}

TEST(VantrelOptionsTest, WidthAndPitchOfTheLines) {
  const std::vector<std::string> list = {"--addresses", "l", "--set",
                                         "A:X.DAT"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), list.begin(), list.end());
    return Parse(more);
  };
  // What 4-inch stock holds beside the picture's 88/120 inch and four
  // blanks: pica 28 (plus 1/120 inch of emphasis), elite 35, condensed 52
  // (4 inches exactly, struck twice in place).
  const struct {
    std::vector<std::string> more;
    int width;
    LabelPitch pitch;
    std::string error;
  } cases[] = {
      {{}, 22, LabelPitch::pica, ""},
      {{"--width", "28"}, 28, LabelPitch::pica, ""},
      {{"--width", "29"},
       0,
       LabelPitch::pica,
       "--width 29: 4-inch label stock holds lines of 28 characters at pica"},
      {{"--width=35", "--pitch=elite"}, 35, LabelPitch::elite, ""},
      {{"--pitch", "elite", "--width", "36"},
       0,
       LabelPitch::elite,
       "--width 36: 4-inch label stock holds lines of 35 characters at elite"},
      {{"--pitch", "condensed", "--width", "52"},
       52,
       LabelPitch::condensed,
       ""},
      {{"--pitch", "condensed", "--width", "53"},
       0,
       LabelPitch::condensed,
       "--width 53: 4-inch label stock holds lines of 52 characters at "
       "condensed"},
      {{"--width", "12"}, 12, LabelPitch::pica, ""},
      // A sheet's label is judged once the product is found.
      {{"--width", "40", "--printer", "l.pdf", "--sheet", "L7163"},
       40,
       LabelPitch::pica,
       ""},
      {{"--width", "0"}, 0, LabelPitch::pica, "invalid --width '0'"},
      {{"--pitch", "draft"},
       0,
       LabelPitch::pica,
       "invalid pitch 'draft' (pica, elite or condensed)"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = with(c.more);
    SCOPED_TRACE(parsed.usageError);
    if (!c.error.empty()) {
      EXPECT_TRUE(parsed.usageError.starts_with(c.error));
      continue;
    }
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.request.addresses.lineWidth, c.width);
    EXPECT_EQ(parsed.request.addresses.pitch, c.pitch);
    // The renderer of a sheet is told, to take the lines into the box.
    EXPECT_EQ(parsed.request.sheet.lineCharacters, c.width);
  }
  EXPECT_EQ(Parse({"--width", "30"}).usageError, "--width needs --addresses");
  EXPECT_EQ(SheetArguments(with({"--pitch", "condensed", "--width", "40",
                                 "--printer", "l.pdf", "--sheet", "5160"})
                               .request.sheet),
            (std::vector<std::string>{"--sheet", "5160", "--width", "40",
                                      "--pitch", "condensed"}));
  // And of the labels' code, whose type it judges the sheet by.
  EXPECT_EQ(SheetArguments(with({"--code", "imb:{zip}", "--printer", "l.pdf",
                                 "--sheet", "5160"})
                               .request.sheet),
            (std::vector<std::string>{"--sheet", "5160", "--code", "imb"}));
}

TEST(VantrelOptionsTest, LabelsAreRangesInOrder) {
  using Ranges = std::vector<std::pair<long long, long long>>;
  const struct {
    const char* text;
    Ranges ranges;  // empty: refused
  } cases[] = {
      {"5", {{5, 5}}},
      {"5,7-9", {{5, 5}, {7, 9}}},
      {"1-3,4,6-6", {{1, 4}, {6, 6}}},  // touching ranges are one
      {"1000000000", {{1000000000, 1000000000}}},
      {"9-7", {}},
      {"5,5", {}},
      {"7,5", {}},
      {"3-5,4", {}},
      {"0", {}},
      {"1000000001", {}},
      {"5,", {}},
      {",5", {}},
      {"5-", {}},
      {"-5", {}},
      {"5 ,7", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed =
        Parse({"--addresses", "l", "--set", "A:X.DAT", "--labels", c.text});
    if (c.ranges.empty()) {
      EXPECT_EQ(parsed.usageError,
                std::string("invalid --labels '") + c.text +
                    "' (expected labels and ranges in order, as in 5,7-9)");
    } else {
      EXPECT_EQ(parsed.usageError, "") << c.text;
      EXPECT_EQ(parsed.request.addresses.labels, c.ranges) << c.text;
    }
  }
}

TEST(VantrelOptionsTest, TheResumeCommandIsTheCommandLineWithoutFromOrLabels) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> words;
    size_t at;
  } cases[] = {
      {{"--addresses", "l", "--from", "4", "--set", "A:X.DAT"},
       {"vantrel", "--addresses", "l", "--set", "A:X.DAT"},
       5},
      {{"--fro=4", "--addresses", "l", "--set", "A:X.DAT", "--labels", "2-3"},
       {},
       0},  // refused: both
      {{"--labels=2", "--addresses", "l", "--set", "A:X.DAT",
        "--printer-command", "lp", "--from", "x"},
       {"vantrel", "--addresses", "l", "--set", "A:X.DAT", "--printer-command",
        "lp", "--from", "x"},
       5},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.arguments);
    if (c.words.empty()) {
      EXPECT_NE(parsed.usageError, "");
      continue;
    }
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.request.addresses.resumeWords, c.words);
    EXPECT_EQ(parsed.request.addresses.resumeAt, c.at);
  }
  // Where the printer's name stands, for a resume into a new file: the
  // last --printer's value, in its own word or after its '='.
  const struct {
    std::vector<std::string> arguments;
    size_t printerAt;
    bool joined;
  } printers[] = {
      {{"--addresses", "l", "--set", "A:X.DAT"}, 5, false},
      {{"--printer", "a.pdf", "--addresses", "l", "--set", "A:X.DAT",
        "--printer", "b.pdf"},
       8,
       false},
      {{"--addresses", "l", "--set", "A:X.DAT", "--printer=b.pdf", "--from",
        "2"},
       5,
       true},
  };
  for (const auto& c : printers) {
    const ParsedOptions parsed = Parse(c.arguments);
    ASSERT_EQ(parsed.usageError, "");
    const AddressListOptions& list = parsed.request.addresses;
    EXPECT_EQ(list.resumePrinterAt, c.printerAt);
    EXPECT_EQ(list.resumePrinterJoined, c.joined);
  }
}

// A settings file in a folder of its own, read as the program reads it.
struct SettingsRead {
  explicit SettingsRead(const std::string& text) {
    fs::create_directories(folder.path() / "vantrel");
    std::ofstream(path()) << text;
    problem = ReadSettings(path(), "/home/me", settings);
    options = Parse({}, settings).request;
  }
  fs::path path() const { return folder.path() / "vantrel" / "settings"; }
  vantrel::test::TempDir folder;
  SettingsFile settings;
  VantrelOptions options;  // of a run with no options
  std::string problem;
};

TEST(VantrelOptionsTest, SettingsAreReadAndOptionsOverrideThem) {
  SettingsRead good(
      "# the club's\n\n  drive = P = ~/pictures\ndrive=d=/srv/club\r\n"
      "printer = ~/out.prn\nprinter-timeout = 30\n");
  ASSERT_EQ(good.problem, "");
  EXPECT_EQ(good.options.drives.at('P'), "/home/me/pictures");
  EXPECT_EQ(good.options.drives.at('D'), "/srv/club");
  EXPECT_EQ(good.options.printer, "/home/me/out.prn");
  EXPECT_EQ(good.options.printerTimeoutMs, 30000);

  const VantrelOptions kept = Parse({}, good.settings).request;
  EXPECT_EQ(kept.printer, "/home/me/out.prn");
  EXPECT_EQ(kept.drives.size(), 2u);
  const VantrelOptions given =
      Parse({"--drive", "P=/tmp", "--printer-timeout", "5", "--printer-command",
             "lp", "-d", "dots"},
            good.settings)
          .request;
  EXPECT_EQ(given.drives.at('P'), "/tmp");
  EXPECT_EQ(given.drives.at('D'), "/srv/club");
  EXPECT_EQ(given.printerTimeoutMs, 5000);
  EXPECT_EQ(given.printer, "LPT1.PRN");
  EXPECT_EQ(given.printerCommand,
            (std::vector<std::string>{"lp", "-d", "dots"}));

  SettingsRead command("printer-command = lp  -d dots\n");
  ASSERT_EQ(command.problem, "");
  EXPECT_EQ(command.options.printerCommand,
            (std::vector<std::string>{"lp", "-d", "dots"}));
  const VantrelOptions file =
      Parse({"--printer", "x.prn"}, command.settings).request;
  EXPECT_EQ(file.printer, "x.prn");
  EXPECT_TRUE(file.printerCommand.empty());

  // No file is no settings.
  SettingsFile none;
  EXPECT_EQ(ReadSettings("/nonexistent/vantrel/settings", nullptr, none), "");
  EXPECT_FALSE(none.read);
  EXPECT_EQ(Parse({}, none).request.printer, "LPT1.PRN");
}

TEST(VantrelOptionsTest, AWrongSettingIsNamedWithItsLine) {
  const struct {
    std::string text;
    std::string problem;  // after FILE:
  } cases[] = {
      {"printer = a\nprinter-time-out = 3\n",
       "2: unknown setting 'printer-time-out' (a setting is one of the long "
       "options of vantrel --help, as in printer-timeout = 30)"},
      {"# ok\nprinter\n", "2: expected key = value"},
      {"printer =  \n", "1: printer has no value"},
      {"printer-timeout = 0\n",
       "1: invalid printer time-out '0' (expected whole seconds from 1 to "
       "2147483)"},
      {"drive = 1=/tmp\n",
       "1: invalid drive mapping '1=/tmp' (expected X=DIR, X a drive letter)"},
      {"printer = a\nprinter-command = lp\n",
       "2: printer and printer-command set twice or both"},
  };
  for (const auto& c : cases) {
    SettingsRead read(c.text);
    EXPECT_EQ(read.problem, read.path().string() + ":" + c.problem);
  }
  vantrel::test::TempDir folder;
  SettingsFile options;
  EXPECT_EQ(ReadSettings(folder.path(), nullptr, options),
            folder.path().string() +
                ": cannot be read: a folder, not a regular file");
}

// Where each option of a run came from, as --check shows them.
std::vector<std::string> Sources(const VantrelOptions& options,
                                 const std::string& file) {
  std::vector<std::string> shown;
  for (const OptionSource& source : options.sources) {
    std::string text = SourceText(source);
    if (const size_t at = text.find(file); at != std::string::npos) {
      text.replace(at, file.size(), "FILE");
    }
    shown.push_back(text);
  }
  return shown;
}

TEST(VantrelOptionsTest, AMailingKeptInTheSettingsWithItsOrigins) {
  const std::string club =
      "printer-command = lp -d office\n"  // 1
      "sheet = L7163\n"                   // 2
      "set = A:NATURE.DAT\n"              // 3
      "line = {first} {last}\n"           // 4
      "line = {town}\n"                   // 5
      "plain-letters = yes\n"             // 6
      "outline = yes\n"                   // 7
      "[club]\n"                          // 8
      "sheet = 5160\n"                    // 9
      "line = {name}\n"                   // 10
      "copies = 2\n"                      // 11
      "plain-letters = no\n"              // 12
      "[empty]\n";                        // 13
  const struct {
    std::string name;
    std::string text;
    std::vector<std::string> arguments;
    std::vector<std::string> sources;
  } cases[] = {
      {"the lines for every run",
       club,
       {"--addresses", "a.csv"},
       {"printer-command lp -d office (from FILE:1)",
        "sheet L7163 (from FILE:2)", "outline (from FILE:7)",
        "addresses a.csv (from the command line)",
        "set A:NATURE.DAT (from FILE:3)", "line {first} {last} (from FILE:4)",
        "line {town} (from FILE:5)", "plain-letters (from FILE:6)"}},
      {"a section's lines take the place of the same keys",
       club,
       {"--profile", "club", "--addresses", "a.csv"},
       {"printer-command lp -d office (from FILE:1)",
        "sheet 5160 (from FILE:9, [club])", "outline (from FILE:7)",
        "profile club (from the command line)",
        "addresses a.csv (from the command line)",
        "set A:NATURE.DAT (from FILE:3)", "copies 2 (from FILE:11, [club])",
        "line {name} (from FILE:10, [club])"}},
      {"the command line's lines replace the file's as a whole",
       club,
       {"--addresses", "a.csv", "--line", "{a}", "--sheet", "5160", "--printer",
        "x.pdf"},
       {"printer x.pdf (from the command line)",
        "sheet 5160 (from the command line)", "outline (from FILE:7)",
        "addresses a.csv (from the command line)",
        "set A:NATURE.DAT (from FILE:3)", "line {a} (from the command line)",
        "plain-letters (from FILE:6)"}},
      {"a mailing's options are for a mailing only",
       club,
       {"--profile", "empty"},
       {"printer-command lp -d office (from FILE:1)",
        "sheet L7163 (from FILE:2)", "outline (from FILE:7)",
        "profile empty (from the command line)",
        "plain-letters (from FILE:6)"}},
      {"a sheet's options are for a sheet only",
       "outline = yes\noffset = 1,2\nfill = yes\ndrive = P=/p\n",
       {"--drive", "Q=/q"},
       {"drive Q=/q (from the command line)", "drive P=/p (from FILE:4)"}},
      {"a drive of the command line takes the place of its letter's only",
       "drive = P=/p\ndrive = Q=/q\n",
       {"--drive", "p=/other"},
       {"drive p=/other (from the command line)", "drive Q=/q (from FILE:2)"}},
      {"a print command of a section takes the printer's place",
       "printer = a.prn\n[office]\nprinter-command = lp\n",
       {"--profile", "office"},
       {"printer-command lp (from FILE:3, [office])",
        "profile office (from the command line)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRead read(c.text);
    ASSERT_EQ(read.problem, "");
    const ParsedOptions parsed = Parse(c.arguments, read.settings);
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(Sources(parsed.request, read.path().string()), c.sources);
  }

  SettingsRead read(club);
  const VantrelOptions inClub =
      Parse({"--profile=club", "--addresses", "a.csv"}, read.settings).request;
  EXPECT_EQ(inClub.sheet.name, "5160");
  EXPECT_TRUE(inClub.sheet.outline);
  EXPECT_EQ(inClub.addresses.lineTemplates,
            (std::vector<std::string>{"{name}"}));
  EXPECT_EQ(inClub.addresses.copies, 2);
  EXPECT_FALSE(inClub.addresses.plainLetters);
  EXPECT_EQ(inClub.printerCommand,
            (std::vector<std::string>{"lp", "-d", "office"}));
  // The resume command is the command line's alone: the file is read again.
  EXPECT_EQ(inClub.addresses.resumeWords,
            (std::vector<std::string>{"vantrel", "--profile=club",
                                      "--addresses", "a.csv"}));
  const VantrelOptions everyRun =
      Parse({"--addresses", "a.csv", "--copies", "3"}, read.settings).request;
  EXPECT_EQ(everyRun.addresses.lineTemplates,
            (std::vector<std::string>{"{first} {last}", "{town}"}));
  EXPECT_EQ(everyRun.addresses.copies, 3);
  EXPECT_TRUE(everyRun.plainLetters);

  // Under the home folder the file is shown from ~.
  SettingsFile underHome;
  ASSERT_EQ(ReadSettings(read.path(), read.folder.path().c_str(), underHome),
            "");
  EXPECT_EQ(SourceText(Parse({}, underHome).request.sources.front()),
            "printer-command lp -d office (from ~/vantrel/settings:1)");
}

TEST(VantrelOptionsTest, AProfileTheFileDoesNotHaveIsAUsageError) {
  SettingsRead read("printer = a.prn\n[club]\n[office]\nprinter = b.prn\n");
  ASSERT_EQ(read.problem, "");
  EXPECT_EQ(Parse({"--profile", "home"}, read.settings).usageError,
            "--profile home: " + read.path().string() +
                " has no section [home] (its sections: club, office)");
  SettingsRead none("printer = a.prn\n");
  EXPECT_EQ(Parse({"--profile", "club"}, none.settings).usageError,
            "--profile club: " + none.path().string() +
                " has no section [club] (it has no sections)");
  SettingsFile absent;
  ASSERT_EQ(ReadSettings("/nonexistent/vantrel/settings", nullptr, absent), "");
  EXPECT_EQ(Parse({"--profile", "club"}, absent).usageError,
            "--profile club: there is no settings file "
            "/nonexistent/vantrel/settings");
  // A sheet the file gives a printer that takes none is named with its line.
  SettingsRead sheet("sheet = L7163\n");
  EXPECT_EQ(Parse({}, sheet.settings).usageError,
            "sheet L7163 (from " + sheet.path().string() +
                ":1) is for --printer NAME.pdf or NAME.png, or a "
                "--printer-command");
}

TEST(VantrelOptionsTest, AWrongMailingSettingIsNamedWithItsLine) {
  const struct {
    std::string text;
    std::string problem;  // after FILE:
  } cases[] = {
      {"sheet = 5160\nfrom = 3\n",
       "2: from belongs to one run: give --from on the command line"},
      {"labels = 5,7-9\n",
       "1: labels belongs to one run: give --labels on the command line"},
      {"[club]\ncheck = yes\n",
       "2: check belongs to one run: give --check on the command line"},
      {"first-label = 4\n",
       "1: first-label belongs to one run: give "
       "--first-label on the command line"},
      {"profile = club\n",
       "1: profile is chosen on the command line; a section is [NAME]"},
      {"help = yes\n", "1: unknown setting 'help'"},
      {"copies = two\n",
       "1: invalid --copies 'two' (expected a whole number from 1 to 10000)"},
      {"quiet = maybe\n", "1: quiet takes yes or no, not 'maybe'"},
      {"pitch = wide\n", "1: invalid pitch 'wide' (pica, elite or condensed)"},
      {"separator = |\n",
       "1: invalid --separator '|' (expected , or ; or tab)"},
      {"offset = 3\n",
       "1: invalid offset '3' (expected X,Y in millimetres from -100 to 100)"},
      {"[club\nsheet = 5160\n",
       "1: a section is [NAME], NAME letters, digits, - _ or ."},
      {"[]\n", "1: a section is [NAME], NAME letters, digits, - _ or ."},
      {"[my club]\n", "1: a section is [NAME], NAME letters, digits, - _ or ."},
      {"[club]\n[office]\n[club]\n", "3: section [club] given twice"},
      {"sheet = 5160\n\nsheet = L7163\n",
       "3: sheet set twice (first on line 1)"},
      {"sheet = 5160\n[club]\nsheet = L7163\ncopies = 2\n# x\ncopies = 3\n",
       "6: copies set twice (first on line 4)"},
      {"[club]\nprinter = a\nprinter-command = lp\n",
       "3: printer and printer-command set twice or both"},
      {"line = {a}\nline = {b}\nline = {c}\nline = {d}\nline = {e}\n"
       "line = {f}\nline = {g}\nline = {h}\n",
       "8: --line given more than 7 times: a label has at most 7 lines"},
  };
  for (const auto& c : cases) {
    SettingsRead read(c.text);
    EXPECT_EQ(read.problem, read.path().string() + ":" + c.problem);
  }
  // Each section's lines are counted apart.
  SettingsRead apart("line = {a}\n[club]\nline = {a}\n[office]\nline = {a}\n");
  EXPECT_EQ(apart.problem, "");
}

TEST(VantrelOptionsTest, ASettingsFileThatIsNoFileNeverHoldsTheStartUp) {
  // A FIFO with no writer and an endless device are refused at once, and a
  // file beyond any settings is not held whole. Any name that is there
  // stops the start when it cannot be read as a file, a link that leads
  // nowhere as a folder does; only a name that is not there is no settings.
  vantrel::test::TempDir folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path large = folder.path() / "large";
  std::ofstream(large) << std::string((1 << 20) + 1, '#');
  const fs::path dangling = folder.path() / "dangling";
  fs::create_symlink(folder.path() / "gone", dangling);
  const fs::path loop = folder.path() / "loop";
  fs::create_symlink(loop, loop);
  const fs::path toFolder = folder.path() / "to-folder";
  fs::create_directory_symlink(folder.path(), toFolder);
  const fs::path toFifo = folder.path() / "to-fifo";
  fs::create_symlink(fifo, toFifo);
  const struct {
    fs::path path;
    std::string problem;
  } cases[] = {
      {fifo, fifo.string() + ": cannot be read: a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero: cannot be read: a device, not a regular file"},
      {large, large.string() + ": cannot be read: larger than 1 MiB"},
      {dangling, dangling.string() + ": cannot be read: a symbolic link to " +
                     (folder.path() / "gone").string() +
                     ", which is not there"},
      {loop,
       loop.string() + ": cannot be read: Too many levels of symbolic links"},
      {toFolder,
       toFolder.string() + ": cannot be read: a folder, not a regular file"},
      {toFifo,
       toFifo.string() + ": cannot be read: a FIFO, not a regular file"},
      {folder.path() / "absent", ""},
      {loop / "settings",
       (loop / "settings").string() +
           ": cannot be read: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SettingsFile options;
    EXPECT_EQ(ReadSettings(c.path, nullptr, options), c.problem);
  }
}

TEST(VantrelOptionsTest, TheSettingsFileIsInTheXdgPlace) {
  EXPECT_EQ(SettingsPath("/cfg", "/home/me"), "/cfg/vantrel/settings");
  EXPECT_EQ(SettingsPath(nullptr, "/home/me"),
            "/home/me/.config/vantrel/settings");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  EXPECT_EQ(SettingsPath("cfg", "/home/me"),
            "/home/me/.config/vantrel/settings");
  EXPECT_EQ(SettingsPath("", nullptr), "");
}

TEST(VantrelOptionsTest, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(Parse({"--help", "--bogus"}).action, Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, Action::Version);
  EXPECT_EQ(Parse({"--vers"}).action, Action::Version);
  // Each call starts afresh, whatever the one before left behind.
  EXPECT_NE(Parse({"--drive"}).usageError, "");
  EXPECT_EQ(Parse({"--printer", "p"}).request.printer, "p");
  std::ostringstream help;
  PrintVantrelHelp(help);
  EXPECT_TRUE(help.str().starts_with("Usage: vantrel [OPTION]...\n"));
  EXPECT_NE(help.str().find("NAME.pdf or\n                         NAME.png"),
            std::string::npos);
}

TEST(VantrelOptionsTest, APrinterThatIsThisTerminalIsRefused) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string name = ptsname(master);
  const int screen = open(name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(screen, 0);
  EXPECT_TRUE(NamesThisTerminal(name, screen));
  EXPECT_TRUE(NamesThisTerminal("/dev/tty", screen));
  EXPECT_FALSE(NamesThisTerminal("/dev/null", screen));  // not a terminal
  EXPECT_FALSE(NamesThisTerminal("/no/such/printer", screen));
  EXPECT_FALSE(NamesThisTerminal(".", screen));
  const int other = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(NamesThisTerminal(ptsname(other), screen));  // another one
  close(other);
  close(screen);
  close(master);
}

class SamplePicturesTest : public ::testing::Test {
 protected:
  fs::path Folder(const fs::path& relative) {
    fs::create_directories(top_ / relative);
    return top_ / relative;
  }
  test::TempDir temp_;
  const fs::path& top_ = temp_.path();
};

// An installed copy finds its pictures wherever it was installed, before
// the places it was built for.
TEST_F(SamplePicturesTest, InstalledLayoutBesideTheProgram) {
  const fs::path program = Folder("usr/bin") / "vantrel";
  const fs::path installed = Folder("usr/share/vantrel/pictures");
  const fs::path builtFor = Folder("opt/share/vantrel/pictures");
  EXPECT_EQ(SamplePictures(program, {builtFor}), installed);
  // A build tree keeps them right beside the program, which comes first.
  const fs::path inBuild = Folder("usr/bin/pictures");
  EXPECT_EQ(SamplePictures(program, {builtFor}), inBuild);
}

TEST_F(SamplePicturesTest, ThePlacesBuiltForAndThenTheLastOfThem) {
  const fs::path program = Folder("moved/bin") / "vantrel";
  const fs::path built = Folder("build/pictures");
  const fs::path installed = top_ / "usr/share/vantrel/pictures";  // missing
  EXPECT_EQ(SamplePictures(program, {built, installed}), built);
  EXPECT_EQ(SamplePictures("", {installed, built}), built);
  fs::remove_all(built);
  EXPECT_EQ(SamplePictures(program, {built, installed}), installed);
}

}  // namespace
}  // namespace vantrel::cli
