// The program's entry on a Unix terminal: options, the host machine, one
// run, and the terminal given back whatever way the run ends.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/vantrel_options.h"
#include "job/program.h"
#include "platform/disk.h"
#include "platform/host/host_drive.h"
#include "platform/host/host_printer.h"
#include "platform/host/host_terminal.h"
#include "platform/host/signals.h"
#include "platform/machine.h"
#include "render/render_port.h"

namespace {

namespace fs = std::filesystem;

using vantrel::cli::exitTrouble;
using vantrel::cli::Printable;
using vantrel::cli::VantrelOptions;

constexpr std::string_view program = "vantrel";

// The file format when the printer is a file NAME.pdf or NAME.png, which
// gets the run rendered instead of its bytes.
const vantrel::render::OutputFormat* RenderedFormat(
    const VantrelOptions& options) {
  if (!options.printerCommand.empty()) return nullptr;
  return vantrel::render::FileFormatFor(options.printer);
}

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
  std::unique_ptr<vantrel::HostPrinter> printer;
  std::unique_ptr<vantrel::render::RenderPort> rendered;
  if (const auto* format = RenderedFormat(options)) {
    rendered =
        std::make_unique<vantrel::render::RenderPort>(options.printer, *format);
  } else {
    printer = vantrel::MakeHostPrinter(target);
  }
  vantrel::PrinterPort& port =
      rendered ? static_cast<vantrel::PrinterPort&>(*rendered) : *printer;
  vantrel::Disk disk;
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
  disk.SetDefaultDrive('C');
  vantrel::Machine machine(terminal, port, disk);

  int exitCode = vantrel::RunProgram(machine);
  terminal.Restore();
  signals.PutBack();
  // Ended by a signal, the user wants the prompt back, not the printer's
  // time-out. A run whose printer output was not completed is no success.
  if (printer) printer->CloseWithin(exitCode >= 128 ? 1000 : 0);
  const bool completed = printer ? printer->Completed() : rendered->Completed();
  if (exitCode == 0 && !completed) exitCode = exitTrouble;
  if (const std::string report =
          printer ? printer->Report() : rendered->Report();
      !report.empty()) {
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
  // Earlier output is never lost: a rendered run never takes the name of
  // a file that is there.
  std::error_code error;
  const fs::file_type existing =
      fs::symlink_status(options.printer, error).type();
  if (RenderedFormat(options) != nullptr &&
      existing != fs::file_type::not_found && existing != fs::file_type::none) {
    std::cerr << "vantrel: " << Printable(options.printer.string())
              << " already exists; the run is never rendered over it: name "
                 "a new file or move that one away\n";
    return vantrel::cli::exitUsage;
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
