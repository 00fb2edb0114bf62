#include "cli/tools/render_run.h"

#include <poll.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/host/files.h"
#include "platform/host/same_file.h"
#include "platform/host/signals.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "render/writers.h"

namespace vantrel::cli {

namespace {

class SignalHost : public render::RenderHost {
 public:
  explicit SignalHost(HostSignals& signals) : signals_(signals) {}
  // The signals are let in only while waiting, so none is missed.
  void WaitToRead(int fd) override {
    pollfd wanted{fd, POLLIN, 0};
    while (signals_.Poll(&wanted, 1, -1) < 0) {
      if (errno != EINTR) return;  // the read that follows says why
      signals_.Handle();
    }
  }
  void Check() override { signals_.Check(); }

 private:
  HostSignals& signals_;
};

// Why the output may not be written: it, or a later page of its name
// (which a rendering of fewer pages removes), is the printer file read.
std::string OutputIsTheInput(const render::RenderRequest& request) {
  if (request.output.empty()) return {};
  std::vector<NamedFile> outputs = {{"the output", request.output}};
  const render::OutputFormat* format = render::FileFormatFor(request.output);
  if (format != nullptr && format->filePerPage) {
    for (const std::filesystem::path& page : LaterPageFiles(request.output)) {
      outputs.emplace_back("the output's later page", page);
    }
  }
  const NamedFile input =
      request.input == "-"
          ? NamedFile("the printer file", "/dev/stdin", "on standard input")
          : NamedFile("the printer file", request.input);
  return SameFileProblem(outputs, {input});
}

}  // namespace

int RenderStoppably(const render::RenderRequest& request, std::ostream& out,
                    std::ostream& err) {
  if (const std::string problem = OutputIsTheInput(request); !problem.empty()) {
    err << "vantrel-render: " << Printable(problem) << "\n";
    return exitTrouble;
  }
  HostSignals signals;
  SignalHost host(signals);
  try {
    return render::RenderPrinterFile(request, out, err, &host);
  } catch (const ProgramEnd& end) {
    out.flush();
    err << "vantrel-render: stopped by signal " << end.exitCode - 128;
    if (!request.output.empty()) {
      err << "; " << Printable(request.output.string()) << " was not made";
    }
    err << "\n";
    return end.exitCode;
  }
}

}  // namespace vantrel::cli
