// Text for the user's terminal from bytes that came from elsewhere (file
// names, arguments, the messages that quote them): every command's messages
// go through this one filter.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// text with every control byte (C0, DEL and C1, raw or as UTF-8) shown as
// '?': a file name or argument must not act on the user's terminal.
std::string Printable(std::string_view text);

}  // namespace vantrel
