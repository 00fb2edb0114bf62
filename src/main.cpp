// The program's entry on a Unix terminal: options, the host machine, one
// run, and the terminal given back whatever way the run ends.
#include <getopt.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "job/program.h"
#include "platform/ascii.h"
#include "platform/disk.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

using vantrel::cli::exitTrouble;
using vantrel::cli::Printable;

struct Options {
  std::map<char, fs::path> drives;
  fs::path printer = "LPT1.PRN";
  bool printerGiven = false;
  std::vector<std::string> printerCommand;
  int printerTimeoutMs = 10000;
};

void PrintHelp() {
  std::cout <<
      R"(Usage: vantrel [OPTION]...
Print address labels, each with a small picture, on a 9-pin ESC/P
dot-matrix printer. Runs full screen on a terminal of at least 80 x 25.

      --drive X=DIR    use the directory DIR as drive X: (may be repeated);
                         a directory that is missing or cannot be read is
                         a drive that is not ready; without it A: holds
                         the sample pictures and C: is the current
                         directory, the default drive
      --printer PATH   send the printer output to PATH, a file (appended
                         to) or a printer device; default LPT1.PRN in the
                         current directory
      --printer-timeout SECONDS
                       how long the printer may take no bytes before a
                         device time-out is reported (default 10)
      --printer-command PROGRAM [ARG]...
                       pipe the printer output of the run into PROGRAM,
                         started without a shell; every argument after
                         it goes to PROGRAM, so this option comes last
      --help           display this help and exit
      --version        output version information and exit

Exit status: 0 when the program ends, 1 when it cannot run here,
2 for a wrong option, 128 + n when ended by signal n.
)";
}

[[noreturn]] void UsageError(const std::string& message) {
  vantrel::cli::UsageError("vantrel", message);
}

// The printer's path leads to the terminal the program draws on: graphics
// bytes would land on the screen.
bool IsThisTerminal(const fs::path& path) {
  struct stat printer, screen;
  if (stat(path.c_str(), &printer) != 0 || !S_ISCHR(printer.st_mode)) {
    return false;
  }
  // /dev/tty is every process's own terminal.
  if (printer.st_rdev == makedev(5, 0)) return true;
  return fstat(STDOUT_FILENO, &screen) == 0 &&
         printer.st_rdev == screen.st_rdev;
}

// A missing directory is not refused: the program reports that drive as
// not ready when it is used.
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
  const char upper = vantrel::AsciiUpper(letter);
  std::error_code error;
  const fs::path absolute = fs::absolute(directory, error);
  options.drives[upper] = error ? directory : absolute;
}

int ParseSeconds(std::string_view text) {
  constexpr int most = INT_MAX / 1000;
  int seconds = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc{} ||
      end != text.data() + text.size() || seconds <= 0 || seconds > most) {
    UsageError("invalid printer time-out '" + std::string(text) +
               "' (expected whole seconds from 1 to " + std::to_string(most) +
               ")");
  }
  return seconds;
}

Options ParseOptions(int argc, char** argv) {
  enum {
    optDrive = 256,
    optPrinter,
    optPrinterTimeout,
    optPrinterCommand,
    optHelp,
    optVersion
  };
  static const option longOptions[] = {
      {"drive", required_argument, nullptr, optDrive},
      {"printer", required_argument, nullptr, optPrinter},
      {"printer-timeout", required_argument, nullptr, optPrinterTimeout},
      {"printer-command", required_argument, nullptr, optPrinterCommand},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {nullptr, 0, nullptr, 0}};
  Options options;
  opterr = 0;  // our own messages, named vantrel whatever argv[0] is
  // '+': no reordering, so the arguments after --printer-command stay its
  // own; the program takes no operands anyway.
  for (bool more = true; more;) {
    const int previous = optind;
    const int opt = getopt_long(argc, argv, "+:", longOptions, nullptr);
    if (opt == -1) break;
    const std::string given = previous < argc ? argv[previous] : "";
    switch (opt) {
      case optDrive:
        AddDrive(options, optarg);
        break;
      case optPrinter:
        if (*optarg == '\0') UsageError("--printer needs a path");
        options.printer = optarg;
        options.printerGiven = true;
        break;
      case optPrinterTimeout:
        options.printerTimeoutMs = ParseSeconds(optarg) * 1000;
        break;
      case optPrinterCommand:
        if (*optarg == '\0') UsageError("--printer-command needs a program");
        if (options.printerGiven) {
          UsageError("--printer and --printer-command cannot be combined");
        }
        options.printerCommand.assign(argv + optind - 1, argv + argc);
        options.printerCommand.front() = optarg;
        optind = argc;
        more = false;
        break;
      case optHelp:
        PrintHelp();
        std::exit(0);
      case optVersion:
        vantrel::cli::PrintVersion("vantrel");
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

// The sample library: beside the program first (the build tree, or an
// installed copy wherever it was installed), then where it was built for.
fs::path SamplePictures() {
  std::error_code error;
  std::vector<fs::path> candidates;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path folder = program.parent_path();
    candidates.push_back(folder / "pictures");
    candidates.push_back(folder.parent_path() / "share" / "vantrel" /
                         "pictures");
  }
  candidates.push_back(VANTREL_BUILD_PICTURES);
  candidates.push_back(VANTREL_INSTALLED_PICTURES);
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return VANTREL_INSTALLED_PICTURES;  // a drive that is not ready
}

[[noreturn]] void OnTerminate() {
  vantrel::RestoreTerminalAfterCrash();
  std::abort();
}

int Run(const Options& options) {
  vantrel::HostTerminal terminal;
  vantrel::PrinterTarget target;
  target.path = options.printer;
  target.command = options.printerCommand;
  target.timeoutMs = options.printerTimeoutMs;
  target.whileWaiting = [&terminal] { terminal.CheckSignals(); };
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
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out; a command still printing is left to finish.
  if (exitCode >= 128) {
    printer.CloseWithin(1000);
  } else {
    printer.Close();
  }
  if (const std::string report = printer.Report(); !report.empty()) {
    std::cerr << Printable(report) << "\n";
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
  if (IsThisTerminal(options.printer)) {
    UsageError("--printer names this terminal: " + options.printer.string());
  }
  // A printer file that reaches a size limit fails its write (an I/O error
  // the user is asked about) instead of killing the program; a command's
  // end must be seen, whatever the parent had set.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGCHLD, SIG_DFL);
  // The locale's own character set; the terminal copes with any.
  std::setlocale(LC_ALL, "");
  std::set_terminate(OnTerminate);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "vantrel: " << Printable(e.what()) << "\n";
  } catch (...) {
    std::cerr << "vantrel: stopped by an unexpected failure\n";
  }
  return exitTrouble;
}
