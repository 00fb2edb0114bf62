#include "render/render_file.h"

#include <clocale>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "platform/host/files.h"
#include "platform/plural.h"
#include "render/braille.h"
#include "render/pager.h"
#include "render/writers.h"

namespace vantrel::render {

namespace fs = std::filesystem;

namespace {

// Far more than any run of labels; the bound keeps an endless stream
// (/dev/zero, say) from taking all of the memory.
constexpr uint64_t mostInputBytes = uint64_t{2} << 30;

}  // namespace

FileRead ReadPrinterFile(const fs::path& path, std::string& bytes) {
  return ReadWholeFile(path, mostInputBytes, bytes, ReadSources::Streams);
}

Interpreted InterpretJobs(std::string_view bytes,
                          const std::vector<JobSpan>& jobs, const Paper& paper,
                          const CharacterSet& characters) {
  Interpreted result;
  PrinterSetup setup;
  setup.characters = characters;
  setup.formLength = PrintableHeight(paper);
  // The chosen jobs follow one another as one stream: the paper stays where
  // the last one left it, as on the printer.
  const size_t begin = jobs.empty() ? 0 : jobs.front().begin;
  const size_t end = jobs.empty() ? 0 : jobs.back().end;
  setup.offset = begin;
  const StreamReport report =
      Interpret(bytes.substr(begin, end - begin), setup, result.model);
  result.messages = report.Messages();
  return result;
}

int RenderPrinterFile(const RenderRequest& request, std::ostream& out,
                      std::ostream& err) {
  const std::string name =
      request.input == "-" ? "standard input" : request.input.string();
  std::string bytes;
  const FileRead read = ReadPrinterFile(request.input, bytes);
  if (!read.ok()) {
    err << "vantrel-render: cannot read " << name << ": " << read.Reason()
        << "\n";
    return 1;
  }
  const std::vector<JobSpan> jobs = SplitJobs(bytes);
  if (request.listJobs) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      const Interpreted one =
          InterpretJobs(bytes, {jobs[i]}, request.paper, request.characters);
      out << "job " << i + 1 << ": bytes " << jobs[i].begin << " to "
          << jobs[i].end << ", "
          << Plural(one.model.Pictures().size(), "picture") << ", "
          << Plural(one.model.texts().size(), "line") << " of text\n";
    }
    return 0;
  }
  std::vector<JobSpan> chosen;
  std::string which;
  switch (request.jobs) {
    case JobChoice::Last:
      chosen = {jobs.back()};
      which = "job " + std::to_string(jobs.size()) + " of " +
              std::to_string(jobs.size());
      break;
    case JobChoice::One:
      if (request.jobNumber < 1 ||
          static_cast<size_t>(request.jobNumber) > jobs.size()) {
        err << "vantrel-render: " << name << " holds "
            << Plural(jobs.size(), "job") << "; there is no job "
            << request.jobNumber << "\n";
        return 2;
      }
      chosen = {jobs[static_cast<size_t>(request.jobNumber - 1)]};
      which = "job " + std::to_string(request.jobNumber) + " of " +
              std::to_string(jobs.size());
      break;
    case JobChoice::All:
      chosen = jobs;
      which = "all " + Plural(jobs.size(), "job");
      break;
  }
  const Interpreted interpreted =
      InterpretJobs(bytes, chosen, request.paper, request.characters);
  for (const std::string& message : interpreted.messages) {
    err << "vantrel-render: " << name << ": " << message << "\n";
  }
  if (request.ifPrinted && !request.output.empty() &&
      interpreted.model.texts().empty() && interpreted.model.images().empty()) {
    err << "vantrel-render: " << name << ": nothing was printed; "
        << request.output.string() << " was not made\n";
    return 0;
  }
  const Rendering rendering{interpreted.model, request.paper, request.dpi,
                            request.dotGrid};
  const OutputFormat& format = request.output.empty()
                                   ? TerminalFormat()
                                   : *FileFormatFor(request.output);
  if (format.show != nullptr) {
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = LocaleIsUtf8();
    // Standard output is paged when it is a terminal.
    if (&out != &std::cout) {
      format.show(rendering, utf8, out);
      return out ? 0 : 1;
    }
    std::ostringstream view;
    format.show(rendering, utf8, view);
    std::cout.flush();
    return ShowPaged(view.str()) ? 0 : 1;
  }
  // Rendered over its own earlier output: every earlier page goes.
  const WriteOutcome written =
      WriteFiles(rendering, format, request.output, request.replace);
  if (!written.status.ok()) {
    err << "vantrel-render: " << written.status.message << "\n";
    return 1;
  }
  const size_t pages = Paginate(interpreted.model, request.paper).size();
  err << "vantrel-render: " << request.output.string() << ": "
      << Plural(pages, "page") << ", "
      << Plural(interpreted.model.Pictures().size(), "label") << ", from "
      << which << " in " << name << "\n";
  return 0;
}

}  // namespace vantrel::render
