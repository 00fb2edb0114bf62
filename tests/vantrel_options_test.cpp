#include "cli/vantrel_options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// The options after the program name, as the shell would pass them.
ParsedOptions Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vantrel");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseVantrelOptions(static_cast<int>(arguments.size()), argv.data());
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
      {with({"--line", "a", "--line", "b", "--line", "c", "--line", "d"}),
       "--line given more than 3 times"},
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
