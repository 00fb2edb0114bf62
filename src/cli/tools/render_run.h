// vantrel-render's work as the program does it: the rendering's messages
// under the program's name on standard error, its closing line, and, for
// a program that started it, the report on the descriptor given with
// --report-fd. Under the host's signals, SIGTERM, SIGINT, SIGHUP and the
// other end signals stop the rendering between two pieces of it or while
// input is awaited; what was being written is removed, and the exit
// status is 128 + the signal.
//
// The report is a line for each message and one at the end, written as
// each is known, so that what was said before an end by a signal is there:
//   NOTE: severity=warning about=NAME text=TEXT
//   READY: sheet=NAME  (with --sheet: the product can take the labels;
//                       written before the first byte is read)
//   DONE: status=0 made=yes output=NAME pages=2 pictures=3 labels=yes
//         printed=yes bytes=1234
// (one line), or "DONE: status=143 made=no stopped=15".
#pragma once

#include <iosfwd>

#include "cli/tools/render_options.h"
#include "render/render_file.h"

namespace vantrel::cli {

// The messages as the program says them: "vantrel-render: NAME: TEXT" on
// err, and a NOTE: line on the report when there is one.
class ProgramMessages : public render::RenderMessages {
 public:
  ProgramMessages(std::ostream& err, int reportFd = -1);
  void Say(render::Severity severity, const std::string& about,
           const std::string& text) override;

 private:
  std::ostream& err_;
  int reportFd_;
};

struct ProgramRun {
  int reportFd = -1;                   // below 0: no report
  render::RenderHost* host = nullptr;  // none: no signals
  bool paged = false;  // the terminal view through the pager: out is stdout
};

// The rendering with the program's messages and its report; the exit code.
int RenderAsProgram(const render::RenderRequest& request, std::ostream& out,
                    std::ostream& err, const ProgramRun& run = {});

// The command under the host's signals, the terminal view paged: out must
// be standard output.
int RenderStoppably(const RenderCommand& command, std::ostream& out,
                    std::ostream& err);

}  // namespace vantrel::cli
