// The input is read in pieces. A regular file with one job wanted is read
// twice: once to find the jobs, once to render the one wanted. A pipe cannot
// be read again, so the wanted job (for the last, each job in turn, until
// the next begins) is kept in an unnamed temporary file, which goes with
// the program however it ends. Every job is rendered as it comes.
#include "render/render_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/host/files.h"
#include "platform/plural.h"
#include "platform/printable.h"
#include "render/braille.h"
#include "render/page_stream.h"
#include "render/pager.h"
#include "render/paper_choice.h"
#include "render/writers.h"
#include "sheets/sheet_sizes.h"

namespace vantrel::render {

namespace fs = std::filesystem;

namespace {

constexpr size_t pieceSize = size_t{1} << 16;

// The start of a message line: the program and the input's name, or for a
// print system's filter the kind of message it is.
std::string Lead(const RenderRequest& request, std::string_view kind,
                 const std::string& name = {}) {
  if (request.filterMessages) return std::string(kind) + ": ";
  return name.empty() ? "vantrel-render: " : "vantrel-render: " + name + ": ";
}

// A failure that ends the rendering: its exit code and its message.
struct Trouble {
  int code = 1;
  std::string message;
};

class Input {
 public:
  Input(const fs::path& path, const std::string& name, RenderHost& host)
      : name_(name), host_(host) {
    // A FIFO is opened without waiting for its writer, which is then
    // waited for as its bytes are, with the signals let in.
    fd_ = path == "-" ? STDIN_FILENO
                      : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) Fail(errno);
    struct stat info {};
    regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
               lseek(fd_, 0, SEEK_CUR) >= 0;
  }
  ~Input() {
    if (fd_ > STDIN_FILENO) close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool regular() const { return regular_; }
  int fd() const { return fd_; }

  // Up to size bytes; 0 at the end.
  size_t Read(char* buffer, size_t size) {
    for (;;) {
      if (!regular_) host_.WaitToRead(fd_);
      const ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR && errno != EAGAIN) Fail(errno);
    }
  }

 private:
  [[noreturn]] void Fail(int error) {
    throw Trouble{1, "cannot read " + name_ + ": " + std::strerror(error)};
  }

  std::string name_;
  RenderHost& host_;
  int fd_ = -1;
  bool regular_ = false;
};

// Reads the input to its end, telling onStart(job, offset) where each job
// after the first begins and handing every byte to onBytes(bytes, job),
// jobs counted from 1. Returns the number of jobs.
template <class OnStart, class OnBytes>
size_t Scan(Input& input, RenderHost& host, OnStart onStart, OnBytes onBytes) {
  JobFinder finder;
  std::vector<size_t> starts;
  std::vector<char> buffer(pieceSize);
  // The bytes not yet settled: a reset may still begin a job in them.
  std::string held;
  size_t heldAt = 0;
  size_t job = 1;
  for (;;) {
    host.Check();
    const size_t got = input.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    const std::string_view piece(buffer.data(), got);
    starts.clear();
    finder.Feed(piece, starts);
    held.append(piece);
    const std::string_view view(held);
    size_t from = heldAt;
    for (const size_t start : starts) {
      onBytes(view.substr(from - heldAt, start - from), job);
      onStart(++job, start);
      from = start;
    }
    const size_t settled = finder.settled();
    onBytes(view.substr(from - heldAt, settled - from), job);
    held.erase(0, settled - heldAt);
    heldAt = settled;
  }
  onBytes(std::string_view(held), job);
  return job;
}

// An unnamed file in the temporary directory for the job being kept.
class Spool {
 public:
  explicit Spool(const std::string& name) : name_(name) {
    const std::string directory = TemporaryFolder().string();
    fd_ = OpenUnnamedFile(directory);
    if (fd_ < 0) {
      throw Trouble{1, "cannot keep " + name + " while it is read: " +
                           directory + ": " + std::strerror(errno)};
    }
  }
  ~Spool() { close(fd_); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Starts again, for the job that begins at offset in the stream.
  void Restart(size_t offset) {
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) Fail(errno);
    size_ = 0;
    offset_ = offset;
  }
  void Add(std::string_view bytes, size_t job) {
    if (bytes.empty()) return;
    if (size_ + bytes.size() > spooledJobLimit) {
      throw Trouble{1, name_ + ": job " + std::to_string(job) +
                           " is longer than " +
                           std::to_string(spooledJobLimit >> 30) +
                           " GiB; save the stream to a file to render it"};
    }
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) Fail(written < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<size_t>(written));
      size_ += static_cast<size_t>(written);
    }
  }
  int fd() const { return fd_; }
  size_t size() const { return size_; }
  size_t offset() const { return offset_; }

 private:
  [[noreturn]] void Fail(int error) {
    throw Trouble{1, "cannot keep " + name_ +
                         " while it is read: " + std::strerror(error)};
  }

  std::string name_;
  int fd_ = -1;
  size_t size_ = 0;
  size_t offset_ = 0;
};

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

// Counts what each page holds and draws nothing: for the job list.
class NoPages : public PageSink {
 public:
  void Page(const PageView&) override {}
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
      auto pdf = std::make_unique<DescriptorPdf>(request_.paper, sheet_,
                                                 request_.outputFd);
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
    writer_ = format_->open(request_.paper, request_.dpi, sheet_, group_,
                            request_.output);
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

// The chosen bytes interpreted onto pages that go to the request's
// output as each is finished.
class Rendition {
 public:
  Rendition(const RenderRequest& request, const SheetPlacement* sheet,
            RenderHost& host, std::ostream& out, size_t offset)
      : request_(request),
        sheet_(sheet),
        host_(host),
        offset_(offset),
        group_(request.replace) {
    PageSink* pages = nullptr;
    if (request.output.empty() && request.outputFd < 0) {
      std::setlocale(LC_CTYPE, "");
      // Standard output is paged when it is a terminal.
      const bool toStdout = &out == &std::cout;
      if (toStdout) std::cout.flush();
      view_ =
          TerminalFormat().show(LocaleIsUtf8(), request.dotGrid,
                                [this, toStdout, &out](std::string_view text) {
                                  if (toStdout) return pager_.Write(text);
                                  out << text;
                                  return static_cast<bool>(out);
                                });
      pages = view_.get();
    } else {
      // Rendered over its own earlier output: every earlier page goes.
      files_.emplace(request_, sheet, group_);
      pages = &*files_;
    }
    pages_ = pages;
  }

  // The first bytes are held until the paper is chosen from them.
  void Feed(std::string_view bytes) {
    bytes_ += bytes.size();
    if (interpreter_) return interpreter_->Feed(bytes);
    head_.append(bytes);
    if (watch_.Feed(bytes)) Start();
  }

  int Finish(const std::string& name, const std::string& which,
             std::ostream& err) {
    if (!interpreter_) Start();
    const StreamReport report = interpreter_->Finish();
    stream_->End();
    std::vector<std::string> messages = report.Messages();
    for (std::string& message : stream_->Messages()) {
      messages.push_back(std::move(message));
    }
    // On sheets what is cut off at a label's edge is told by the sheets.
    auto outside = sheet_ != nullptr
                       ? std::nullopt
                       : OutsideThePaper(width_->widest(), request_.paper);
    if (outside) {
      messages.push_back(std::move(*outside));
    }
    for (const std::string& message : messages) {
      // A cut stream is the fault a print system's job log must show.
      const bool cut = message.rfind("the stream ends inside", 0) == 0;
      err << Lead(request_, cut ? "ERROR" : "WARNING", name) << message << "\n";
    }
    if (view_) {
      pager_.Close();
      return view_->ok() ? 0 : 1;
    }
    const std::string output = Printable(request_.output.string());
    // Nothing is in place before the commit, so a run with nothing printed
    // leaves no file, whatever pages it finished.
    if (request_.ifPrinted && !stream_->printed()) {
      err << "vantrel-render: " << name << ": nothing was printed; " << output
          << " was not made\n";
      return 0;
    }
    if (const std::string ink = files_->InkLine(); !ink.empty()) {
      err << Lead(request_, "WARNING", name) << ink << "\n";
    }
    const WriteOutcome written = files_->Commit();
    if (!written.status.ok()) {
      err << Lead(request_, "ERROR") << Printable(written.status.message)
          << "\n";
      return 1;
    }
    const size_t pages = files_->Pages(stream_->pages());
    if (request_.filterMessages) {
      err << "INFO: " << Plural(pages, "page") << " rendered from " << bytes_
          << " bytes of ESC/P\n";
      return 0;
    }
    err << "vantrel-render: " << output << ": " << Plural(pages, "page") << ", "
        << Plural(stream_->pictures(),
                  labelRun_ || sheet_ ? "label" : "picture")
        << ", from " << which << " in " << name << "\n";
    return 0;
  }

 private:
  void Start() {
    const StreamLook look = LookAtStream(head_, request_.characters);
    labelRun_ = look.labelRun;
    PrinterSetup setup;
    // On sheets the sheet is the paper.
    if (request_.choosePaper && sheet_ == nullptr) {
      const PaperChoice choice = ChoosePaper(look);
      request_.paper = choice.paper;
      setup.rightMargin = choice.rightMargin;
    }
    checked_ = std::make_unique<CheckedPages>(*pages_, host_);
    // On sheets each page of the stream is a label.
    stream_ = std::make_unique<PageStream>(
        sheet_ != nullptr ? LabelPaper() : request_.paper, *checked_);
    width_ = std::make_unique<WidthWatch>(*stream_);
    setup.characters = request_.characters;
    setup.formLength = PrintableHeight(request_.paper);
    setup.offset = offset_;
    interpreter_ = std::make_unique<StreamInterpreter>(setup, *width_);
    interpreter_->Feed(head_);
    std::string().swap(head_);
  }

  RenderRequest request_;  // its paper the one chosen
  const SheetPlacement* sheet_;
  RenderHost& host_;
  size_t offset_ = 0;
  std::string head_;
  size_t bytes_ = 0;  // fed
  PaperWatch watch_;
  bool labelRun_ = false;
  PageSink* pages_ = nullptr;
  Pager pager_;
  std::unique_ptr<PageWriter> view_;
  FileGroup group_;
  std::optional<FileWriter> files_;
  std::unique_ptr<CheckedPages> checked_;
  std::unique_ptr<PageStream> stream_;
  std::unique_ptr<WidthWatch> width_;
  std::unique_ptr<StreamInterpreter> interpreter_;
};

// Renders the bytes from begin to end of fd, which is read from begin on.
void FeedSpan(int fd, size_t begin, size_t end, const std::string& name,
              RenderHost& host, Rendition& rendition) {
  std::vector<char> buffer(pieceSize);
  for (size_t at = begin; at < end;) {
    host.Check();
    const ssize_t got =
        pread(fd, buffer.data(), std::min(buffer.size(), end - at),
              static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw Trouble{1, "cannot read " + name + ": " + std::strerror(errno)};
    }
    if (got == 0) break;  // the file was cut short meanwhile
    rendition.Feed({buffer.data(), static_cast<size_t>(got)});
    at += static_cast<size_t>(got);
  }
}

void ListJobs(Input& input, const RenderRequest& request, RenderHost& host,
              std::ostream& out) {
  NoPages none;
  std::unique_ptr<PageStream> pages;
  std::unique_ptr<StreamInterpreter> interpreter;
  size_t begin = 0;
  const auto startJob = [&](size_t at) {
    pages = std::make_unique<PageStream>(request.paper, none);
    PrinterSetup setup;
    setup.characters = request.characters;
    setup.formLength = PrintableHeight(request.paper);
    setup.offset = at;
    interpreter = std::make_unique<StreamInterpreter>(setup, *pages);
    begin = at;
  };
  size_t end = 0;
  const auto endJob = [&](size_t job, size_t at) {
    interpreter->Finish();
    pages->End();
    out << "job " << job << ": bytes " << begin << " to " << at << ", "
        << Plural(pages->pictures(), "picture") << ", "
        << Plural(pages->texts(), "line") << " of text\n";
  };
  startJob(0);
  const size_t jobs = Scan(
      input, host,
      [&](size_t job, size_t at) {
        endJob(job - 1, at);
        startJob(at);
      },
      [&](std::string_view bytes, size_t) {
        interpreter->Feed(bytes);
        end += bytes.size();
      });
  endJob(jobs, end);
}

int Render(const RenderRequest& request, const SheetPlacement* sheet,
           const std::string& name, RenderHost& host, std::ostream& out,
           std::ostream& err) {
  Input input(request.input, name, host);
  if (request.listJobs) {
    ListJobs(input, request, host, out);
    return out ? 0 : 1;
  }
  if (request.jobs == JobChoice::All) {
    Rendition rendition(request, sheet, host, out, 0);
    const size_t jobs = Scan(
        input, host, [](size_t, size_t) {},
        [&](std::string_view bytes, size_t) { rendition.Feed(bytes); });
    return rendition.Finish(name, "all " + Plural(jobs, "job"), err);
  }
  const bool last = request.jobs == JobChoice::Last;
  const size_t wanted = static_cast<size_t>(request.jobNumber);
  // Where the job wanted begins and ends, and the jobs in all.
  size_t begin = 0, end = 0, jobs = 0, scanned = 0;
  std::optional<Spool> spool;
  if (input.regular()) {
    jobs = Scan(
        input, host,
        [&](size_t job, size_t at) {
          if (last || job == wanted) begin = at;
          if (!last && job == wanted + 1) end = at;
        },
        [&scanned](std::string_view bytes, size_t) {
          scanned += bytes.size();
        });
  } else {
    spool.emplace(name);
    jobs = Scan(
        input, host,
        [&](size_t job, size_t at) {
          if (last || job == wanted) spool->Restart(at);
        },
        [&](std::string_view bytes, size_t job) {
          if (last || job == wanted) spool->Add(bytes, job);
        });
  }
  if (!last && (wanted < 1 || wanted > jobs)) {
    err << "vantrel-render: " << name << " holds " << Plural(jobs, "job")
        << "; there is no job " << request.jobNumber << "\n";
    return 2;
  }
  const std::string which = "job " + std::to_string(last ? jobs : wanted) +
                            " of " + std::to_string(jobs);
  if (spool) {
    Rendition rendition(request, sheet, host, out, spool->offset());
    FeedSpan(spool->fd(), 0, spool->size(), name, host, rendition);
    return rendition.Finish(name, which, err);
  }
  // A file that grows meanwhile is rendered as far as it was read.
  if (end == 0) end = scanned;  // the job wanted is the last
  Rendition rendition(request, sheet, host, out, begin);
  FeedSpan(input.fd(), begin, end, name, host, rendition);
  return rendition.Finish(name, which, err);
}

}  // namespace

Interpreted InterpretJobs(std::string_view bytes,
                          const std::vector<JobSpan>& jobs, const Paper& paper,
                          const CharacterSet& characters, bool choosePaper) {
  Interpreted result;
  // The chosen jobs follow one another as one stream: the paper stays where
  // the last one left it, as on the printer.
  const size_t begin = jobs.empty() ? 0 : jobs.front().begin;
  const size_t end = jobs.empty() ? 0 : jobs.back().end;
  const std::string_view chosen = bytes.substr(begin, end - begin);
  const StreamLook look = LookAtStream(chosen, characters);
  result.labelRun = look.labelRun;
  result.paper = paper;
  PrinterSetup setup;
  if (choosePaper) {
    const PaperChoice choice = ChoosePaper(look);
    result.paper = choice.paper;
    setup.rightMargin = choice.rightMargin;
  }
  setup.characters = characters;
  setup.formLength = PrintableHeight(result.paper);
  setup.offset = begin;
  WidthWatch watch(result.model);
  const StreamReport report = Interpret(chosen, setup, watch);
  result.messages = report.Messages();
  if (auto outside = OutsideThePaper(watch.widest(), result.paper)) {
    result.messages.push_back(std::move(*outside));
  }
  return result;
}

void RenderHost::WaitToRead(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  while (poll(&wanted, 1, -1) < 0 && errno == EINTR) {
  }
}

bool ListSheets(const std::vector<std::string>& words, std::ostream& out,
                std::ostream& err) {
  const sheets::SheetCatalog catalog =
      sheets::LoadSheets(sheets::TemplateFolders());
  for (const std::string& note : catalog.notes) {
    err << "vantrel-render: " << Printable(note) << "\n";
  }
  if (catalog.passedOver > 0) {
    err << "vantrel-render: "
        << Plural(static_cast<size_t>(catalog.passedOver), "product")
        << " with round, elliptic, CD or roll labels passed over\n";
  }
  const std::optional<sheets::LabelSize> size = sheets::ReadLabelSize(words);
  const auto matches = size ? sheets::SheetsOfSize(catalog, *size)
                            : sheets::MatchSheets(catalog, words);
  for (const sheets::SheetTemplate* sheet : matches) {
    out << Printable(sheets::SheetLine(*sheet)) << "\n";
  }
  if (matches.empty() && size) {
    err << "vantrel-render: no label sheet product has labels "
        << (size->secondMm > 0 ? "of " + size->Text() + " (either way round, "
                               : size->Text() + " wide or high (")
        << "within " << sheets::labelSizeToleranceMm << " mm)\n";
  } else if (matches.empty()) {
    err << "vantrel-render: no label sheet product holds every word given\n";
  }
  return !matches.empty();
}

int RenderPrinterFile(const RenderRequest& request, std::ostream& out,
                      std::ostream& err, RenderHost* host) {
  if (request.listSheets) {
    return ListSheets(request.sheetWords, out, err) ? 0 : 1;
  }
  // The product is settled before a byte is read: standard input is read
  // once.
  SheetChoice sheet;
  if (!request.sheet.name.empty()) {
    sheet = ChooseSheet(request.sheet, sheets::TemplateFolders());
    // A check says only why a product is refused: the rendering that
    // follows it tells the rest.
    if (!sheet.note.empty() && !request.checkSheet) {
      err << Lead(request, "WARNING") << Printable(sheet.note) << "\n";
    }
    if (!sheet.ok) {
      err << Lead(request, "ERROR") << Printable(sheet.problem) << "\n";
      return 2;
    }
  }
  if (request.checkSheet) return 0;
  RenderHost plain;
  const std::string name = request.input == "-"
                               ? "standard input"
                               : Printable(request.input.string());
  try {
    return Render(request, sheet.ok ? &sheet.placement : nullptr, name,
                  host != nullptr ? *host : plain, out, err);
  } catch (const Trouble& trouble) {
    err << Lead(request, "ERROR") << Printable(trouble.message) << "\n";
    return trouble.code;
  }
}

}  // namespace vantrel::render
