// The vantrel-render command line: what the user asked for, or why it is
// wrong, settled without touching a file and without exiting.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/command_line.h"
#include "render/render_file.h"

namespace vantrel::cli {

using ParsedRenderOptions = ParsedCommandLine<render::RenderRequest>;

ParsedRenderOptions ParseRenderOptions(int argc, char* const* argv);

void PrintRenderHelp(std::ostream& out);

}  // namespace vantrel::cli
