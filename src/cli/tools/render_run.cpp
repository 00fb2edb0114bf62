#include "cli/tools/render_run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/host/files.h"
#include "platform/host/same_file.h"
#include "platform/host/signals.h"
#include "platform/machine.h"
#include "platform/plural.h"
#include "platform/printable.h"
#include "platform/report_line.h"
#include "render/pager.h"
#include "render/writers.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view programLead = "vantrel-render: ";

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

// Writes report lines whole. A program that asked for them and went away
// takes none: a failed write is let be, as the rendering is not its.
void Report(int fd, const ReportLine& line) {
  if (fd >= 0) WriteAll(fd, line.Text());
}

std::string_view SeverityWord(render::Severity severity) {
  switch (severity) {
    case render::Severity::Error:
      return "error";
    case render::Severity::Warning:
      return "warning";
    case render::Severity::Info:
      break;
  }
  return "info";
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

ProgramMessages::ProgramMessages(std::ostream& err, int reportFd)
    : err_(err), reportFd_(reportFd) {}

void ProgramMessages::Say(render::Severity severity, const std::string& about,
                          const std::string& text) {
  err_ << programLead << about << (about.empty() ? "" : ": ") << text << "\n";
  ReportLine note{"NOTE", {{"severity", std::string(SeverityWord(severity))}}};
  if (!about.empty()) note.values.emplace_back("about", about);
  note.values.emplace_back("text", text);
  err_.flush();
  Report(reportFd_, note);
}

int RenderAsProgram(const render::RenderRequest& request, std::ostream& out,
                    std::ostream& err, const ProgramRun& run) {
  ProgramMessages messages(err, run.reportFd);
  render::RenderPlace place{messages, out, nullptr, run.host};
  // A program that started us may wait for this before it sends a byte.
  place.ready = [&run](const std::string& sheet) {
    Report(run.reportFd, {"READY", {{"sheet", sheet}}});
  };
  std::optional<render::Pager> pager;
  if (run.paged && request.output.empty() && !request.listJobs) {
    std::cout.flush();
    place.pager = &pager.emplace();
  }
  const render::RenderResult result = render::RenderPrinterFile(request, place);
  const std::string name = render::InputName(request);
  const std::string output = Printable(request.output.string());
  if (result.rendered && result.made) {
    err << programLead << output << ": " << Plural(result.pages, "page") << ", "
        << Plural(result.pictures, result.labels ? "label" : "picture")
        << ", from " << result.which << " in " << name << "\n";
  } else if (result.rendered && result.exitCode == 0) {
    err << programLead << name << ": nothing was printed; " << output
        << " was not made\n";
  }
  ReportLine done{"DONE",
                  {{"status", std::to_string(result.exitCode)},
                   {"made", YesNo(result.made)}}};
  if (!request.output.empty()) {
    done.values.emplace_back("output", request.output.string());
  }
  if (result.rendered) {
    done.values.insert(done.values.end(),
                       {{"pages", std::to_string(result.pages)},
                        {"pictures", std::to_string(result.pictures)},
                        {"labels", YesNo(result.labels)},
                        {"printed", YesNo(result.printed)},
                        {"bytes", std::to_string(result.bytes)}});
  }
  err.flush();
  Report(run.reportFd, done);
  return result.exitCode;
}

int RenderStoppably(const RenderCommand& command, std::ostream& out,
                    std::ostream& err) {
  if (command.listSheets) {
    ProgramMessages messages(err, command.reportFd);
    return render::ListSheets(command.sheetWords, out, messages) ? exitOk
                                                                 : exitTrouble;
  }
  const auto stopped = [&](int status, const std::string& why) {
    ReportLine done{"DONE",
                    {{"status", std::to_string(status)}, {"made", "no"}}};
    if (!command.output.empty()) {
      done.values.emplace_back("output", command.output.string());
    }
    if (status >= 128) {
      done.values.emplace_back("stopped", std::to_string(status - 128));
    } else {
      Report(command.reportFd,
             {"NOTE", {{"severity", "error"}, {"text", why}}});
    }
    Report(command.reportFd, done);
    return status;
  };
  if (const std::string problem = OutputIsTheInput(command); !problem.empty()) {
    err << programLead << Printable(problem) << "\n";
    return stopped(exitTrouble, Printable(problem));
  }
  HostSignals signals;
  SignalHost host(signals);
  try {
    return RenderAsProgram(command, out, err, {command.reportFd, &host, true});
  } catch (const ProgramEnd& end) {
    out.flush();
    err << programLead << "stopped by signal " << end.exitCode - 128;
    if (!command.output.empty()) {
      err << "; " << Printable(command.output.string()) << " was not made";
    }
    err << "\n";
    return stopped(end.exitCode, {});
  } catch (const std::exception& e) {
    const std::string why = Printable(e.what());
    err << programLead << why << "\n";
    return stopped(exitTrouble, why);
  }
}

}  // namespace vantrel::cli
