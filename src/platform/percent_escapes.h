// %XX escapes, as URIs and the child programs' report lines carry bytes
// that may not stand as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// text with every %XX (either case of hex digit) as its byte; nothing when
// a '%' is not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);

}  // namespace vantrel
