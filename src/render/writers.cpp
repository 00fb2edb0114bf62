#include "render/writers.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/ascii.h"
#include "render/cairo_pages.h"
#include "render/terminal_view.h"

namespace vantrel::render {

namespace {

namespace fs = std::filesystem;

// cairo's write function for the file a group started last.
cairo_status_t WriteToGroup(void* closure, const unsigned char* data,
                            unsigned int length) {
  auto* group = static_cast<FileGroup*>(closure);
  return group->Write({reinterpret_cast<const char*>(data), length})
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// The PDF through a cairo write function; the status of its making.
cairo_status_t MakePdf(const Rendering& rendering, cairo_write_func_t write,
                       void* closure) {
  CairoPages pages(rendering.model, rendering.paper);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      write, closure, pages.widthPt(), pages.heightPt());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                 "Vantrel");
  cairo_t* cr = cairo_create(surface);
  for (size_t i = 0; i < pages.pages().size(); ++i) {
    pages.Draw(cr, i);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

void WritePdf(const Rendering& rendering, FileGroup& group,
              const fs::path& target) {
  if (!group.Start(target)) return;
  const cairo_status_t status = MakePdf(rendering, WriteToGroup, &group);
  if (status != CAIRO_STATUS_SUCCESS && group.status().ok()) {
    group.Fail(std::string("cannot make the PDF: ") +
               cairo_status_to_string(status));
  }
}

struct Descriptor {
  int fd = -1;
  int error = 0;  // of the first write that failed
};

cairo_status_t WriteDescriptor(void* closure, const unsigned char* data,
                               unsigned int length) {
  auto* out = static_cast<Descriptor*>(closure);
  out->error = WriteAll(out->fd, {reinterpret_cast<const char*>(data),
                                  static_cast<size_t>(length)});
  return out->error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void WritePng(const Rendering& rendering, FileGroup& group,
              const fs::path& target) {
  CairoPages pages(rendering.model, rendering.paper);
  const double scale = rendering.dpi / 72.0;
  const int width = static_cast<int>(std::lround(pages.widthPt() * scale));
  const int height = static_cast<int>(std::lround(pages.heightPt() * scale));
  for (size_t i = 0; i < pages.pages().size(); ++i) {
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    pages.Draw(cr, i, true);
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_status(image);
    if (status == CAIRO_STATUS_SUCCESS &&
        group.Start(PageFileName(target, i))) {
      status = cairo_surface_write_to_png_stream(image, WriteToGroup, &group);
    }
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
      group.Fail("cannot make page " + std::to_string(i + 1) + ": " +
                 cairo_status_to_string(status));
    }
    if (!group.status().ok()) return;
  }
}

void ShowTerminal(const Rendering& rendering, bool utf8, std::ostream& out) {
  WriteTerminalView(rendering.model, utf8, rendering.dotGrid, out);
}

constexpr std::array<OutputFormat, 3> formats = {{
    {".pdf", false, WritePdf, nullptr},
    {".png", true, WritePng, nullptr},
    {"", false, nullptr, ShowTerminal},
}};

}  // namespace

const OutputFormat* FileFormatFor(const std::filesystem::path& path) {
  const std::string extension = AsciiUpper(path.extension().string());
  for (const OutputFormat& format : formats) {
    if (format.write != nullptr && AsciiUpper(format.extension) == extension) {
      return &format;
    }
  }
  return nullptr;
}

const OutputFormat& TerminalFormat() {
  return *std::find_if(
      formats.begin(), formats.end(),
      [](const OutputFormat& format) { return format.show != nullptr; });
}

std::vector<fs::path> FilesInTheWay(const OutputFormat& format,
                                    const fs::path& target) {
  return vantrel::FilesInTheWay(target, format.filePerPage);
}

GroupStatus WritePdfToDescriptor(const Rendering& rendering, int fd) {
  Descriptor out{fd};
  const cairo_status_t status = MakePdf(rendering, WriteDescriptor, &out);
  GroupStatus result;
  if (out.error != 0) {
    result = {GroupStatus::Failure::Write,
              std::string("cannot write the PDF: ") + std::strerror(out.error)};
  } else if (status != CAIRO_STATUS_SUCCESS) {
    result = {
        GroupStatus::Failure::Write,
        std::string("cannot make the PDF: ") + cairo_status_to_string(status)};
  }
  return result;
}

WriteOutcome WriteFiles(const Rendering& rendering, const OutputFormat& format,
                        const fs::path& target, bool replace) {
  WriteOutcome outcome;
  FileGroup group(replace);
  if (!replace) {
    const std::vector<fs::path> inTheWay = FilesInTheWay(format, target);
    if (!inTheWay.empty()) {
      outcome.status.failure = GroupStatus::Failure::Exists;
      outcome.status.message = inTheWay.front().string() + " already exists";
      return outcome;
    }
  }
  format.write(rendering, group, target);
  if (!group.status().ok()) {
    outcome.status = group.status();
    return outcome;
  }
  if (format.filePerPage) {
    for (const fs::path& earlier : LaterPageFiles(target, group.size())) {
      group.Remove(earlier);
    }
  }
  outcome.status = group.Commit();
  if (outcome.status.ok()) outcome.files = group.size();
  return outcome;
}

}  // namespace vantrel::render
