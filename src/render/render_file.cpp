// A regular file with one job wanted is read twice: once to find the jobs,
// once to render the one wanted. A pipe cannot be read again, so the
// wanted job (for the last, each job in turn, until the next begins) is
// kept in the spool, which goes with the program however it ends. Every
// job is rendered as it comes.
#include "render/render_file.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "platform/plural.h"
#include "platform/printable.h"
#include "render/page_stream.h"
#include "render/paper_choice.h"
#include "render/render_input.h"
#include "render/render_pipeline.h"
#include "sheets/sheet_sizes.h"

namespace vantrel::render {

namespace {

// A result with nothing rendered: the job list, or a failure.
RenderResult Unrendered(int exitCode) {
  RenderResult result;
  result.exitCode = exitCode;
  return result;
}

// Counts what each page holds and draws nothing: for the job list.
class NoPages : public PageSink {
 public:
  void Page(const PageView&) override {}
};

void ListJobs(Input& input, const RenderRequest& request, RenderHost& host,
              std::ostream& out) {
  NoPages none;
  std::unique_ptr<PageStream> pages;
  std::unique_ptr<StreamInterpreter> interpreter;
  size_t begin = 0;
  const auto startJob = [&](size_t at) {
    pages = std::make_unique<PageStream>(request.paper, none);
    PrinterSetup setup;
    setup.characters = request.characters;
    setup.formLength = PowerOnFormLength(request.paper);
    setup.offset = at;
    interpreter = std::make_unique<StreamInterpreter>(setup, *pages);
    begin = at;
  };
  size_t end = 0;
  const auto endJob = [&](size_t job, size_t at) {
    interpreter->Finish();
    pages->End();
    out << "job " << job << ": bytes " << begin << " to " << at << ", "
        << Plural(pages->pictures(), "picture") << ", "
        << Plural(pages->texts(), "line") << " of text\n";
  };
  startJob(0);
  const size_t jobs = Scan(
      input, host,
      [&](size_t job, size_t at) {
        endJob(job - 1, at);
        startJob(at);
      },
      [&](std::string_view bytes, size_t) {
        interpreter->Feed(bytes);
        end += bytes.size();
      });
  endJob(jobs, end);
}

// Whether the job from begin to end of fd is one of Vantrel's label runs,
// by its look-ahead.
bool LastIsLabelRun(int fd, size_t begin, size_t end, const std::string& name,
                    const RenderRequest& request, RenderHost& host) {
  std::string head;
  ReadSpan(fd, begin, std::min(end, begin + paperLookAhead), name, host,
           [&head](std::string_view bytes) { head.append(bytes); });
  return LookAtStream(head, request.characters).labelRun;
}

RenderResult Render(const RenderRequest& request, const SheetPlacement* sheet,
                    const std::string& name, RenderHost& host,
                    RenderPlace& place) {
  Input input(request.input, name, host);
  if (request.listJobs) {
    ListJobs(input, request, host, place.out);
    return Unrendered(place.out ? 0 : 1);
  }
  const auto rendition = [&](size_t offset) {
    return std::make_unique<Rendition>(request, sheet, host, place.out,
                                       place.pager, offset);
  };
  if (request.jobs == JobChoice::All) {
    const auto all = rendition(0);
    const size_t jobs = Scan(
        input, host, [](size_t, size_t) {},
        [&](std::string_view bytes, size_t) { all->Feed(bytes); });
    return all->Finish(name, "all " + Plural(jobs, "job"), place.messages);
  }
  const bool byStream = request.jobs == JobChoice::ByStream;
  const bool last = request.jobs == JobChoice::Last || byStream;
  const size_t wanted = static_cast<size_t>(request.jobNumber);
  // Where the job wanted begins and ends, and the jobs in all.
  size_t begin = 0, end = 0, jobs = 0, scanned = 0;
  std::optional<Spool> spool;
  // Where the last job begins in the spool, when it keeps every job.
  size_t lastInSpool = 0;
  if (input.regular()) {
    jobs = Scan(
        input, host,
        [&](size_t job, size_t at) {
          if (last || job == wanted) begin = at;
          if (!last && job == wanted + 1) end = at;
        },
        [&scanned](std::string_view bytes, size_t) {
          scanned += bytes.size();
        });
  } else {
    spool.emplace(name);
    jobs = Scan(
        input, host,
        [&](size_t job, size_t at) {
          if (byStream) {
            lastInSpool = spool->size();
          } else if (last || job == wanted) {
            spool->Restart(at);
          }
        },
        [&](std::string_view bytes, size_t job) {
          if (last || job == wanted) spool->Add(bytes, job);
        });
  }
  if (!last && (wanted < 1 || wanted > jobs)) {
    place.messages.Say(Severity::Error, {},
                       name + " holds " + Plural(jobs, "job") +
                           "; there is no job " +
                           std::to_string(request.jobNumber));
    return Unrendered(2);
  }
  const int fd = spool ? spool->fd() : input.fd();
  // A file that grows meanwhile is rendered as far as it was read.
  if (!spool && end == 0) end = scanned;  // the job wanted is the last
  if (spool) {
    begin = byStream ? lastInSpool : 0;
    end = spool->size();
  }
  size_t offset = spool ? spool->offset() + begin : begin;
  std::string which = "job " + std::to_string(last ? jobs : wanted) + " of " +
                      std::to_string(jobs);
  if (byStream && jobs > 1 &&
      !LastIsLabelRun(fd, begin, end, name, request, host)) {
    begin = offset = 0;
    which = "all " + Plural(jobs, "job");
  }
  const auto one = rendition(offset);
  ReadSpan(fd, begin, end, name, host,
           [&](std::string_view bytes) { one->Feed(bytes); });
  return one->Finish(name, which, place.messages);
}

}  // namespace

std::string InputName(const RenderRequest& request) {
  return request.input == "-" ? "standard input"
                              : Printable(request.input.string());
}

Interpreted InterpretJobs(std::string_view bytes,
                          const std::vector<JobSpan>& jobs, const Paper& paper,
                          const CharacterSet& characters, bool choosePaper) {
  Interpreted result;
  // The chosen jobs follow one another as one stream: the paper stays where
  // the last one left it, as on the printer.
  const size_t begin = jobs.empty() ? 0 : jobs.front().begin;
  const size_t end = jobs.empty() ? 0 : jobs.back().end;
  const std::string_view chosen = bytes.substr(begin, end - begin);
  const StreamLook look = LookAtStream(chosen, characters);
  result.labelRun = look.labelRun;
  result.paper = paper;
  PrinterSetup setup;
  if (choosePaper || paper.cutSheet) {
    const PaperChoice choice =
        choosePaper ? ChoosePaper(look) : PageOnSheet(look, paper);
    result.paper = choice.paper;
    setup.rightMargin = choice.rightMargin;
  }
  setup.characters = characters;
  setup.formLength = PowerOnFormLength(result.paper);
  setup.offset = begin;
  WidthWatch watch(result.model);
  const StreamReport report = Interpret(chosen, setup, watch);
  result.messages = report.Messages();
  if (auto outside = OutsideThePaper(watch.widest(), result.paper)) {
    result.messages.push_back(std::move(*outside));
  }
  return result;
}

void RenderHost::WaitToRead(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  while (poll(&wanted, 1, -1) < 0 && errno == EINTR) {
  }
}

namespace {
// The host may stop the reading of template files between two of them.
std::function<void()> BetweenFiles(RenderHost* host) {
  if (host == nullptr) return nullptr;
  return [host] { host->Check(); };
}
}  // namespace

bool ListSheets(const std::vector<std::string>& words, std::ostream& out,
                RenderMessages& messages) {
  const sheets::SheetCatalog catalog =
      sheets::LoadSheets(sheets::TemplateFolders());
  for (const std::string& note : catalog.notes) {
    messages.Say(Severity::Warning, {}, Printable(note));
  }
  if (catalog.passedOver > 0) {
    messages.Say(Severity::Info, {},
                 Plural(static_cast<size_t>(catalog.passedOver), "product") +
                     " with round, elliptic, CD or roll labels passed over");
  }
  const std::optional<sheets::LabelSize> size = sheets::ReadLabelSize(words);
  const auto matches = size ? sheets::SheetsOfSize(catalog, *size)
                            : sheets::MatchSheets(catalog, words);
  for (const sheets::SheetTemplate* sheet : matches) {
    out << Printable(sheets::SheetLine(*sheet)) << "\n";
  }
  if (matches.empty() && size) {
    std::ostringstream tolerance;
    tolerance << sheets::labelSizeToleranceMm;
    messages.Say(
        Severity::Error, {},
        "no label sheet product has labels " +
            (size->secondMm > 0 ? "of " + size->Text() + " (either way round, "
                                : size->Text() + " wide or high (") +
            "within " + tolerance.str() + " mm)");
  } else if (matches.empty()) {
    messages.Say(Severity::Error, {},
                 "no label sheet product holds every word given");
  }
  return !matches.empty();
}

RenderResult RenderPrinterFile(const RenderRequest& request,
                               RenderPlace& place) {
  // The product is settled before a byte is read: standard input is read
  // once.
  SheetChoice sheet;
  if (!request.sheet.name.empty()) {
    // A postal code's bars are measured on the dots this rendering draws.
    outputs::SheetRequest asked = request.sheet;
    asked.dotMm = request.dotMm;
    sheet =
        ChooseSheet(asked, sheets::TemplateFolders(), BetweenFiles(place.host));
    // A check says only why a product is refused: the rendering that
    // follows it tells the rest.
    if (!sheet.note.empty() && !request.checkSheet) {
      place.messages.Say(Severity::Warning, {}, Printable(sheet.note));
    }
    if (!sheet.ok) {
      place.messages.Say(Severity::Error, {}, Printable(sheet.problem));
      return Unrendered(2);
    }
  }
  if (request.checkSheet) return Unrendered(0);
  if (sheet.ok && place.ready) place.ready(request.sheet.name);
  RenderHost plain;
  try {
    return Render(request, sheet.ok ? &sheet.placement : nullptr,
                  InputName(request),
                  place.host != nullptr ? *place.host : plain, place);
  } catch (const Trouble& trouble) {
    place.messages.Say(Severity::Error, {}, Printable(trouble.message));
    return Unrendered(trouble.code);
  }
}

}  // namespace vantrel::render
