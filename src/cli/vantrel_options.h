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
};

using ParsedOptions = ParsedCommandLine<VantrelOptions>;

// The options of the command line over defaults (those of the settings
// file).
ParsedOptions ParseVantrelOptions(int argc, char* const* argv,
                                  const VantrelOptions& defaults = {});

// The settings file: $XDG_CONFIG_HOME/vantrel/settings, or
// ~/.config/vantrel/settings (either may be unset: null).
std::filesystem::path SettingsPath(const char* configHome, const char* home);

// Reads the settings at path into defaults: one "key = value" a line,
// blank lines and lines beginning with # left out, for the keys drive
// (X=DIR, once a drive), printer, printer-command and printer-timeout; a
// value beginning with ~/ is under home. A name that is not there is no
// settings; one there that is no readable regular file (a folder, a FIFO,
// a link that leads nowhere) is a problem, as a wrong line is.
// The message "FILE:LINE: what is wrong", or empty.
std::string ReadSettings(const std::filesystem::path& path, const char* home,
                         VantrelOptions& defaults);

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
