// Long text for a terminal shown page by page: through $PAGER (by the
// shell, as is the custom) or less, or written straight on when standard
// output is not a terminal or no pager can be started.
#pragma once

#include <string_view>

namespace vantrel::render {

// Shows text; false when standard output could not take it.
bool ShowPaged(std::string_view text);

}  // namespace vantrel::render
