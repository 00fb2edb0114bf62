#include "render/render_pipeline.h"

#include <clocale>
#include <ostream>

#include "platform/printable.h"
#include "render/braille.h"
#include "render/pager.h"
#include "render/render_input.h"

namespace vantrel::render {

namespace fs = std::filesystem;

// Asks the host before each page, which may take a while to draw.
class CheckedPages : public PageSink {
 public:
  CheckedPages(PageSink& pages, RenderHost& host)
      : pages_(pages), host_(host) {}
  void Page(const PageView& page) override {
    host_.Check();
    pages_.Page(page);
  }

 private:
  PageSink& pages_;
  RenderHost& host_;
};

// The file writer, opened when its first page is finished: an output that
// may not replace a file finds the file in its way before it writes.
class FileWriter : public PageSink {
 public:
  FileWriter(const RenderRequest& request, const SheetPlacement* sheet,
             FileGroup& group)
      : request_(request),
        format_(FileFormatFor(request.output)),
        sheet_(sheet),
        group_(group) {}
  void Page(const PageView& page) override {
    Open();
    if (sheet_) {
      ink_.Label(page, sheet_->box);
      if (!page.onPage.empty() || !page.texts.empty()) {
        labels_ = page.number + 1;
      }
    }
    writer_->Page(page);
  }
  // The pages made: on a sheet, the sheets its labels take.
  size_t Pages(size_t streamPages) const {
    return sheet_ ? SheetCount(*sheet_, labels_) : streamPages;
  }
  // What was cut off at the labels' edges, or empty.
  std::string InkLine() const { return ink_.Line(); }
  // After the last page: the files in place, or why not.
  WriteOutcome Commit() {
    Open();
    writer_->Finish();
    if (descriptor_ != nullptr) return {descriptor_->status(), 1};
    return CommitFiles(*format_, group_, request_.output);
  }

 private:
  void Open() {
    if (writer_) return;
    if (request_.outputFd >= 0) {
      auto pdf = std::make_unique<DescriptorPdf>(request_.paper, request_.dotMm,
                                                 sheet_, request_.outputFd);
      descriptor_ = pdf.get();
      writer_ = std::move(pdf);
      return;
    }
    if (!request_.replace) {
      const std::vector<fs::path> inTheWay =
          FilesInTheWay(*format_, request_.output);
      if (!inTheWay.empty()) {
        throw Trouble{1, inTheWay.front().string() + " already exists"};
      }
    }
    writer_ = format_->open(request_.paper, request_.dpi, request_.dotMm,
                            sheet_, group_, request_.output);
  }

  const RenderRequest& request_;
  const OutputFormat* format_;  // null for a descriptor
  const SheetPlacement* sheet_;
  InkCheck ink_;
  size_t labels_ = 0;  // up to the last with ink
  FileGroup& group_;
  std::unique_ptr<PageWriter> writer_;
  DescriptorPdf* descriptor_ = nullptr;  // the writer, when it is one
};

Rendition::Rendition(const RenderRequest& request, const SheetPlacement* sheet,
                     RenderHost& host, std::ostream& out, Pager* pager,
                     size_t offset)
    : request_(request),
      sheet_(sheet),
      host_(host),
      offset_(offset),
      pager_(pager),
      group_(request.replace) {
  if (request.output.empty() && request.outputFd < 0) {
    std::setlocale(LC_CTYPE, "");
    view_ = TerminalFormat().show(LocaleIsUtf8(), request.dotGrid,
                                  [this, &out](std::string_view text) {
                                    if (pager_) return pager_->Write(text);
                                    out << text;
                                    return static_cast<bool>(out);
                                  });
    pages_ = view_.get();
  } else {
    // Rendered over its own earlier output: every earlier page goes.
    files_ = std::make_unique<FileWriter>(request_, sheet, group_);
    pages_ = files_.get();
  }
}

Rendition::~Rendition() = default;

void Rendition::Feed(std::string_view bytes) {
  bytes_ += bytes.size();
  if (interpreter_) return interpreter_->Feed(bytes);
  head_.append(bytes);
  if (watch_.Feed(bytes)) Start();
}

RenderResult Rendition::Finish(const std::string& name,
                               const std::string& which,
                               RenderMessages& messages) {
  if (!interpreter_) Start();
  const StreamReport report = interpreter_->Finish();
  stream_->End();
  std::vector<std::string> said = report.Messages();
  for (std::string& message : stream_->Messages()) {
    said.push_back(std::move(message));
  }
  // On sheets what is cut off at a label's edge is told by the sheets.
  auto outside = sheet_ != nullptr
                     ? std::nullopt
                     : OutsideThePaper(width_->widest(), request_.paper);
  if (outside) said.push_back(std::move(*outside));
  if (auto below = BelowTheSheet(stream_->deepest(), request_.paper)) {
    if (sheet_ == nullptr) said.push_back(std::move(*below));
  }
  for (const std::string& message : said) {
    // A cut stream is the fault a print system's job log must show.
    const bool cut = message.rfind("the stream ends inside", 0) == 0;
    messages.Say(cut ? Severity::Error : Severity::Warning, name, message);
  }
  RenderResult result;
  if (view_) {
    if (pager_) pager_->Close();
    result.exitCode = view_->ok() ? 0 : 1;
    return result;
  }
  result.rendered = true;
  result.printed = stream_->printed();
  result.labels = labelRun_ || sheet_ != nullptr;
  result.pictures =
      result.labels ? stream_->labelPictures() : stream_->pictures();
  result.which = which;
  result.bytes = bytes_;
  // Nothing is in place before the commit, so a run with nothing printed
  // leaves no file, whatever pages it finished.
  if (request_.ifPrinted && !result.printed) return result;
  if (const std::string ink = files_->InkLine(); !ink.empty()) {
    messages.Say(Severity::Warning, name, ink);
  }
  const WriteOutcome written = files_->Commit();
  if (!written.status.ok()) {
    messages.Say(Severity::Error, {}, Printable(written.status.message));
    result.exitCode = 1;
    return result;
  }
  result.made = true;
  result.pages = files_->Pages(stream_->pages());
  return result;
}

void Rendition::Start() {
  const StreamLook look = LookAtStream(head_, request_.characters);
  labelRun_ = look.labelRun;
  PrinterSetup setup;
  // On sheets the sheet is the paper.
  if (sheet_ == nullptr && (request_.choosePaper || request_.paper.cutSheet)) {
    const PaperChoice choice = request_.choosePaper
                                   ? ChoosePaper(look)
                                   : PageOnSheet(look, request_.paper);
    request_.paper = choice.paper;
    setup.rightMargin = choice.rightMargin;
  }
  checked_ = std::make_unique<CheckedPages>(*pages_, host_);
  // On sheets each page of the stream is a label.
  stream_ = std::make_unique<PageStream>(
      sheet_ != nullptr ? LabelPaper() : request_.paper, *checked_);
  width_ = std::make_unique<WidthWatch>(*stream_);
  setup.characters = request_.characters;
  setup.formLength = PowerOnFormLength(request_.paper);
  setup.offset = offset_;
  interpreter_ = std::make_unique<StreamInterpreter>(setup, *width_);
  interpreter_->Feed(head_);
  std::string().swap(head_);
}

}  // namespace vantrel::render
