// What a page model can be turned into, chosen from one table: a PDF, PNG
// images (one a page, named by PageFileName: NAME.png, NAME-2.png, ...), or
// the terminal view of its labels. Files are written whole or not at all,
// as a FileGroup.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "platform/host/files.h"
#include "render/page_model.h"

namespace vantrel::render {

struct Rendering {
  const PageModel& model;
  Paper paper;
  int dpi = 300;         // PNG
  bool dotGrid = false;  // the terminal view: pictures as their dot grids
};

struct OutputFormat {
  std::string_view extension;  // of its files; empty for the terminal view
  bool filePerPage;            // else one file for the whole model
  // A file format writes the files of an output to target as parts of
  // group.
  void (*write)(const Rendering& rendering, FileGroup& group,
                const std::filesystem::path& target);
  // The terminal view writes text to out; utf8: pictures in braille.
  void (*show)(const Rendering& rendering, bool utf8, std::ostream& out);
};

// The file format for a name ending in .pdf or .png (any case), or null.
const OutputFormat* FileFormatFor(const std::filesystem::path& path);
// The labels as text for a terminal.
const OutputFormat& TerminalFormat();

// Writes the rendering as a PDF to an open descriptor (a filter's standard
// output), page after page as they are made, never to a file of its own.
GroupStatus WritePdfToDescriptor(const Rendering& rendering, int fd);

// The files there already that an output to target would take or replace:
// target, and for a format of a file a page every later page of its name,
// whatever the number.
std::vector<std::filesystem::path> FilesInTheWay(
    const OutputFormat& format, const std::filesystem::path& target);

struct WriteOutcome {
  GroupStatus status;
  size_t files = 0;  // put in place
};

// Writes the rendering to target whole or not at all. Without replace no
// file in the way is touched: one there is an Exists failure. With replace
// the earlier output is replaced whole: its later pages beyond the new
// ones go too, and come back should the writing fail.
WriteOutcome WriteFiles(const Rendering& rendering, const OutputFormat& format,
                        const std::filesystem::path& target, bool replace);

}  // namespace vantrel::render
