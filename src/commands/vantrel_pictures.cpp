// vantrel-pictures: looks at picture sets, shows, exports and imports
// pictures. Parses the command line and calls the picture tool.
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/tools/pictures_options.h"
#include "pictures/picture_rows.h"
#include "pictures/tool.h"
#include "platform/host/files.h"
#include "platform/host/host_drive.h"
#include "render/braille.h"

namespace {

constexpr const char* program = "vantrel-pictures";

}  // namespace

int main(int argc, char** argv) {
  namespace cli = vantrel::cli;
  const cli::PicturesOptions options = cli::ParsePicturesOptions(
      std::vector<std::string>(argv + 1, argv + argc));
  if (!options.usageError.empty()) cli::UsageError(program, options.usageError);
  switch (options.action) {
    case cli::Action::Help:
      std::cout << cli::PicturesHelp();
      return cli::exitOk;
    case cli::Action::Version:
      cli::PrintVersion(program);
      return cli::exitOk;
    case cli::Action::Run:
      break;
  }
  // An end signal takes the temporary files of an export or an import
  // with it, and a file that reaches a size limit fails its write with a
  // message instead of ending the program half-way.
  vantrel::RemovePendingFilesOnEndSignals();
  std::setlocale(LC_ALL, "");
  try {
    // The sets are found as the program's drives find them.
    vantrel::HostDrive files("/");
    vantrel::pictures::RunPictures(options.request, files,
                                   {std::cout, vantrel::render::LocaleIsUtf8(),
                                    vantrel::pictures::TerminalColumns()});
    std::cout.flush();
    if (!std::cout) {
      std::cerr << program << ": cannot write to standard output\n";
      return cli::exitTrouble;
    }
    return cli::exitOk;
  } catch (const std::exception& error) {
    std::cerr << program << ": " << cli::Printable(error.what()) << "\n";
  }
  return cli::exitTrouble;
}
