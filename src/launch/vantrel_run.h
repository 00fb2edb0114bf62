// What the vantrel command sets up before it runs: the printer of the run
// (the host's, or our renderer for a NAME.pdf or NAME.png), the drives, and
// the full-screen program or the mailing on them, with the terminal and the
// signals given back however the run ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/vantrel_options.h"
#include "platform/host/renderer_child.h"
#include "platform/host/signals.h"
#include "platform/printer.h"

namespace vantrel::launch {

// Where this build's other programs and pictures are.
struct Installation {
  std::filesystem::path self;  // the running binary
  std::vector<std::filesystem::path> pictures;
  std::filesystem::path programs;  // the installed binaries
};

// This build's, from where it was built and is installed.
Installation ThisInstallation();

// This build's program name: beside the running binary first, then the
// installed one; empty when there is none.
std::filesystem::path FindProgram(const Installation& installation,
                                  const std::string& name);

// The renderer that makes a printer file NAME.pdf or NAME.png: beside the
// running binary first, then the installed one; empty when there is none.
std::filesystem::path FindRenderer(const Installation& installation);

// The run's printer: the host's, or the renderer when printer names a PDF
// or PNG file. renderer is FindRenderer's answer; signals as for
// PrinterTarget; started, a renderer started for it before the run.
std::unique_ptr<PrinterPort> MakeRunPrinter(
    const cli::VantrelOptions& options, const std::filesystem::path& renderer,
    HostSignals* signals, std::unique_ptr<RendererChild> started = nullptr);

// True when the run's printer is a file the renderer makes.
bool PrintsToRenderedFile(const cli::VantrelOptions& options);

// The whole command once its options are parsed (neither help nor
// version): its exit status, the messages on standard error.
int RunVantrel(const cli::VantrelOptions& options,
               const Installation& installation);

}  // namespace vantrel::launch
