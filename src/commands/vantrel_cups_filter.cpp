// vantrel-cups-filter: the print system's filter from 9-pin ESC/P to PDF.
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>

#include "cli/command_line.h"
#include "cups/cups_filter.h"

int main(int argc, char** argv) {
  // A cancelled job is ended by SIGTERM. The PDF goes only into the pipe
  // and nothing is written elsewhere, so the default end leaves nothing
  // behind; the scheduler may have passed the signal on ignored.
  signal(SIGTERM, SIG_DFL);
  if (argc == 2 && (std::string_view(argv[1]) == "--help" ||
                    std::string_view(argv[1]) == "--version")) {
    if (std::string_view(argv[1]) == "--version") {
      vantrel::cli::PrintVersion("vantrel-cups-filter");
    } else {
      std::cout << "Usage: vantrel-cups-filter JOB USER TITLE COPIES OPTIONS "
                   "[FILE]\nA CUPS filter: the 9-pin ESC/P stream FILE (or "
                   "standard input) as a PDF on\nstandard output. OPTIONS: "
                   "paper=SIZE, media=SIZE, PageSize=NAME, margin=MM,\n"
                   "charset=TABLE,SET, sheet=NAME, first-label=N, outline, "
                   "offset=X,Y.\nIt writes one copy: COPIES are the PDF "
                   "stage's or the printer's.\n\n"
                   "      --help     display this help and exit\n"
                   "      --version  output version information and exit\n";
    }
    return vantrel::cups::filterOk;
  }
  vantrel::cups::FilterCall call;
  if (!vantrel::cups::ParseFilterCall(argc, argv, call)) {
    std::cerr << "Usage: vantrel-cups-filter JOB USER TITLE COPIES OPTIONS "
                 "[FILE]\n";
    return vantrel::cups::filterFailed;
  }
  try {
    return vantrel::cups::RunFilter(call, STDOUT_FILENO, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << vantrel::cli::Printable(e.what()) << "\n";
  }
  return vantrel::cups::filterFailed;
}
