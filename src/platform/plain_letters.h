// The characters a label line may hold: those the entry field takes, blank
// to "z". Common accented Latin letters can be spelled in plain letters
// instead: the mark is dropped (é as e, ñ as n), except that ä, ö and ü
// become ae, oe and ue as German addresses write them, ß becomes ss, and
// æ, œ, ĳ and þ are spelled out (ae, oe, ij, th).
#pragma once

#include <string_view>

namespace vantrel {

constexpr bool IsLabelCharacter(char32_t c) { return c >= 0x20 && c <= 0x7A; }

// The plain spelling of an accented Latin letter; empty when it has none.
std::string_view PlainSpelling(char32_t c);

}  // namespace vantrel
