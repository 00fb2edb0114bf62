// Counts in messages: "1 label", "2 labels".
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// count and noun, with an "s" on the noun unless count is 1.
std::string Plural(long long count, std::string_view noun);

}  // namespace vantrel
