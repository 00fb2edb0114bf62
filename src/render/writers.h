// The files a page model can be written to, chosen from one table: a PDF,
// or PNG images, one a page.
#pragma once

#include <filesystem>
#include <string_view>

#include "render/output.h"
#include "render/page_model.h"

namespace vantrel::render {

struct Rendering {
  const PageModel& model;
  Paper paper;
  int dpi = 300;  // PNG
};

struct OutputFormat {
  std::string_view extension;  // of its files
  // Writes the files through staging, each page a part for PNG.
  void (*write)(const Rendering& rendering, StagedOutput& staging);
};

// The file format for a name ending in .pdf or .png (any case), or null.
const OutputFormat* FileFormatFor(const std::filesystem::path& path);

// Writes the rendering to target whole or not at all; an existing file of
// a name it needs is replaced only with replace.
OutputStatus WriteFiles(const Rendering& rendering, const OutputFormat& format,
                        const std::filesystem::path& target, bool replace);

}  // namespace vantrel::render
