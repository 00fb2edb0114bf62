// The program's entry on a Unix terminal: options, the host machine, one
// run, and the terminal given back whatever way the run ends.
#include <getopt.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "job/program.h"
#include "platform/disk.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
using vantrel::screenCols;
using vantrel::screenRows;

constexpr int exitUsage = 2;
constexpr int exitTrouble = 1;

struct Options {
  std::map<char, fs::path> drives;
  fs::path printer = "LPT1.PRN";
};

void PrintHelp() {
  std::cout <<
      R"(Usage: vantrel [OPTION]...
Print address labels, each with a small picture, on a 9-pin ESC/P
dot-matrix printer. Runs full screen on a terminal of at least 80 x 25.

      --drive X=DIR    use the directory DIR as drive X: (may be repeated);
                         without it A: holds the sample pictures and
                         C: is the current directory, the default drive
      --printer PATH   send the printer output to PATH, a file (appended
                         to) or a printer device; default LPT1.PRN in the
                         current directory
      --help           display this help and exit
      --version        output version information and exit

Exit status: 0 when the program ends, 1 when it cannot run here,
2 for a wrong option, 128 + n when ended by signal n.
)";
}

void PrintVersion() {
  std::cout << "vantrel (Vantrel) " << VANTREL_VERSION << "\n";
}

[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "vantrel: " << message << "\n"
            << "Try 'vantrel --help' for more information.\n";
  std::exit(exitUsage);
}

void AddDrive(Options& options, std::string_view mapping) {
  const size_t equals = mapping.find('=');
  const char letter = mapping.empty() ? '\0' : mapping[0];
  const bool isLetter =
      (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (equals != 1 || !isLetter || mapping.size() == 2) {
    UsageError("invalid drive mapping '" + std::string(mapping) +
               "' (expected X=DIR, X a drive letter)");
  }
  const fs::path directory(mapping.substr(2));
  std::error_code error;
  if (!fs::is_directory(directory, error)) {
    UsageError("--drive " + std::string(mapping) + ": not a directory");
  }
  const char upper =
      letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter;
  options.drives[upper] = fs::absolute(directory, error);
}

Options ParseOptions(int argc, char** argv) {
  enum { optDrive = 256, optPrinter, optHelp, optVersion };
  static const option longOptions[] = {
      {"drive", required_argument, nullptr, optDrive},
      {"printer", required_argument, nullptr, optPrinter},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {nullptr, 0, nullptr, 0}};
  Options options;
  opterr = 0;  // our own messages, named vantrel whatever argv[0] is
  for (;;) {
    const int previous = optind;
    const int opt = getopt_long(argc, argv, ":", longOptions, nullptr);
    if (opt == -1) break;
    const std::string given = previous < argc ? argv[previous] : "";
    switch (opt) {
      case optDrive:
        AddDrive(options, optarg);
        break;
      case optPrinter:
        if (*optarg == '\0') UsageError("--printer needs a path");
        options.printer = optarg;
        break;
      case optHelp:
        PrintHelp();
        std::exit(0);
      case optVersion:
        PrintVersion();
        std::exit(0);
      case ':':
        UsageError("option '" + given.substr(0, given.find('=')) +
                   "' requires an argument");
      default:
        if (given.starts_with("--") && given.find('=') != std::string::npos &&
            optopt != 0) {
          UsageError("option '" + given.substr(0, given.find('=')) +
                     "' doesn't allow an argument");
        }
        UsageError("unrecognized option '" + given + "'");
    }
  }
  if (optind < argc) {
    UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
  }
  return options;
}

fs::path SamplePictures() {
  std::error_code error;
  if (fs::is_directory(VANTREL_BUILD_PICTURES, error)) {
    return VANTREL_BUILD_PICTURES;
  }
  return VANTREL_INSTALLED_PICTURES;
}

// The cells are shown as Unicode glyphs, so the output must be UTF-8 even
// where the locale names no character set.
void SetLocale() {
  std::setlocale(LC_ALL, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

[[noreturn]] void OnTerminate() {
  vantrel::RestoreTerminalAfterCrash();
  std::abort();
}

int Run(const Options& options) {
  vantrel::HostTerminal terminal;
  vantrel::PrinterTarget target;
  target.path = options.printer;
  vantrel::HostPrinter printer(target);
  vantrel::Disk disk;
  std::error_code error;
  disk.MapDrive('A', SamplePictures());
  disk.MapDrive('C', fs::current_path(error));
  for (const auto& [letter, directory] : options.drives) {
    disk.MapDrive(letter, directory);
  }
  disk.SetDefaultDrive('C');
  vantrel::Machine machine(terminal, printer, disk);

  int exitCode = 0;
  try {
    exitCode = vantrel::RunProgram(machine);
  } catch (const vantrel::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  terminal.Restore();
  printer.Close();
  if (const std::string report = printer.Report(); !report.empty()) {
    std::cerr << report << "\n";
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "vantrel: needs a terminal: standard input and output must "
                 "be a terminal\n";
    return exitTrouble;
  }
  const vantrel::TerminalSize size = vantrel::QueryTerminalSize(STDOUT_FILENO);
  if (size.rows != 0 && (size.rows < screenRows || size.columns < screenCols)) {
    std::cerr << "vantrel: the terminal is " << size.columns << " x "
              << size.rows << "; it needs at least " << screenCols << " x "
              << screenRows << "\n";
    return exitTrouble;
  }
  SetLocale();
  std::set_terminate(OnTerminate);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "vantrel: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "vantrel: stopped by an unexpected failure\n";
  }
  return exitTrouble;
}
