// Every writer is a PageSink over a FileGroup: the PDF one holds one cairo
// surface for the whole file, the PNG one a surface a page, written into
// the next file of the group; the terminal one writes each page's blocks
// through a text function (the pager).
#include "render/writers.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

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

// A PDF made page by page through a cairo write function: cairo writes
// each page out at its end, keeping only what later pages reuse.
class PdfPages : public PageWriter {
 public:
  PdfPages(const Paper& paper, double dotMm, cairo_write_func_t write,
           void* closure, const SheetPlacement* sheet = nullptr)
      : painter_(paper, true, dotMm, sheet) {
    if (sheet) fill_.emplace(*sheet);
    surface_ = cairo_pdf_surface_create_for_stream(
        write, closure, painter_.widthPt(), painter_.heightPt());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR,
                                   "Vantrel");
    cr_ = cairo_create(surface_);
  }
  ~PdfPages() override {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;
  void Page(const PageView& page) override {
    if (!fill_) {
      cairo_pdf_surface_set_size(surface_, painter_.widthPt(),
                                 painter_.HeightPt(page));
      painter_.Draw(cr_, page);
      cairo_show_page(cr_);
      return;
    }
    // A sheet is shown once its last label is drawn, or at the end.
    size_t slot = 0;
    if (!fill_->Place(page, begin_, end_, slot)) return;
    painter_.DrawLabel(cr_, page, slot);
    fill_->Drawn(slot, end_);
  }
  // The status of its making, once the document is finished.
  cairo_status_t Close() {
    if (fill_) fill_->Finish(begin_, end_);
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return status;
  }

 private:
  PagePainter painter_;
  std::optional<SheetFill> fill_;
  std::function<void(size_t)> begin_ = [this](size_t) {
    painter_.BeginSheet(cr_);
  };
  std::function<void(size_t)> end_ = [this](size_t) { cairo_show_page(cr_); };
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

class PdfWriter : public PageWriter {
 public:
  PdfWriter(const Paper& paper, double dotMm, const SheetPlacement* sheet,
            FileGroup& group, const fs::path& target)
      : group_(group) {
    if (group.Start(target)) {
      pdf_.emplace(paper, dotMm, WriteToGroup, &group, sheet);
    }
  }
  // Left unfinished (a signal stops the rendering): cairo would finish the
  // document into a file that goes anyway.
  ~PdfWriter() override {
    if (pdf_ && !finished_) group_.Fail("the PDF was not finished");
  }
  void Page(const PageView& page) override {
    if (pdf_ && group_.status().ok()) pdf_->Page(page);
  }
  void Finish() override {
    if (!pdf_ || finished_) return;
    finished_ = true;
    const cairo_status_t status = pdf_->Close();
    if (status != CAIRO_STATUS_SUCCESS && group_.status().ok()) {
      group_.Fail(std::string("cannot make the PDF: ") +
                  cairo_status_to_string(status));
    }
  }

 private:
  FileGroup& group_;
  std::optional<PdfPages> pdf_;
  bool finished_ = false;
};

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

class PngWriter : public PageWriter {
 public:
  PngWriter(const Paper& paper, int dpi, double dotMm,
            const SheetPlacement* sheet, FileGroup& group,
            const fs::path& target)
      : painter_(paper, false, dotMm, sheet),
        group_(group),
        target_(target),
        scale_(dpi / 72.0) {
    if (sheet) fill_.emplace(*sheet);
  }
  ~PngWriter() override {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (image_ != nullptr) cairo_surface_destroy(image_);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  void Page(const PageView& page) override {
    if (!group_.status().ok()) return;
    if (!fill_) {
      Open(painter_.HeightPt(page));
      painter_.Draw(cr_, page, true);
      Write(page.number);
      return;
    }
    // A sheet is written once its last label is drawn, or at the end.
    size_t slot = 0;
    const auto begin = [this](size_t) {
      Open();
      painter_.BeginSheet(cr_, true);
    };
    const auto end = [this](size_t sheet) { Write(sheet); };
    if (!fill_->Place(page, begin, end, slot)) return;
    if (cr_ != nullptr) painter_.DrawLabel(cr_, page, slot);
    fill_->Drawn(slot, end);
  }
  void Finish() override {
    if (!fill_ || !group_.status().ok()) return;
    fill_->Finish(
        [this](size_t) {
          Open();
          painter_.BeginSheet(cr_, true);
        },
        [this](size_t sheet) { Write(sheet); });
  }

 private:
  void Open() { Open(painter_.heightPt()); }
  void Open(double heightPt) {
    const int width =
        static_cast<int>(std::lround(painter_.widthPt() * scale_));
    const int height = static_cast<int>(std::lround(heightPt * scale_));
    image_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cr_ = cairo_create(image_);
    cairo_scale(cr_, scale_, scale_);
  }
  // The page drawn into the image, as file number (from 0).
  void Write(size_t number) {
    if (image_ == nullptr) return;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_status_t status = cairo_surface_status(image_);
    if (status == CAIRO_STATUS_SUCCESS && group_.status().ok() &&
        group_.Start(PageFileName(target_, number))) {
      status = cairo_surface_write_to_png_stream(image_, WriteToGroup, &group_);
    }
    cairo_surface_destroy(image_);
    image_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
      group_.Fail("cannot make page " + std::to_string(number + 1) + ": " +
                  cairo_status_to_string(status));
    }
  }

  PagePainter painter_;
  std::optional<SheetFill> fill_;
  FileGroup& group_;
  fs::path target_;
  double scale_;
  cairo_surface_t* image_ = nullptr;
  cairo_t* cr_ = nullptr;
};

std::unique_ptr<PageWriter> OpenPdf(const Paper& paper, int, double dotMm,
                                    const SheetPlacement* sheet,
                                    FileGroup& group, const fs::path& target) {
  return std::make_unique<PdfWriter>(paper, dotMm, sheet, group, target);
}

std::unique_ptr<PageWriter> OpenPng(const Paper& paper, int dpi, double dotMm,
                                    const SheetPlacement* sheet,
                                    FileGroup& group, const fs::path& target) {
  return std::make_unique<PngWriter>(paper, dpi, dotMm, sheet, group, target);
}

class TerminalWriter : public PageWriter {
 public:
  TerminalWriter(bool utf8, bool dotGrid,
                 std::function<bool(std::string_view)> write)
      : view_(utf8, dotGrid, std::move(write)) {}
  void Page(const PageView& page) override { view_.Page(page); }
  bool ok() const override { return view_.ok(); }

 private:
  TerminalViewWriter view_;
};

std::unique_ptr<PageWriter> OpenTerminal(
    bool utf8, bool dotGrid, std::function<bool(std::string_view)> write) {
  return std::make_unique<TerminalWriter>(utf8, dotGrid, std::move(write));
}

// Each format of outputs::formats, in its order, with its writers.
constexpr std::array<OutputFormat, outputs::formats.size()> writers = {{
    {outputs::formats[0], OpenPdf, nullptr},
    {outputs::formats[1], OpenPng, nullptr},
    {outputs::formats[2], nullptr, OpenTerminal},
}};

constexpr bool EachFormatItsRow() {
  for (size_t i = 0; i < writers.size(); ++i) {
    if (writers[i].name != outputs::formats[i].name) return false;
    if ((writers[i].open != nullptr) != writers[i].file) return false;
  }
  return true;
}
static_assert(EachFormatItsRow());

}  // namespace

const OutputFormat* FileFormatFor(const std::filesystem::path& path) {
  const outputs::Format* format = outputs::FileFormatFor(path);
  if (format == nullptr) return nullptr;
  return &writers[static_cast<size_t>(format - outputs::formats.data())];
}

const OutputFormat& TerminalFormat() {
  return *std::find_if(
      writers.begin(), writers.end(),
      [](const OutputFormat& format) { return format.show != nullptr; });
}

std::vector<fs::path> FilesInTheWay(const OutputFormat& format,
                                    const fs::path& target) {
  return vantrel::FilesInTheWay(target, format.filePerPage);
}

struct DescriptorPdf::Parts {
  Parts(const Paper& paper, double dotMm, const SheetPlacement* sheet, int fd)
      : out{fd}, pdf(paper, dotMm, WriteDescriptor, &out, sheet) {}
  Descriptor out;
  PdfPages pdf;
  GroupStatus status;
  bool finished = false;
};

DescriptorPdf::DescriptorPdf(const Paper& paper, double dotMm,
                             const SheetPlacement* sheet, int fd)
    : parts_(std::make_unique<Parts>(paper, dotMm, sheet, fd)) {}

DescriptorPdf::~DescriptorPdf() = default;

void DescriptorPdf::Page(const PageView& page) {
  // Once a write failed the rest would go nowhere.
  if (parts_->out.error == 0) parts_->pdf.Page(page);
}

void DescriptorPdf::Finish() {
  if (parts_->finished) return;
  parts_->finished = true;
  const cairo_status_t status = parts_->pdf.Close();
  if (parts_->out.error != 0) {
    parts_->status = {GroupStatus::Failure::Write,
                      std::string("cannot write the PDF: ") +
                          std::strerror(parts_->out.error)};
  } else if (status != CAIRO_STATUS_SUCCESS) {
    parts_->status = {
        GroupStatus::Failure::Write,
        std::string("cannot make the PDF: ") + cairo_status_to_string(status)};
  }
}

const GroupStatus& DescriptorPdf::status() const { return parts_->status; }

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
  {
    const std::unique_ptr<PageWriter> writer =
        format.open(rendering.paper, rendering.dpi, rendering.dotMm,
                    rendering.sheet, group, target);
    EachPage(rendering.model, rendering.sheet ? LabelPaper() : rendering.paper,
             *writer);
    writer->Finish();
  }
  return CommitFiles(format, group, target);
}

WriteOutcome CommitFiles(const OutputFormat& format, FileGroup& group,
                         const fs::path& target) {
  WriteOutcome outcome;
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
