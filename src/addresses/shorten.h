// Fitting a label line that is too long, for --shorten: the leading given
// names of a name line become initials, then common address words their
// usual abbreviations (Street as St), one at a time, until the line fits.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

struct Abbreviation {
  std::string_view word, shortWord;
};

// The address words --shorten abbreviates, as the manual page lists them.
std::span<const Abbreviation> AddressAbbreviations();

// The line made to fit width where it can; as short as it gets otherwise.
// nameLine: the first line of an address, whose given names may shrink.
std::string ShortenLine(std::string_view line, bool nameLine, size_t width);

}  // namespace vantrel
