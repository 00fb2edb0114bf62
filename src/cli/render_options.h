// The vantrel-render command line: what the user asked for, or why it is
// wrong, settled without touching a file and without exiting.
#pragma once

#include <iosfwd>
#include <string>

#include "render/render_file.h"

namespace vantrel::cli {

enum class RenderAction { Render, Help, Version };

struct ParsedRenderOptions {
  RenderAction action = RenderAction::Render;
  render::RenderRequest request;
  std::string usageError;  // not empty for a usage error
};

ParsedRenderOptions ParseRenderOptions(int argc, char* const* argv);

void PrintRenderHelp(std::ostream& out);

}  // namespace vantrel::cli
