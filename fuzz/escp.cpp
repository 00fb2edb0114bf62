// Any bytes through the 9-pin interpreter and the page model. Beyond the
// absence of undefined behaviour: the jobs cover the stream end to end, a
// cut-off command can only be the last one, and every dot lies within the
// paper the model says was used; fed in pieces, the stream gives what it
// gives whole.
#include "render/escp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "render/page_model.h"
#include "render/terminal_view.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel::render;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<JobSpan> jobs = SplitJobs(bytes);
  Check(!jobs.empty() && jobs.front().begin == 0 && jobs.back().end == size);
  for (size_t i = 1; i < jobs.size(); ++i) {
    Check(jobs[i].begin == jobs[i - 1].end && jobs[i].begin < jobs[i].end);
  }
  PageModel model;
  const StreamReport report = Interpret(bytes, PrinterSetup{}, model);
  if (report.cutOff) {
    Check(report.cutOffAt + report.cutOffHave == size);
    Check(report.cutOffHave < report.cutOffNeed);
  }
  for (const Dot& dot : Dots(model)) {
    Check(dot.y >= 0 && dot.y <= model.paperEnd() + 2);
  }
  for (const PageSpan& page : Paginate(model, Paper{true, 210, 297, 10})) {
    Check(page.top < page.bottom);
  }
  std::ostringstream view;
  WriteTerminalView(model, true, false, view);
  // Pieces of a size the first byte chooses.
  PageModel pieces;
  StreamInterpreter interpreter(PrinterSetup{}, pieces);
  const size_t piece = size > 0 ? 1 + data[0] % 7 : 1;
  for (size_t at = 0; at < size; at += piece) {
    interpreter.Feed(bytes.substr(at, piece));
  }
  Check(interpreter.Finish().Messages() == report.Messages());
  Check(Dots(pieces) == Dots(model));
  return 0;
}
