// The program's entry on a Unix terminal: options, then the run, with the
// terminal given back whatever way it ends.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/vantrel_options.h"
#include "launch/vantrel_run.h"
#include "platform/host/signals.h"

namespace {

constexpr std::string_view program = "vantrel";

[[noreturn]] void OnTerminate() {
  vantrel::RestoreTerminalAfterCrash();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  vantrel::cli::SettingsFile settings;
  const std::string settingsProblem = vantrel::cli::ReadSettings(
      vantrel::cli::SettingsPath(std::getenv("XDG_CONFIG_HOME"), home), home,
      settings);
  const vantrel::cli::ParsedOptions parsed =
      vantrel::cli::ParseVantrelOptions(argc, argv, settings);
  // A settings file that says something wrong would run the wrong way, and
  // explains a --profile that it does not seem to have.
  if (!settingsProblem.empty() && parsed.action == vantrel::cli::Action::Run) {
    std::cerr << "vantrel: " << vantrel::cli::Printable(settingsProblem)
              << "\n";
    return vantrel::cli::exitUsage;
  }
  if (!parsed.usageError.empty()) {
    vantrel::cli::UsageError(program, parsed.usageError);
  }
  const vantrel::cli::VantrelOptions& options = parsed.request;
  if (parsed.action == vantrel::cli::Action::Help) {
    vantrel::cli::PrintVantrelHelp(std::cout);
    return vantrel::cli::exitOk;
  }
  if (parsed.action == vantrel::cli::Action::Version) {
    vantrel::cli::PrintVersion(program);
    return vantrel::cli::exitOk;
  }
  if (vantrel::cli::NamesThisTerminal(options.printer, STDOUT_FILENO)) {
    vantrel::cli::UsageError(
        program, "--printer names this terminal: " + options.printer.string());
  }
  std::set_terminate(OnTerminate);
  return vantrel::launch::RunVantrel(options,
                                     vantrel::launch::ThisInstallation());
}
