// vantrel-render's work under the host's signals: SIGTERM, SIGINT, SIGHUP
// and the other end signals stop the rendering between two pieces of it or
// while input is awaited; what was being written is removed, and the exit
// status is 128 + the signal.
#pragma once

#include <iosfwd>

#include "render/render_file.h"

namespace vantrel::cli {

int RenderStoppably(const render::RenderRequest& request, std::ostream& out,
                    std::ostream& err);

}  // namespace vantrel::cli
