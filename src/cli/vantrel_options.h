// The vantrel command line: what the user asked for, or why it is wrong,
// settled without touching the terminal and without exiting.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "outputs/sheet_request.h"

namespace vantrel::cli {

// The address-list mode: labels from a file, with no full screen.
struct AddressListOptions {
  std::filesystem::path file;  // the mode is on when this is not empty
  std::string pictureSet;      // X:NAME.EXT, a DOS path
  long long startPicture = 1;
  bool samePicture = false;
  long long from = 1;
  // --labels: first and last of each range, in order, not overlapping.
  std::vector<std::pair<long long, long long>> labels;
  long long copies = 1;
  std::vector<std::string> lineTemplates;  // at most seven
  std::string code;                        // --code TYPE:TEMPLATE, or empty
  char separator = 0;  // of a table's fields; 0: guessed from its header
  int lineWidth = defaultLineCharacters;  // --width
  LabelPitch pitch = LabelPitch::pica;
  bool plainLetters = false;
  bool shorten = false;
  bool check = false;
  bool quiet = false;
  // The command line without --from and --labels, and where a resumed
  // run puts its own (before --printer-command, which comes last).
  std::vector<std::string> resumeWords;
  size_t resumeAt = 0;
  // The word of resumeWords that holds the last --printer's value (the
  // option's own word when written --printer=NAME), or resumeWords.size()
  // when the printer was not given on the command line.
  size_t resumePrinterAt = 0;
  bool resumePrinterJoined = false;
};

// Where an option's value came from: a line of the settings file, before
// any section or in one, or the command line.
struct OptionOrigin {
  std::string file;  // as shown (~ for the home folder); empty: command line
  long line = 0;
  std::string section;  // empty: the lines for every run
};

// An option in effect and its origin, as --check shows it.
struct OptionSource {
  std::string option;  // its long name
  std::string value;   // as given; empty for an option without one
  OptionOrigin origin;
};

// One "key = value" line of the settings file, its key an option's name.
struct SettingLine {
  std::string key;
  std::string value;
  OptionOrigin origin;
};

// The settings file as read: the lines before any section, for every run,
// and each [section]'s lines, in the file's order.
struct SettingsFile {
  std::filesystem::path path;  // the file looked for; empty: none
  bool read = false;           // it was there and was read
  std::vector<SettingLine> common;
  std::vector<std::pair<std::string, std::vector<SettingLine>>> sections;
};

struct VantrelOptions {
  std::map<char, std::filesystem::path> drives;  // letter upper-cased
  std::filesystem::path printer = "LPT1.PRN";
  bool printerGiven = false;
  std::vector<std::string> printerCommand;  // program and its arguments
  int printerTimeoutMs = 10000;
  // Accented letters typed into the fields spelled in plain letters.
  bool plainLetters = false;
  AddressListOptions addresses;
  // The run rendered onto a label-sheet product: for a printer NAME.pdf or
  // NAME.png, or a print command, which is then given the PDF.
  outputs::SheetRequest sheet;
  // The settings file these options were read from, if any: the printer
  // is never written into it.
  std::filesystem::path settingsFile;
  std::string profile;  // --profile: the section of the settings file
  // Every option given, by the file or the command line, in the order of
  // --help, each repeated one once a value.
  std::vector<OptionSource> sources;
};

using ParsedOptions = ParsedCommandLine<VantrelOptions>;

// The options of the command line over those of the settings file: its
// lines for every run, then those of the --profile section. An option
// given on the command line takes the place of all the file's lines of
// that key; the file's options of a mailing count only in a mailing, and
// --outline, --offset and --fill only with a sheet.
ParsedOptions ParseVantrelOptions(int argc, char* const* argv,
                                  const SettingsFile& settings = {});

// The settings file: $XDG_CONFIG_HOME/vantrel/settings, or
// ~/.config/vantrel/settings (either may be unset: null).
std::filesystem::path SettingsPath(const char* configHome, const char* home);

// Reads the settings at path: one "key = value" a line, blank lines and
// lines beginning with # left out, a line "[NAME]" beginning a section.
// A key is a long option's name (drive X=DIR, printer-command PROGRAM
// ARG..., an option without a value yes or no), each value checked as the
// option's; those of one run (from, labels, first-label, check) are
// refused. A value beginning with ~/ is under home. A name that is not
// there is no settings; one there that is no readable regular file (a
// folder, a FIFO, a link that leads nowhere) is a problem, as a wrong
// line is. The message "FILE:LINE: what is wrong", or empty.
std::string ReadSettings(const std::filesystem::path& path, const char* home,
                         SettingsFile& settings);

// "sheet L7163 (from ~/.config/vantrel/settings:4, [club])".
std::string SourceText(const OptionSource& source);

void PrintVantrelHelp(std::ostream& out);

// Whether path is a terminal the program draws on (its own through
// /dev/tty, or the one at screenFd): printer bytes would land on the screen.
bool NamesThisTerminal(const std::filesystem::path& path, int screenFd);

// Where drive A: finds the sample pictures: beside the program (a build
// tree, or an installed copy wherever it was installed), then the places
// given, in order; the last when none is there (a drive that is not ready).
std::filesystem::path SamplePictures(
    const std::filesystem::path& program,
    const std::vector<std::filesystem::path>& builtFor);

}  // namespace vantrel::cli
