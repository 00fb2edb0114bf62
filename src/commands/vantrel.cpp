// The program's entry on a Unix terminal: options, the host machine, one
// run, and the terminal given back whatever way the run ends.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/mailing.h"
#include "addresses/picture_set.h"
#include "cli/command_line.h"
#include "cli/vantrel_options.h"
#include "job/program.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/host/printer_ports.h"
#include "platform/host/signals.h"
#include "platform/machine.h"
#include "render/render_port.h"

namespace {

namespace fs = std::filesystem;

using vantrel::cli::exitTrouble;
using vantrel::cli::Printable;
using vantrel::cli::VantrelOptions;

constexpr std::string_view program = "vantrel";

[[noreturn]] void OnTerminate() {
  vantrel::RestoreTerminalAfterCrash();
  std::abort();
}

// The file format when the printer is a file NAME.pdf or NAME.png, which
// gets the run rendered instead of its bytes.
const vantrel::render::OutputFormat* RenderedFormat(
    const VantrelOptions& options) {
  if (!options.printerCommand.empty()) return nullptr;
  return vantrel::render::FileFormatFor(options.printer);
}

// The run's printer: the host's, or one that renders the run into a file.
class RunPrinter {
 public:
  RunPrinter(const VantrelOptions& options, vantrel::HostSignals& signals) {
    if (const auto* format = RenderedFormat(options)) {
      rendered_ = std::make_unique<vantrel::render::RenderPort>(options.printer,
                                                                *format);
      return;
    }
    vantrel::PrinterTarget target;
    target.path = options.printer;
    target.command = options.printerCommand;
    target.timeoutMs = options.printerTimeoutMs;
    target.signals = &signals;
    host_ = vantrel::MakeHostPrinter(target);
  }
  vantrel::PrinterPort& port() {
    return host_ ? static_cast<vantrel::PrinterPort&>(*host_) : *rendered_;
  }
  void CloseWithin(int waitMs) {
    if (host_) host_->CloseWithin(waitMs);
  }
  bool Completed() const {
    return host_ ? host_->Completed() : rendered_->Completed();
  }
  std::string Report() const {
    return host_ ? host_->Report() : rendered_->Report();
  }
  bool MayStillPrint() const { return host_ && host_->MayStillPrint(); }
  unsigned long long PendingBytes() const {
    return host_ ? host_->PendingBytes() : 0;
  }

 private:
  std::unique_ptr<vantrel::HostPrinter> host_;
  std::unique_ptr<vantrel::render::RenderPort> rendered_;
};

// A host folder mapped as a drive of its own, for a picture set named by
// its host path.
struct HostFolderDrive {
  char letter = '\0';
  fs::path folder;
};

void MapDrives(const VantrelOptions& options, vantrel::Disk& disk,
               const HostFolderDrive& extra = {}) {
  std::error_code error;
  const auto hostDrive = [](const fs::path& directory) {
    return std::make_unique<vantrel::HostDrive>(directory);
  };
  disk.MapDrive('A',
                hostDrive(vantrel::cli::SamplePictures(
                    fs::read_symlink("/proc/self/exe", error),
                    {VANTREL_BUILD_PICTURES, VANTREL_INSTALLED_PICTURES})));
  disk.MapDrive('C', hostDrive(fs::current_path(error)));
  for (const auto& [letter, directory] : options.drives) {
    disk.MapDrive(letter, hostDrive(directory));
  }
  if (extra.letter != '\0')
    disk.MapDrive(extra.letter, hostDrive(extra.folder));
  disk.SetDefaultDrive('C');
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

int RunAddressList(const VantrelOptions& options) {
  const vantrel::cli::AddressListOptions& list = options.addresses;
  vantrel::MailingOptions mailing;
  mailing.addressFile = list.file;
  mailing.pictureSet = list.pictureSet;
  mailing.startPicture = list.startPicture;
  mailing.samePicture = list.samePicture;
  mailing.from = list.from;
  mailing.labels = list.labels;
  mailing.copies = list.copies;
  mailing.rules.lineTemplates = list.lineTemplates;
  mailing.rules.plainLetters = list.plainLetters;
  mailing.rules.shorten = list.shorten;
  HostFolderDrive setFolder;
  if (vantrel::IsHostPath(list.pictureSet)) {
    const fs::path given(list.pictureSet);
    setFolder.letter = FreeDriveLetter(options);
    if (setFolder.letter == '\0') {
      std::cerr << "vantrel: every drive letter is mapped; name the picture "
                   "set on one of them\n";
      return vantrel::cli::exitUsage;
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

  // Taken once the list has been read: a list that is still being typed
  // or a pipe that stalls must not outlast Ctrl-C.
  vantrel::HostSignals signals(vantrel::HostSignals::Taking::Later);
  RunPrinter printer(options, signals);
  vantrel::Disk disk;
  MapDrives(options, disk, setFolder);
  std::ostringstream err;
  vantrel::MailingPlace place{disk,     printer.port(),
                              std::cin, std::cout,
                              err,      STDERR_FILENO,
                              {},       {},
                              {},       {},
                              {},       {},
                              {}};
  place.beforeSending = [&signals] { signals.Take(); };
  place.waits.check = [&signals] { signals.Check(); };
  place.waits.pause = [&signals](int ms) { signals.Pause(ms); };
  place.waits.nowMs = vantrel::NowMs;
  place.printerReport = [&printer] { return printer.Report(); };
  place.printerMayStillPrint = [&printer] { return printer.MayStillPrint(); };
  place.printerPending = [&printer] { return printer.PendingBytes(); };
  place.resumeCommand = [&list](const std::string& option,
                                const std::string& value) {
    std::vector<std::string> words = list.resumeWords;
    const auto at = words.begin() + static_cast<std::ptrdiff_t>(list.resumeAt);
    words.insert(at, {option, value});
    return vantrel::CommandText(words);
  };
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out.
  place.closePrinter = [&printer](bool interrupted) {
    printer.CloseWithin(interrupted ? 1000 : 0);
  };
  const int exitCode = vantrel::RunMailing(mailing, place);
  signals.PutBack();
  std::cout.flush();
  WritePrintable(err.str());
  return exitCode;
}

int Run(const VantrelOptions& options) {
  vantrel::HostSignals signals;
  vantrel::HostTerminal terminal(signals);
  terminal.SpellPlainLetters(options.plainLetters);
  RunPrinter printer(options, signals);
  vantrel::Disk disk;
  MapDrives(options, disk);
  vantrel::Machine machine(terminal, printer.port(), disk);

  int exitCode = vantrel::RunProgram(machine);
  terminal.Restore();
  signals.PutBack();
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out. A run whose printer output was not completed is no success.
  printer.CloseWithin(exitCode >= 128 ? 1000 : 0);
  if (exitCode == 0 && !printer.Completed()) exitCode = exitTrouble;
  if (const std::string report = printer.Report(); !report.empty()) {
    std::cerr << Printable(report) << "\n";
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  VantrelOptions settings;
  const std::string settingsProblem = vantrel::cli::ReadSettings(
      vantrel::cli::SettingsPath(std::getenv("XDG_CONFIG_HOME"), home), home,
      settings);
  const vantrel::cli::ParsedOptions parsed =
      vantrel::cli::ParseVantrelOptions(argc, argv, settings);
  if (!parsed.usageError.empty()) {
    vantrel::cli::UsageError(program, parsed.usageError);
  }
  const VantrelOptions& options = parsed.request;
  if (parsed.action == vantrel::cli::Action::Help) {
    vantrel::cli::PrintVantrelHelp(std::cout);
    return vantrel::cli::exitOk;
  }
  if (parsed.action == vantrel::cli::Action::Version) {
    vantrel::cli::PrintVersion(program);
    return vantrel::cli::exitOk;
  }
  // A settings file that says something wrong would run the wrong way.
  if (!settingsProblem.empty()) {
    std::cerr << "vantrel: " << Printable(settingsProblem) << "\n";
    return vantrel::cli::exitUsage;
  }
  if (vantrel::cli::NamesThisTerminal(options.printer, STDOUT_FILENO)) {
    vantrel::cli::UsageError(
        program, "--printer names this terminal: " + options.printer.string());
  }
  // Earlier output is never lost: a rendered run never takes the name of
  // a file that is there, its first page's or any later page's.
  if (const auto* format = RenderedFormat(options)) {
    const std::vector<fs::path> inTheWay =
        vantrel::render::FilesInTheWay(*format, options.printer);
    if (!inTheWay.empty()) {
      std::cerr << "vantrel: " << Printable(inTheWay.front().string())
                << " already exists; the run is never rendered over it: name "
                   "a new file or move that one away\n";
      return vantrel::cli::exitUsage;
    }
  }
  if (!options.addresses.file.empty()) {
    std::set_terminate(OnTerminate);
    try {
      return RunAddressList(options);
    } catch (const std::exception& e) {
      std::cerr << "vantrel: " << Printable(e.what()) << "\n";
    }
    return exitTrouble;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "vantrel: needs a terminal: standard input and output must "
                 "be a terminal\n";
    return exitTrouble;
  }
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
