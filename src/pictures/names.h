// Picture names: the companion file's lines, kept as the DOS program's
// code page 437 bytes, and their forms for a terminal and for host file
// names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pictures {

// The characters of a name that are read for the tool's views (a code page
// 437 byte is a character): more than any of them shows, so a longer name
// is cut when read and never costs more.
constexpr size_t mostNameLength = 64;

// One name a line, CR LF or LF, a DOS end-of-file mark allowed at the end.
// nullopt when the bytes are not lines of text: such a companion file is
// another program's own and gives no names.
std::optional<std::vector<std::string>> NamesFromCompanion(
    std::string_view bytes);
// The companion file for names, one a line with DOS line ends.
std::string CompanionFromNames(const std::vector<std::string>& names);

// A name typed or taken from a host file name (UTF-8) in code page 437;
// a character the code page lacks becomes '?', a control character '_'.
std::string NameFromUtf8(std::string_view text);
// The picture name an image file gives: its name without the extension
// and without a leading "NN-" of the sample library's art.
std::string NameFromImageFile(const std::filesystem::path& file);

// A name for the terminal: UTF-8, or ASCII stand-ins, never a control.
std::string DisplayName(std::string_view name, bool utf8);
// The name as part of a host file name: UTF-8, '/' and controls as '_'.
std::string FileNamePart(std::string_view name);

// Takes the last character, a whole UTF-8 sequence, off text.
void DropLastCharacter(std::string& text);

}  // namespace vantrel::pictures
