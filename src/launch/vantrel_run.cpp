#include "launch/vantrel_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>

#include "addresses/mailing.h"
#include "addresses/set_name.h"
#include "addresses/shell_command.h"
#include "cli/command_line.h"
#include "cli/sheet_options.h"
#include "job/program.h"
#include "launch/queue_check.h"
#include "outputs/output_formats.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host/child_process.h"
#include "platform/host/files.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/host/printer_ports.h"
#include "platform/host/renderer_child.h"
#include "platform/host/same_file.h"
#include "platform/machine.h"

namespace vantrel::launch {

namespace fs = std::filesystem;

using cli::exitTrouble;
using cli::Printable;
using cli::VantrelOptions;

namespace {

constexpr const char* rendererName = "vantrel-render";
constexpr const char* queueAskerName = "vantrel-queue";

// The renderer of a run to a NAME.pdf or NAME.png: every job of the run,
// one stream, as the printer would print them; never over a file that
// appeared meanwhile, and no file for a run ended before its first label.
std::vector<std::string> RendererWords(const VantrelOptions& options,
                                       const fs::path& renderer) {
  std::vector<std::string> words = {renderer.string(), "--all-jobs",
                                    "--no-clobber", "--if-printed"};
  for (std::string& word : cli::SheetArguments(options.sheet)) {
    words.push_back(std::move(word));
  }
  words.insert(words.end(), {"-o", options.printer.string(), "-"});
  return words;
}

// PNG images are one a page: NAME.png, NAME-2.png, ...
bool FilePerPage(const fs::path& printer) {
  const outputs::Format* format = outputs::FileFormatFor(printer);
  return format != nullptr && format->filePerPage;
}

// A host folder mapped as a drive of its own, for a picture set named by
// its host path.
struct HostFolderDrive {
  char letter = '\0';
  fs::path folder;
};

// The host folder of each drive letter.
std::map<char, fs::path> DriveFolders(const VantrelOptions& options,
                                      const Installation& installation,
                                      const HostFolderDrive& extra) {
  std::error_code error;
  std::map<char, fs::path> folders = {
      {'A', cli::SamplePictures(installation.self, installation.pictures)},
      {'C', fs::current_path(error)}};
  for (const auto& [letter, directory] : options.drives) {
    folders[letter] = directory;
  }
  if (extra.letter != '\0') folders[extra.letter] = extra.folder;
  return folders;
}

void MapDrives(const VantrelOptions& options, const Installation& installation,
               Disk& disk, const HostFolderDrive& extra = {}) {
  for (const auto& [letter, folder] :
       DriveFolders(options, installation, extra)) {
    disk.MapDrive(letter, std::make_unique<HostDrive>(folder));
  }
  disk.SetDefaultDrive('C');
}

// Why the printer may not be written: it is a file the run reads (the
// settings, or one of inputs), under its own name or another. Appended
// to, that file would be spoilt, and a list or a set read again.
std::string PrinterIsAnInput(const VantrelOptions& options,
                             std::vector<NamedFile> inputs) {
  if (!options.printerCommand.empty()) return {};
  if (!options.settingsFile.empty()) {
    inputs.emplace_back("the settings file", options.settingsFile);
  }
  return SameFileProblem({{"the printer file", options.printer}}, inputs);
}

// The files a mailing reads: its list and its picture set's two files.
std::vector<NamedFile> MailingInputs(const MailingOptions& mailing,
                                     const std::map<char, fs::path>& folders,
                                     Disk& disk) {
  std::vector<NamedFile> inputs;
  if (mailing.addressFile == "-") {
    inputs.emplace_back("the address list", "/dev/stdin", "on standard input");
  } else {
    inputs.emplace_back("the address list", mailing.addressFile);
  }
  PrintJob job;
  if (!ParsePictureSet(mailing.pictureSet, job).empty()) return inputs;
  const auto folder = folders.find(AsciiUpper(job.drive[0]));
  if (folder == folders.end()) return inputs;
  const std::vector<HostPath> files = PictureSetFiles(disk, job);
  for (size_t i = 0; i < files.size(); ++i) {
    fs::path path = folder->second;
    for (const std::string& name : files[i]) path /= name;
    inputs.emplace_back(i == 0 ? "the picture file" : "the companion file",
                        path);
  }
  return inputs;
}

// The first drive letter that nothing else stands for.
char FreeDriveLetter(const VantrelOptions& options) {
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (!options.drives.contains(letter)) return letter;
  }
  return '\0';
}

// Each line on its own, so that a name from the command line or the list
// cannot act on the terminal.
void WritePrintable(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::cerr << Printable(text.substr(start, end - start)) << "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// A name for the file a stopped rendered run goes on into, beside the
// one it made: NAME-from-N.pdf for labels N on, a letter after it while
// that is taken (never a digit: NAME-2.png is a page of NAME.png).
std::string ResumedOutputName(const fs::path& made, const std::string& labels) {
  std::string stem = made.stem().string();
  // A run that went on once already is not named after both.
  if (const size_t from = stem.rfind("-from-"); from != std::string::npos) {
    stem.erase(from);
  }
  const size_t end = labels.find_first_not_of("0123456789");
  const std::string first = labels.substr(0, end);
  const std::string extension = made.extension().string();
  std::string name;
  for (char letter = 'a' - 1; letter <= 'z'; ++letter) {
    const std::string mark =
        letter < 'a' ? std::string() : "-" + std::string(1, letter);
    name = (made.parent_path() / (stem + "-from-" + first + mark + extension))
               .string();
    if (FilesInTheWay(name, FilePerPage(made)).empty()) break;
  }
  return name;
}

int RunAddressList(const VantrelOptions& options,
                   const Installation& installation, const fs::path& renderer,
                   std::unique_ptr<RendererChild> started) {
  const cli::AddressListOptions& list = options.addresses;
  MailingOptions mailing;
  mailing.addressFile = list.file;
  mailing.pictureSet = list.pictureSet;
  mailing.startPicture = list.startPicture;
  mailing.samePicture = list.samePicture;
  mailing.from = list.from;
  mailing.labels = list.labels;
  mailing.copies = list.copies;
  mailing.rules.lineTemplates = list.lineTemplates;
  mailing.code = list.code;
  mailing.rules.separator = list.separator;
  mailing.rules.plainLetters = list.plainLetters;
  mailing.rules.shorten = list.shorten;
  mailing.rules.lineWidth = static_cast<size_t>(list.lineWidth);
  mailing.pitch = list.pitch;
  HostFolderDrive setFolder;
  if (IsHostPath(list.pictureSet)) {
    const fs::path given(list.pictureSet);
    setFolder.letter = FreeDriveLetter(options);
    if (setFolder.letter == '\0') {
      std::cerr << "vantrel: every drive letter is mapped; name the picture "
                   "set on one of them\n";
      return cli::exitUsage;
    }
    std::error_code error;
    setFolder.folder = fs::absolute(given.parent_path(), error);
    mailing.hostFolder = given.parent_path().string() + "/";
    mailing.pictureSet =
        std::string(1, setFolder.letter) + ":" + given.filename().string();
  }
  mailing.check = list.check;
  mailing.quiet = list.quiet;
  mailing.printerTimeoutMs = options.printerTimeoutMs;

  Disk disk;
  MapDrives(options, installation, disk, setFolder);
  if (const std::string problem = PrinterIsAnInput(
          options,
          MailingInputs(mailing, DriveFolders(options, installation, setFolder),
                        disk));
      !problem.empty()) {
    std::cerr << "vantrel: " << Printable(problem) << "\n";
    return cli::exitUsage;
  }
  // Taken once the list has been read: a list that is still being typed
  // or a pipe that stalls must not outlast Ctrl-C.
  HostSignals signals(HostSignals::Taking::Later);
  const std::unique_ptr<PrinterPort> printer =
      MakeRunPrinter(options, renderer, &signals, std::move(started));
  std::ostringstream err;
  MailingPlace place{disk, *printer, std::cin, std::cout, err, STDERR_FILENO,
                     {},   {},       {},       {},        {}};
  place.beforeSending = [&signals] { signals.Take(); };
  place.waits.check = [&signals] { signals.Check(); };
  place.waits.pause = [&signals](int ms) { signals.Pause(ms); };
  place.waits.nowMs = NowMs;
  place.printerPending = [&printer] { return printer->PendingBytes(); };
  place.printerMayStillPrint = [&printer] { return printer->MayStillPrint(); };
  place.resumeCommand = [&list, &options](const std::string& option,
                                          const std::string& value,
                                          bool newOutput) {
    std::vector<std::string> words = list.resumeWords;
    std::vector<std::string> added = {option, value};
    if (newOutput) {
      const std::string name = ResumedOutputName(options.printer, value);
      if (list.resumePrinterAt >= words.size()) {
        added.insert(added.begin(), {"--printer", name});
      } else if (std::string& word = words[list.resumePrinterAt];
                 list.resumePrinterJoined) {
        word = word.substr(0, word.find('=') + 1) + name;
      } else {
        word = name;
      }
    }
    const auto at = words.begin() + static_cast<std::ptrdiff_t>(list.resumeAt);
    words.insert(at, added.begin(), added.end());
    return ShellCommandLine(words);
  };
  // Where each option came from, when the settings file gave any.
  if (list.check && std::any_of(options.sources.begin(), options.sources.end(),
                                [](const cli::OptionSource& source) {
                                  return !source.origin.file.empty();
                                })) {
    for (const cli::OptionSource& source : options.sources) {
      std::cerr << "vantrel: " << Printable(cli::SourceText(source)) << "\n";
    }
  }
  const int exitCode = RunMailing(mailing, place);
  signals.PutBack();
  std::cout.flush();
  WritePrintable(err.str());
  return exitCode;
}

int RunFullScreen(const VantrelOptions& options,
                  const Installation& installation, const fs::path& renderer,
                  std::unique_ptr<RendererChild> started) {
  HostSignals signals;
  HostTerminal terminal(signals);
  terminal.SpellPlainLetters(options.plainLetters);
  const std::unique_ptr<PrinterPort> printer =
      MakeRunPrinter(options, renderer, &signals, std::move(started));
  Disk disk;
  MapDrives(options, installation, disk);
  Machine machine(terminal, *printer, disk);

  int exitCode = RunProgram(machine);
  terminal.Restore();
  signals.PutBack();
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out. A run whose printer output was not completed is no success.
  printer->CloseWithin(exitCode >= 128 ? 1000 : 0);
  if (exitCode == 0 && !printer->Completed()) exitCode = exitTrouble;
  if (const std::string report = printer->Report(); !report.empty()) {
    std::cerr << Printable(report) << "\n";
  }
  return exitCode;
}

// Why the sheet could not be checked, when the renderer did not say.
void NotChecked(const VantrelOptions& options, const std::string& why) {
  std::cerr << "vantrel: the sheet " << Printable(options.sheet.name)
            << " could not be checked: " << why << "\n";
}

// A print command's renderer runs once the run has been spooled, so one
// of its own settles the product first: --check-sheet reads no input.
// Its messages go to our standard error as it says them. 0 when the
// product takes the labels; else the exit status of the run.
int CheckSheet(const VantrelOptions& options, const fs::path& renderer) {
  std::vector<std::string> words = {renderer.string(), "--check-sheet"};
  for (std::string& word : cli::SheetArguments(options.sheet)) {
    words.push_back(std::move(word));
  }
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ChildSetup setup;
  setup.words = std::move(words);
  setup.inFd = nullFd;
  setup.logFd = STDERR_FILENO;
  ChildProcess checker;
  const int error = nullFd < 0 ? errno : checker.Start(setup);
  if (nullFd >= 0) close(nullFd);
  if (error == 0) {
    checker.Wait(nullptr);
    // 2: the renderer has said why the product is refused.
    if (checker.EndedWell()) return 0;
    if (checker.ExitedWith(cli::exitUsage)) return cli::exitUsage;
  }
  NotChecked(options,
             error != 0
                 ? Printable(renderer.string()) +
                       " could not be started: " + std::strerror(error)
                 : std::string(rendererName) + " " + checker.HowItEnded());
  return exitTrouble;
}

// The run's renderer, started before the first label: it settles the
// product, so that the template database is read once and in its process,
// never in ours, and says READY before it reads a byte; the run then goes
// to it. A refusal is told in its own words, as it said them. 0 with the
// renderer in started; else the exit status of the run (the renderer
// stopped).
int StartSheetRenderer(const VantrelOptions& options, const fs::path& renderer,
                       std::unique_ptr<RendererChild>& started) {
  auto child = std::make_unique<RendererChild>();
  RendererAnswer answer = RendererAnswer::Ended;
  try {
    // Taken before it starts, so that none is missed: they end the wait,
    // and the renderer with it (its own session keeps our terminal's
    // Ctrl-C from it).
    HostSignals signals;
    if (const int error =
            StartRenderer(RendererWords(options, renderer), true, *child)) {
      NotChecked(options, Printable(renderer.string()) +
                              " could not be started: " + std::strerror(error));
      return exitTrouble;
    }
    answer = AwaitReady(*child, options.printerTimeoutMs, &signals);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  if (answer == RendererAnswer::Ready) {
    started = std::move(child);
    return 0;
  }
  if (answer == RendererAnswer::TimedOut) {
    NotChecked(options, std::string(rendererName) + " did not answer within " +
                            std::to_string(options.printerTimeoutMs) + " ms");
    return exitTrouble;
  }
  if (!child->process.ExitedWith(cli::exitUsage)) {
    NotChecked(options,
               std::string(rendererName) + " " + child->process.HowItEnded());
    return exitTrouble;
  }
  // Its reasons, as its standard error gave them; the warnings that a
  // rendering would add are not the refusal's.
  constexpr size_t messageBytes = 4000;
  const ChildReport report = ReadChildReport(child->reportFd, messageBytes);
  std::string said;
  for (const ReportLine& note : report.notes) {
    if (note.Get("severity") != "error") continue;
    const std::string about = note.Get("about").value_or("");
    said += std::string(rendererName) + ": " + about +
            (about.empty() ? "" : ": ") + note.Get("text").value_or("") + "\n";
  }
  if (said.empty()) said = ReadChildLog(child->logFd, messageBytes, "\n");
  WritePrintable(said);
  return cli::exitUsage;
}

int Run(const VantrelOptions& options, const Installation& installation) {
  fs::path renderer;
  std::unique_ptr<RendererChild> started;
  if (PrintsToRenderedFile(options) || !options.sheet.name.empty()) {
    // Earlier output is never lost: a rendered run never takes the name of
    // a file that is there, its first page's or any later page's.
    const std::vector<fs::path> inTheWay =
        PrintsToRenderedFile(options)
            ? FilesInTheWay(options.printer, FilePerPage(options.printer))
            : std::vector<fs::path>{};
    if (!inTheWay.empty()) {
      std::cerr << "vantrel: " << Printable(inTheWay.front().string())
                << " already exists; the run is never rendered over it: "
                   "name a new file or move that one away\n";
      return cli::exitUsage;
    }
    renderer = FindRenderer(installation);
    if (renderer.empty()) {
      std::cerr << "vantrel: cannot render "
                << (PrintsToRenderedFile(options)
                        ? "to " + Printable(options.printer.string())
                        : std::string("the sheets"))
                << ": " << rendererName << " is neither beside "
                << Printable(installation.self.parent_path().string())
                << " nor in " << Printable(installation.programs.string())
                << "\n";
      return exitTrouble;
    }
    // A product that cannot take the labels is refused before the run,
    // not when its last label has been sent.
    if (!options.sheet.name.empty()) {
      if (const int status =
              PrintsToRenderedFile(options)
                  ? StartSheetRenderer(options, renderer, started)
                  : CheckSheet(options, renderer)) {
        return status;
      }
    }
  }
  // A print queue that cannot print the bytes is found before the first
  // label; a sheet is the PDF any queue takes, and --check sends nothing.
  const bool asksQueue = !options.printerCommand.empty() &&
                         options.sheet.name.empty() && !options.addresses.check;
  const auto withQueue = [&](const auto& run) {
    if (!asksQueue) return run(options);
    const QueueChoice choice = ChooseQueueCommand(
        options, FindProgram(installation, queueAskerName), std::cerr);
    if (choice.status != 0) return choice.status;
    VantrelOptions chosen = options;
    chosen.printerCommand = choice.command;
    return run(chosen);
  };
  if (!options.addresses.file.empty()) {
    return withQueue([&](const VantrelOptions& chosen) {
      return RunAddressList(chosen, installation, renderer, std::move(started));
    });
  }
  if (const std::string problem = PrinterIsAnInput(options, {});
      !problem.empty()) {
    std::cerr << "vantrel: " << Printable(problem) << "\n";
    return cli::exitUsage;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "vantrel: needs a terminal: standard input and output must "
                 "be a terminal\n";
    return exitTrouble;
  }
  return withQueue([&](const VantrelOptions& chosen) {
    // The locale's own character set; the terminal copes with any.
    std::setlocale(LC_ALL, "");
    return RunFullScreen(chosen, installation, renderer, std::move(started));
  });
}

}  // namespace

Installation ThisInstallation() {
  std::error_code error;
  return {fs::read_symlink("/proc/self/exe", error),
          {VANTREL_BUILD_PICTURES, VANTREL_INSTALLED_PICTURES},
          VANTREL_INSTALLED_PROGRAMS};
}

fs::path FindProgram(const Installation& installation,
                     const std::string& name) {
  for (const fs::path& folder :
       {installation.self.parent_path(), installation.programs}) {
    if (folder.empty()) continue;
    const fs::path program = folder / name;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

fs::path FindRenderer(const Installation& installation) {
  return FindProgram(installation, rendererName);
}

bool PrintsToRenderedFile(const VantrelOptions& options) {
  return options.printerCommand.empty() &&
         outputs::FileFormatFor(options.printer) != nullptr;
}

std::unique_ptr<PrinterPort> MakeRunPrinter(
    const VantrelOptions& options, const fs::path& renderer,
    HostSignals* signals, std::unique_ptr<RendererChild> started) {
  PrinterTarget target;
  target.path = options.printer;
  target.command = options.printerCommand;
  target.timeoutMs = options.printerTimeoutMs;
  target.signals = signals;
  if (PrintsToRenderedFile(options)) {
    target.renderer = RendererWords(options, renderer);
    target.startedRenderer = std::move(started);
    target.renderedFile = options.printer;
    target.renderedFilePerPage = FilePerPage(options.printer);
  } else if (!options.sheet.name.empty()) {
    // The spooler is given the PDF of the sheets.
    target.commandRenderer = {renderer.string(), "--all-jobs"};
    for (std::string& word : cli::SheetArguments(options.sheet)) {
      target.commandRenderer.push_back(std::move(word));
    }
  }
  return MakeHostPrinter(std::move(target));
}

int RunVantrel(const VantrelOptions& options,
               const Installation& installation) {
  try {
    return Run(options, installation);
  } catch (const std::exception& e) {
    std::cerr << "vantrel: " << Printable(e.what()) << "\n";
  } catch (...) {
    std::cerr << "vantrel: stopped by an unexpected failure\n";
  }
  return exitTrouble;
}

}  // namespace vantrel::launch
