// What a page model can be turned into, chosen from one table: a PDF, PNG
// images (one a page, named by PageFileName: NAME.png, NAME-2.png, ...), or
// the terminal view of its labels. Files are written whole or not at all,
// as a FileGroup. Each writer takes its pages one by one as they are
// finished, so a stream's pages are written as they come.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "outputs/output_formats.h"
#include "platform/dot_size.h"
#include "platform/host/files.h"
#include "render/label_sheets.h"
#include "render/page_model.h"
#include "render/page_stream.h"

namespace vantrel::render {

struct Rendering {
  const PageModel& model;
  Paper paper;
  int dpi = 300;                          // PNG
  const SheetPlacement* sheet = nullptr;  // the labels on a sheet product
  double dotMm = defaultDotMm;            // a printed dot's diameter
};

// Writes pages into a group as they come, a file each for PNG.
class PageWriter : public PageSink {
 public:
  // After the last page; for files the group's status says whether all
  // was written.
  virtual void Finish() {}
  // False once the terminal view's text could not be taken.
  virtual bool ok() const { return true; }
};

// A format of the outputs' table with its writers.
struct OutputFormat : outputs::Format {
  // A file format: the writer of an output to target, its files parts of
  // group, its dots dotMm across. With a sheet its pages are the labels
  // of LabelPaper, drawn on the product's sheets.
  std::unique_ptr<PageWriter> (*open)(const Paper& paper, int dpi, double dotMm,
                                      const SheetPlacement* sheet,
                                      FileGroup& group,
                                      const std::filesystem::path& target);
  // The terminal view: a writer of text handed to write, which returns
  // false once it cannot take more; utf8: pictures in braille.
  std::unique_ptr<PageWriter> (*show)(
      bool utf8, bool dotGrid, std::function<bool(std::string_view)> write);
};

// The writers of the file format outputs::FileFormatFor finds for a name,
// or null.
const OutputFormat* FileFormatFor(const std::filesystem::path& path);
// The labels as text for a terminal.
const OutputFormat& TerminalFormat();

// A PDF written to an open descriptor (a filter's standard output) page
// after page as they come, never to a file of its own. After Finish,
// status says whether all of it was written.
class DescriptorPdf : public PageWriter {
 public:
  DescriptorPdf(const Paper& paper, double dotMm, const SheetPlacement* sheet,
                int fd);
  ~DescriptorPdf() override;
  DescriptorPdf(const DescriptorPdf&) = delete;
  DescriptorPdf& operator=(const DescriptorPdf&) = delete;
  void Page(const PageView& page) override;
  void Finish() override;
  const GroupStatus& status() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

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

// Puts the files a writer made in group in place, as WriteFiles does once
// every page is written.
WriteOutcome CommitFiles(const OutputFormat& format, FileGroup& group,
                         const std::filesystem::path& target);

}  // namespace vantrel::render
