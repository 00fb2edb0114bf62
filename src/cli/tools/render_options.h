// The vantrel-render command line: what the user asked for, or why it is
// wrong, settled without touching a file and without exiting.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "render/render_file.h"

namespace vantrel::cli {

// What vantrel-render is asked: a rendering, or the sheet products.
struct RenderCommand : render::RenderRequest {
  bool listSheets = false;  // list the products that hold every word
  std::vector<std::string> sheetWords;
  // For a program that started it: the report is written on this
  // descriptor (--report-fd); below 0, none.
  int reportFd = -1;
};

using ParsedRenderOptions = ParsedCommandLine<RenderCommand>;

// Where the rendering goes: a file named by --output, the view, or a PDF
// on a descriptor that the caller gives (which --sheet may then take).
enum class RenderOutputGiven { ByOptions, PdfOnDescriptor };

ParsedRenderOptions ParseRenderOptions(
    int argc, char* const* argv,
    RenderOutputGiven output = RenderOutputGiven::ByOptions);

void PrintRenderHelp(std::ostream& out);

}  // namespace vantrel::cli
