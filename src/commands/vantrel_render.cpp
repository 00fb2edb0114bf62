// vantrel-render: a printer file shown as the printer would print it.
#include <exception>
#include <iostream>
#include <string_view>

#include "cli/command_line.h"
#include "cli/tools/render_options.h"
#include "cli/tools/render_run.h"
#include "platform/host/files.h"
#include "render/render_file.h"

namespace {
constexpr std::string_view program = "vantrel-render";
}  // namespace

int main(int argc, char** argv) {
  const vantrel::cli::ParsedRenderOptions parsed =
      vantrel::cli::ParseRenderOptions(argc, argv);
  if (!parsed.usageError.empty()) {
    vantrel::cli::UsageError(program, parsed.usageError);
  }
  if (parsed.action == vantrel::cli::Action::Help) {
    vantrel::cli::PrintRenderHelp(std::cout);
    return vantrel::cli::exitOk;
  }
  if (parsed.action == vantrel::cli::Action::Version) {
    vantrel::cli::PrintVersion(program);
    return vantrel::cli::exitOk;
  }
  // An ending signal or a file-size limit leaves no temporary file.
  vantrel::RemovePendingFilesOnEndSignals();
  try {
    return vantrel::cli::RenderStoppably(parsed.request, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << vantrel::cli::Printable(e.what()) << "\n";
  }
  return vantrel::cli::exitTrouble;
}
