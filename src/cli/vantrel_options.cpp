#include "cli/vantrel_options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "cli/command_line.h"
#include "platform/ascii.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

// Far beyond any mailing, and well inside the label arithmetic. The most
// labels a mailing makes is the same, so the --from of a resume line is
// always taken.
constexpr long long maxLabels = 1'000'000'000;
constexpr long long maxCopies = 10'000;

// A missing directory is not refused: the program reports that drive as
// not ready when it is used.
void AddDrive(VantrelOptions& options, std::string_view mapping) {
  const size_t equals = mapping.find('=');
  const char letter = mapping.empty() ? '\0' : mapping[0];
  const bool isLetter =
      (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (equals != 1 || !isLetter || mapping.size() == 2) {
    throw UsageProblem{"invalid drive mapping '" + std::string(mapping) +
                       "' (expected X=DIR, X a drive letter)"};
  }
  const fs::path directory(mapping.substr(2));
  const char upper = AsciiUpper(letter);
  std::error_code error;
  const fs::path absolute = fs::absolute(directory, error);
  options.drives[upper] = error ? directory : absolute;
}

int ParseSeconds(std::string_view text) {
  constexpr int most = INT_MAX / 1000;
  return static_cast<int>(
      WholeNumberArgument("printer time-out", text, 1, most,
                          "whole seconds from 1 to " + std::to_string(most)));
}

// The address-list options mean nothing without a list, and the list
// nothing without a picture set.
void CheckAddressList(const AddressListOptions& list,
                      const std::vector<std::string>& given) {
  if (list.file.empty()) {
    if (!given.empty()) {
      throw UsageProblem{given.front() + " needs --addresses"};
    }
    return;
  }
  if (list.pictureSet.empty()) {
    throw UsageProblem{"--addresses needs --set X:NAME.EXT, the picture set"};
  }
}

ParsedOptions Parse(int argc, char* const* argv) {
  enum {
    optDrive = 256,
    optPrinter,
    optPrinterTimeout,
    optPrinterCommand,
    optAddresses,
    optSet,
    optPicture,
    optSamePicture,
    optFrom,
    optCopies,
    optLine,
    optPlainLetters,
    optCheck,
    optQuiet,
    optHelp,
    optVersion
  };
  static const option longOptions[] = {
      {"drive", required_argument, nullptr, optDrive},
      {"printer", required_argument, nullptr, optPrinter},
      {"printer-timeout", required_argument, nullptr, optPrinterTimeout},
      {"printer-command", required_argument, nullptr, optPrinterCommand},
      {"addresses", required_argument, nullptr, optAddresses},
      {"set", required_argument, nullptr, optSet},
      {"picture", required_argument, nullptr, optPicture},
      {"same-picture", no_argument, nullptr, optSamePicture},
      {"from", required_argument, nullptr, optFrom},
      {"copies", required_argument, nullptr, optCopies},
      {"line", required_argument, nullptr, optLine},
      {"plain-letters", no_argument, nullptr, optPlainLetters},
      {"check", no_argument, nullptr, optCheck},
      {"quiet", no_argument, nullptr, optQuiet},
      {"help", no_argument, nullptr, optHelp},
      {"version", no_argument, nullptr, optVersion},
      {nullptr, 0, nullptr, 0}};
  ParsedOptions parsed;
  VantrelOptions& options = parsed.request;
  AddressListOptions& list = options.addresses;
  std::vector<std::string> listOptions;  // given, as the user wrote them
  // '+': no reordering, so the arguments after --printer-command stay its
  // own; the program takes no operands anyway.
  OptionReader reader(argc, argv, "+:", longOptions);
  for (bool more = true; more;) {
    const int opt = reader.Next();
    if (opt == -1) break;
    switch (opt) {
      case optDrive:
        AddDrive(options, optarg);
        break;
      case optPrinter:
        if (*optarg == '\0') throw UsageProblem{"--printer needs a path"};
        options.printer = optarg;
        options.printerGiven = true;
        break;
      case optPrinterTimeout:
        options.printerTimeoutMs = ParseSeconds(optarg) * 1000;
        break;
      case optPrinterCommand:
        if (*optarg == '\0') {
          throw UsageProblem{"--printer-command needs a program"};
        }
        if (options.printerGiven) {
          throw UsageProblem{
              "--printer and --printer-command cannot be combined"};
        }
        options.printerCommand.assign(argv + optind - 1, argv + argc);
        options.printerCommand.front() = optarg;
        optind = argc;
        more = false;
        break;
      case optAddresses:
        if (*optarg == '\0') throw UsageProblem{"--addresses needs a file"};
        list.file = optarg;
        break;
      case optSet:
        if (*optarg == '\0') throw UsageProblem{"--set needs a picture set"};
        list.pictureSet = optarg;
        listOptions.push_back("--set");
        break;
      case optPicture:
        list.startPicture =
            WholeNumberArgument("--picture", optarg, 1, INT16_MAX);
        listOptions.push_back("--picture");
        break;
      case optSamePicture:
        list.samePicture = true;
        listOptions.push_back("--same-picture");
        break;
      case optFrom:
        list.from = WholeNumberArgument("--from", optarg, 1, maxLabels);
        listOptions.push_back("--from");
        break;
      case optCopies:
        list.copies = WholeNumberArgument("--copies", optarg, 1, maxCopies);
        listOptions.push_back("--copies");
        break;
      case optLine:
        if (list.lineTemplates.size() == 3) {
          throw UsageProblem{
              "--line given more than 3 times: a label has 3 lines"};
        }
        list.lineTemplates.push_back(optarg);
        listOptions.push_back("--line");
        break;
      case optPlainLetters:
        list.plainLetters = true;
        listOptions.push_back("--plain-letters");
        break;
      case optCheck:
        list.check = true;
        listOptions.push_back("--check");
        break;
      case optQuiet:
        list.quiet = true;
        listOptions.push_back("--quiet");
        break;
      case optHelp:
        parsed.action = Action::Help;
        return parsed;
      case optVersion:
        parsed.action = Action::Version;
        return parsed;
      default:
        throw UsageProblem{OptionProblem(opt, reader.Given())};
    }
  }
  if (optind < argc) {
    throw UsageProblem{"unexpected argument '" + std::string(argv[optind]) +
                       "'"};
  }
  CheckAddressList(list, listOptions);
  return parsed;
}

}  // namespace

ParsedOptions ParseVantrelOptions(int argc, char* const* argv) {
  return CatchUsageProblem<VantrelOptions>([&] { return Parse(argc, argv); });
}

void PrintVantrelHelp(std::ostream& out) {
  out <<
      R"(Usage: vantrel [OPTION]...
  or:  vantrel --addresses FILE --set X:NAME.EXT [OPTION]...
Print address labels, each with a small picture, on a 9-pin ESC/P
dot-matrix printer. Runs full screen on a terminal of at least 80 x 25;
with --addresses, prints the labels of an address list without a screen.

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
                       give the whole printer output of the run to
                         PROGRAM (a print spooler) when the program
                         ends, started without a shell; every argument
                         after it goes to PROGRAM, so this option
                         comes last
      --help           display this help and exit
      --version        output version information and exit

Address lists:
      --addresses FILE one label for each address in FILE (- for standard
                         input): blocks of up to 3 lines with a blank line
                         between addresses (lines beginning with # left
                         out), or, with --line, CSV or TSV with a header row
      --set X:NAME.EXT the picture set, named as on the selection screen:
                         X:NAME.DAT or X:\DIR\NAME.SHP on a drive of
                         --drive; its companion file must be there
      --picture N      the first label's picture (default 1)
      --same-picture   the same picture on every label; else each label
                         takes the next picture, after the last the first
      --copies N       print each address N times (default 1)
      --from N         start at label N, counted after copies, with the
                         picture it has in the whole run: the value a
                         stopped run tells you to resume with
      --line TEMPLATE  a line of the label from the columns of a CSV or
                         TSV list, as in '{first} {last}'; up to 3 times,
                         once a line; lines that come out empty are
                         closed up
      --plain-letters  spell accented Latin letters in plain letters
                         (an accented e as e, the umlauts as ae oe ue,
                         sharp s as ss) instead of refusing the list
      --check          check the list and show each label's number,
                         picture and lines; send nothing
      --quiet          no progress line on a terminal
The whole list is checked before anything is printed; every problem is
shown as FILE:LINE: and nothing is printed. A printer that fails is tried
again for the printer time-out, then the run stops and its last line says
which --from resumes it.

Exit status: 0 when the program ends or all labels are sent, 1 when it
cannot run here, its printer output could not be completed, or the address
list or picture set is refused, 2 for a wrong option, 3 when the printer
kept failing in an address-list run, 128 + n when ended by signal n.
)";
}

bool NamesThisTerminal(const fs::path& path, int screenFd) {
  struct stat printer, screen;
  if (stat(path.c_str(), &printer) != 0 || !S_ISCHR(printer.st_mode)) {
    return false;
  }
  // /dev/tty is every process's own terminal.
  if (printer.st_rdev == makedev(5, 0)) return true;
  return fstat(screenFd, &screen) == 0 && S_ISCHR(screen.st_mode) &&
         printer.st_rdev == screen.st_rdev;
}

fs::path SamplePictures(const fs::path& program,
                        const std::vector<fs::path>& builtFor) {
  std::vector<fs::path> candidates;
  if (!program.empty()) {
    const fs::path folder = program.parent_path();
    candidates.push_back(folder / "pictures");
    candidates.push_back(folder.parent_path() / "share" / "vantrel" /
                         "pictures");
  }
  candidates.insert(candidates.end(), builtFor.begin(), builtFor.end());
  std::error_code error;
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return candidates.empty() ? fs::path() : candidates.back();
}

}  // namespace vantrel::cli
