// A renderer of our own as the printer: a child process that turns the
// printer bytes into a file. It is started after the resets sent at
// start-up (held back, so that a program that prints nothing starts no
// renderer), unless one was started before the run to settle its sheet
// product, which then takes the run; it gets every output through a pipe as it
// is sent, so neither this program's memory nor its start pays for the
// rendering. Every output that goes through is also kept in a spool file
// without a name, which goes however the program ends: when the renderer fails,
// at Finish or mid-run, Retry starts a new one fed first with the spool, so the
// whole run is rendered again. An output the spool cannot take is a printer
// failure, as for a full printer file, and Retry sends it again. Finish closes
// the pipe and waits for the child, which must end with status 0. What it made
// and said comes in its report (--report-fd), kept in a memory file; its
// standard error goes to another, for a child that ended before it could
// report. Letting go of an unfinished run stops the child, which removes its
// own temporary files, unless it had its file in place by then: its report says
// which.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/host/child_process.h"
#include "platform/host/files.h"
#include "platform/host/printer_ports.h"
#include "platform/host/renderer_child.h"
#include "platform/plural.h"

namespace vantrel {
namespace {

constexpr int pollSliceMs = 100;
// How long a stopped renderer has to remove its files before it is killed.
constexpr int stopWaitMs = 2000;
// The most of the renderer's messages that the report repeats.
constexpr size_t messageBytes = 4000;
// The piece of the spool read back at a time for a new renderer.
constexpr size_t spoolPieceBytes = 1 << 16;

// " (2 pages)" as the report gives them, or nothing.
std::string PagesMade(const ChildReport& report) {
  if (!report.done) return {};
  const std::optional<std::string> pages = report.done->Get("pages");
  if (!pages || pages->empty()) return {};
  const long long count = std::atoll(pages->c_str());
  return " (" + Plural(count, "page") + ")";
}

class RendererPrinter : public PrinterPort {
 public:
  explicit RendererPrinter(PrinterTarget target) : target_(std::move(target)) {}
  ~RendererPrinter() override { CloseWithin(0); }
  RendererPrinter(const RendererPrinter&) = delete;
  RendererPrinter& operator=(const RendererPrinter&) = delete;

  int16_t Send(std::string_view bytes) override;
  int16_t Finish() override;
  void CloseWithin(int waitMs) override;
  bool Completed() const override {
    return finished_ || (!started_ && held_.empty());
  }
  std::string Report() const override;
  bool RunLost() const override {
    return started_ && !finished_ && madeAtStop_.empty();
  }
  std::string MadeFile() const override;

 private:
  // A renderer at work on the run: the first at its first output that
  // prints, a new one after a failure, fed first with the spool.
  int16_t Resume();
  int16_t Start();
  // Appends bytes to the spool.
  int16_t Keep(std::string_view bytes);
  int16_t FailToKeep(int error);
  // Forgets the spool from length on: the next output is kept there.
  void Unkeep(off_t length);
  int16_t Write(std::string_view bytes);
  // Stops a renderer still at work; what it had made by then is kept.
  void Stop();
  // What the renderer said; when it failed, how it ended if it said
  // nothing.
  std::string Said(bool failed) const;
  void Fail(const std::string& problem, int16_t error = errorDeviceIo);
  void ClosePipe();
  std::string Target() const { return target_.renderedFile.string(); }

  PrinterTarget target_;
  std::string held_;      // resets not sent yet
  bool started_ = false;  // an output that prints was sent
  bool finished_ = false;
  ChildProcess child_;
  int pipeFd_ = -1;  // the renderer's input, while it may go on
  int logFd_ = -1;
  int reportFd_ = -1;
  std::string madeAtStop_;  // pages of a file it had made when stopped
  bool made_ = false;       // the last Finish made the file
  int spoolFd_ = -1;
  off_t spooled_ = 0;    // the outputs of the run that went through
  std::string problem_;  // why this run failed
  int16_t failure_ = 0;  // and its error number
  std::string report_;   // what its Finish said
};

int16_t RendererPrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (finished_) {  // a new run
    finished_ = false;
    report_.clear();
  }
  problem_.clear();
  if (!started_) {
    if (OnlyResets(bytes) && held_.size() + bytes.size() <= 64) {
      held_.append(bytes);
      return 0;
    }
    started_ = true;
  }
  if (const int16_t error = Resume()) return error;
  // Kept first: a renderer never has an output that Retry sends again.
  const off_t before = spooled_;
  if (const int16_t error = Keep(bytes)) return error;
  if (const int16_t error = Write(bytes)) {
    Unkeep(before);
    return error;
  }
  return 0;
}

int16_t RendererPrinter::Resume() {
  if (pipeFd_ >= 0) return 0;
  if (spoolFd_ < 0) {
    spoolFd_ = OpenUnnamedFile(TemporaryFolder());
    if (spoolFd_ < 0) return FailToKeep(errno);
    spooled_ = 0;
  }
  if (!held_.empty()) {
    if (const int16_t error = Keep(held_)) return error;
    held_.clear();
  }
  if (const int16_t error = Start()) return error;
  std::string piece(spoolPieceBytes, '\0');
  for (off_t at = 0; at < spooled_;) {
    const size_t size =
        static_cast<size_t>(std::min<off_t>(spooled_ - at, spoolPieceBytes));
    const ssize_t n = pread(spoolFd_, piece.data(), size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      Stop();
      Fail(std::string("its bytes could not be read back: ") +
           std::strerror(error));
      return failure_;
    }
    if (const int16_t error =
            Write(std::string_view(piece.data(), static_cast<size_t>(n)))) {
      return error;
    }
    at += n;
  }
  return 0;
}

int16_t RendererPrinter::Keep(std::string_view bytes) {
  size_t kept = 0;
  if (const int error = AppendWhole(spoolFd_, bytes, spooled_, kept)) {
    Unkeep(spooled_);
    return FailToKeep(error);
  }
  spooled_ += static_cast<off_t>(bytes.size());
  return 0;
}

int16_t RendererPrinter::FailToKeep(int error) {
  // As for a printer file: a full disk is out of paper.
  Fail("its bytes could not be kept in " + TemporaryFolder().string() + ": " +
           std::strerror(error),
       FileErrorNumber(error));
  return failure_;
}

void RendererPrinter::Unkeep(off_t length) {
  // A cut that fails only leaves disk in use: what lies beyond length is
  // never read back, and the next output is written over it.
  (void)ftruncate(spoolFd_, length);
  (void)lseek(spoolFd_, length, SEEK_SET);
  spooled_ = length;
}

int16_t RendererPrinter::Start() {
  // One started before the run, its product settled, takes it first.
  std::shared_ptr<RendererChild> renderer = std::move(target_.startedRenderer);
  int error = 0;
  if (!renderer) {
    renderer = std::make_shared<RendererChild>();
    // Ignored as we ignore it, a file-size limit is a write error of the
    // printer output, as for a printer file.
    error = StartRenderer(target_.renderer, true, *renderer);
  }
  if (error != 0) {
    Fail("the renderer " + target_.renderer[0] +
         " could not be started: " + std::strerror(error));
    return errorDeviceIo;
  }
  // Read back when it ends, from memory: nothing is left on a disk.
  if (logFd_ >= 0) close(logFd_);
  logFd_ = std::exchange(renderer->logFd, -1);
  if (reportFd_ >= 0) close(reportFd_);
  reportFd_ = std::exchange(renderer->reportFd, -1);
  pipeFd_ = std::exchange(renderer->inputFd, -1);
  child_ = std::move(renderer->process);
  madeAtStop_.clear();
  return 0;
}

int16_t RendererPrinter::Write(std::string_view bytes) {
  // The renderer is our own and reads all it is given, so no time-out: a
  // slow one is waited for with the signals let in.
  while (!bytes.empty()) {
    const ssize_t written =
        WriteWithoutSigpipe(pipeFd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      pollfd watch{pipeFd_, POLLOUT, 0};
      PollPrinter(target_.signals, watch, pollSliceMs);
      continue;
    }
    // EPIPE: it ended before the run did; what it said tells why.
    ClosePipe();
    child_.Wait(target_.signals);
    Fail("the renderer stopped before the run's end: " + Said(true));
    return errorDeviceIo;
  }
  return 0;
}

std::string RendererPrinter::Said(bool failed) const {
  const ChildReport report = ReadChildReport(reportFd_, messageBytes);
  // Each note as it stands: the input is our pipe, not worth a name.
  std::string said = report.Notes(false, "; ");
  // A child that ended before its report (one not ours, or killed) has its
  // own words on standard error.
  if (!report.done && said.empty())
    said = ReadChildLog(logFd_, messageBytes, "; ");
  if (!failed || !said.empty()) return said;
  return "vantrel-render " + child_.HowItEnded();
}

void RendererPrinter::Fail(const std::string& problem, int16_t error) {
  problem_ = "vantrel: the printer output was not written: " + problem;
  failure_ = error;
}

void RendererPrinter::ClosePipe() {
  if (pipeFd_ >= 0) close(pipeFd_);
  pipeFd_ = -1;
}

int16_t RendererPrinter::Finish() {
  if (finished_) return 0;
  problem_.clear();
  if (!started_) {
    // The resets alone: no empty page, and the name stays free.
    if (!held_.empty()) {
      report_ = "vantrel: nothing was printed; " + Target() + " was not made";
    }
    held_.clear();
    finished_ = true;
    return 0;
  }
  if (const int16_t error = Resume()) return error;
  ClosePipe();  // the end of its input: it renders what is left
  child_.Wait(target_.signals);
  if (!child_.EndedWell()) {
    // A name taken while the run went on is the user's to move away.
    Fail(
        Said(true),
        FilesInTheWay(target_.renderedFile, target_.renderedFilePerPage).empty()
            ? errorDeviceIo
            : errorFileAlreadyExists);
    return failure_;
  }
  // A run ended before its first label: the renderer made no file (its
  // --if-printed).
  const ChildReport report = ReadChildReport(reportFd_, messageBytes);
  const std::string said = Said(false);
  made_ = !(report.done && report.done->Get("made") == "no");
  if (!made_) {
    report_ = "vantrel: nothing was printed; " + Target() + " was not made" +
              (said.empty() ? "" : "; " + said);
  } else {
    report_ = "vantrel: printer output rendered to " + Target() +
              PagesMade(report) + (said.empty() ? "" : "; " + said);
  }
  started_ = false;
  finished_ = true;
  CloseWithin(0);
  return 0;
}

void RendererPrinter::Stop() {
  if (!child_.Running()) return;
  // Stopped before its input ends, so that it never takes a part for the
  // whole run, it removes its temporary files and makes no output; one
  // that does not stop in time is killed. One that had its file in place
  // by then says so, and the file stays: it holds what had been sent.
  child_.Stop(stopWaitMs);
  ClosePipe();
  const ChildReport report = ReadChildReport(reportFd_, messageBytes);
  if (report.done && report.done->Get("made") == "yes") {
    madeAtStop_ = PagesMade(report);
  }
}

void RendererPrinter::CloseWithin(int) {
  target_.startedRenderer.reset();
  Stop();
  ClosePipe();
  if (logFd_ >= 0) close(logFd_);
  logFd_ = -1;
  if (reportFd_ >= 0) close(reportFd_);
  reportFd_ = -1;
  if (spoolFd_ >= 0) close(spoolFd_);
  spoolFd_ = -1;
}

std::string RendererPrinter::Report() const {
  if (!problem_.empty()) return problem_;
  if (finished_) return report_;
  if (!madeAtStop_.empty()) {
    return "vantrel: printer output rendered to " + Target() + madeAtStop_ +
           " as the run was stopped, with what had been sent";
  }
  if (started_ || !held_.empty()) {
    return "vantrel: " + Target() +
           " was not made: the run did not come to its end";
  }
  return {};
}

std::string RendererPrinter::MadeFile() const {
  return (finished_ && made_) || !madeAtStop_.empty() ? Target()
                                                      : std::string();
}

}  // namespace

std::unique_ptr<PrinterPort> MakeRendererPrinter(PrinterTarget target) {
  return std::make_unique<RendererPrinter>(std::move(target));
}

}  // namespace vantrel
