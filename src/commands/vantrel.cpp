// The program's entry on a Unix terminal: options, the host machine, one
// run, and the terminal given back whatever way the run ends.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/vantrel_options.h"
#include "job/program.h"
#include "platform/disk.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/host/signals.h"
#include "platform/machine.h"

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

int Run(const VantrelOptions& options) {
  vantrel::HostSignals signals;
  vantrel::HostTerminal terminal(signals);
  vantrel::PrinterTarget target;
  target.path = options.printer;
  target.command = options.printerCommand;
  target.timeoutMs = options.printerTimeoutMs;
  target.signals = &signals;
  vantrel::HostPrinter printer(target);
  vantrel::Disk disk;
  std::error_code error;
  disk.MapDrive('A', vantrel::cli::SamplePictures(
                         fs::read_symlink("/proc/self/exe", error),
                         {VANTREL_BUILD_PICTURES, VANTREL_INSTALLED_PICTURES}));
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
  signals.PutBack();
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
  const vantrel::cli::ParsedOptions parsed =
      vantrel::cli::ParseVantrelOptions(argc, argv);
  if (!parsed.usageError.empty()) {
    vantrel::cli::UsageError(program, parsed.usageError);
  }
  const VantrelOptions& options = parsed.options;
  if (options.request == vantrel::cli::Request::Help) {
    vantrel::cli::PrintVantrelHelp(std::cout);
    return vantrel::cli::exitOk;
  }
  if (options.request == vantrel::cli::Request::Version) {
    vantrel::cli::PrintVersion(program);
    return vantrel::cli::exitOk;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "vantrel: needs a terminal: standard input and output must "
                 "be a terminal\n";
    return exitTrouble;
  }
  if (vantrel::cli::NamesThisTerminal(options.printer, STDOUT_FILENO)) {
    vantrel::cli::UsageError(
        program, "--printer names this terminal: " + options.printer.string());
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
