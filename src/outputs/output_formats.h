// What the renderer can make, as data alone: each output format's name,
// the extension of its files and how it lays them out. The writers live in
// the render layer, in a table of their own that points into this one, so
// a command that only asks whether a name is an output (vantrel, choosing
// between its printer file and the renderer) links no writer.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace vantrel::outputs {

struct Format {
  std::string_view name;
  std::string_view extension;  // of its files; empty for the terminal view
  bool file;                   // written to files, named by their extension
  bool filePerPage;            // NAME.png, NAME-2.png, ...; else one file
};

inline constexpr std::array<Format, 3> formats = {{
    {"PDF", ".pdf", true, false},
    {"PNG", ".png", true, true},
    {"terminal", "", false, false},
}};

// The file format for a name ending in one of their extensions (any
// case), or null.
const Format* FileFormatFor(const std::filesystem::path& path);

}  // namespace vantrel::outputs
