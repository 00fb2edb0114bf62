#include "render/writers.h"

#include <cairo-pdf.h>

#include <array>
#include <cmath>

#include "platform/ascii.h"
#include "render/cairo_pages.h"

namespace vantrel::render {

namespace {

void WritePdf(const Rendering& rendering, StagedOutput& staging) {
  CairoPages pages(rendering.model, rendering.paper);
  if (!staging.StartPart()) return;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      StagedOutput::Write, &staging, pages.widthPt(), pages.heightPt());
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
  if (status != CAIRO_STATUS_SUCCESS) {
    staging.Fail(std::string("cannot make the PDF: ") +
                 cairo_status_to_string(status));
  }
}

void WritePng(const Rendering& rendering, StagedOutput& staging) {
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
    if (status == CAIRO_STATUS_SUCCESS && staging.StartPart()) {
      status = cairo_surface_write_to_png_stream(image, StagedOutput::Write,
                                                 &staging);
    }
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
      staging.Fail("cannot make page " + std::to_string(i + 1) + ": " +
                   cairo_status_to_string(status));
    }
    if (!staging.status().ok()) return;
  }
}

constexpr std::array<OutputFormat, 2> formats = {{
    {".pdf", WritePdf},
    {".png", WritePng},
}};

}  // namespace

const OutputFormat* FileFormatFor(const std::filesystem::path& path) {
  const std::string extension = AsciiUpper(path.extension().string());
  for (const OutputFormat& format : formats) {
    if (AsciiUpper(format.extension) == extension) return &format;
  }
  return nullptr;
}

OutputStatus WriteFiles(const Rendering& rendering, const OutputFormat& format,
                        const std::filesystem::path& target, bool replace) {
  StagedOutput staging(target);
  format.write(rendering, staging);
  if (!staging.status().ok()) return staging.status();
  return staging.Commit(replace);
}

}  // namespace vantrel::render
