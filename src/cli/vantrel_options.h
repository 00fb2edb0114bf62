// The vantrel command line: what the user asked for, or why it is wrong,
// settled without touching the terminal and without exiting.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace vantrel::cli {

// The address-list mode: labels from a file, with no full screen.
struct AddressListOptions {
  std::filesystem::path file;  // the mode is on when this is not empty
  std::string pictureSet;      // X:NAME.EXT, a DOS path
  long long startPicture = 1;
  bool samePicture = false;
  long long from = 1;
  long long copies = 1;
  std::vector<std::string> lineTemplates;  // at most three
  bool plainLetters = false;
  bool check = false;
  bool quiet = false;
};

struct VantrelOptions {
  std::map<char, std::filesystem::path> drives;  // letter upper-cased
  std::filesystem::path printer = "LPT1.PRN";
  bool printerGiven = false;
  std::vector<std::string> printerCommand;  // program and its arguments
  int printerTimeoutMs = 10000;
  AddressListOptions addresses;
};

using ParsedOptions = ParsedCommandLine<VantrelOptions>;

ParsedOptions ParseVantrelOptions(int argc, char* const* argv);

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
