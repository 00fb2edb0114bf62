// A print command is a spooler, and a spooler takes whole jobs: the run's
// bytes are kept in a spool file of our own, and the command is started
// once, when the program ends, with the whole run as its input. It must
// end with status 0 having read all of it; otherwise Retry starts it again
// with the whole run, and the spool file is kept, so nothing is lost. One
// still at work when the printer is let go is left to finish (it may yet
// deliver the job), and nothing tells the user to send the job again.
// With a renderer for the command, the spool file is first rendered into
// a PDF of our own, and the command gets that; a renderer that fails is a
// job that failed, and the spool file stays.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/error_numbers.h"
#include "platform/host/child_process.h"
#include "platform/host/files.h"
#include "platform/host/printer_ports.h"
#include "platform/plural.h"

namespace vantrel {
namespace {

constexpr int endPauseMs = 5;
// How long a stopped renderer has to remove its files before it is killed.
constexpr int stopWaitMs = 2000;
// The most of the command's own messages that the report repeats.
constexpr size_t messageBytes = 2000;

// A name for mkostemps in the temporary folder; absolute, so that the
// report says where a kept job is from anywhere.
std::string TemporaryName(const char* name) {
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::absolute(TemporaryFolder(), error);
  return ((error ? TemporaryFolder() : folder) / name).lexically_normal();
}

// Its messages on one line, as the report shows them.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += " / ";
    } else {
      line += c;
    }
  }
  return line;
}

class CommandPrinter : public PrinterPort {
 public:
  explicit CommandPrinter(PrinterTarget target) : target_(std::move(target)) {}
  ~CommandPrinter() override { CloseWithin(0); }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  int16_t Send(std::string_view bytes) override;
  int16_t Finish() override;
  void CloseWithin(int waitMs) override;
  bool Completed() const override { return !printable_; }
  bool MayStillPrint() const override { return leftRunning_; }
  std::string Report() const override;

 private:
  int16_t Start();
  // Renders the spool file into renderedPath_ for the command.
  int16_t Render();
  // Waits, within the time-out, for the command started last to end.
  int16_t AwaitEnd();
  // What the command that ended did with the job; 0 when it took it all.
  int16_t Settle();
  void RemoveSpool();
  std::string What() const { return CommandText(target_.command); }

  PrinterTarget target_;
  int spoolFd_ = -1;
  std::string spoolPath_;
  unsigned long long spooled_ = 0;     // bytes of the run not printed yet
  bool printable_ = false;             // they hold more than resets
  std::string spoolProblem_;           // why the last output could not be kept
  std::string renderedPath_;           // the PDF the command is given
  unsigned long long inputBytes_ = 0;  // of what the command is given
  std::string rendererSaid_;           // what the renderer said
  std::string renderedPages_;          // "2 pages"

  // The command while it runs: its input (the spool file, opened for it
  // alone, so that how far it read shows) and its messages.
  ChildProcess child_;
  int inputFd_ = -1;
  int logFd_ = -1;
  unsigned long long taken_ = 0;
  std::string messages_;
  std::string jobProblem_;  // why the last job failed

  std::string done_;          // what the last job that went through said
  bool leftRunning_ = false;  // let go of while the command was at work
};

int16_t CommandPrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  // A run that goes on while its job is still at work (the box at the end
  // led back to the main menu): the job must not take in the new bytes,
  // nor be sent again with them once it has printed.
  if (child_.Running()) {
    const int16_t error = AwaitEnd();
    if (error == errorDeviceTimeout) return error;
    if (error == 0) RemoveSpool();
  }
  if (spoolFd_ < 0) {
    spoolPath_ = TemporaryName("vantrel-job-XXXXXX.prn");
    spoolFd_ = mkostemps(spoolPath_.data(), 4, O_CLOEXEC | O_APPEND);
    if (spoolFd_ < 0) {
      const int error = errno;
      spoolProblem_ = "vantrel: the print job could not be kept in " +
                      TemporaryFolder().string() + ": " + std::strerror(error);
      spoolPath_.clear();
      return FileErrorNumber(error);
    }
  }
  size_t kept = 0;
  if (const int error =
          AppendWhole(spoolFd_, bytes, static_cast<off_t>(spooled_), kept)) {
    spooled_ += kept;
    spoolProblem_ = "vantrel: the print job could not be kept in " +
                    spoolPath_ + ": " + std::strerror(error);
    return FileErrorNumber(error);
  }
  spooled_ += bytes.size();
  printable_ = printable_ || !OnlyResets(bytes);
  spoolProblem_.clear();
  return 0;
}

int16_t CommandPrinter::Render() {
  if (!renderedPath_.empty()) unlink(renderedPath_.c_str());
  renderedPath_ = TemporaryName("vantrel-job-XXXXXX.pdf");
  const int fd = mkostemps(renderedPath_.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    jobProblem_ = "vantrel: the print job could not be rendered in " +
                  TemporaryFolder().string() + ": " + std::strerror(errno);
    renderedPath_.clear();
    return errorDeviceIo;
  }
  close(fd);
  ChildSetup setup;
  setup.words = target_.commandRenderer;
  setup.words.insert(setup.words.end(),
                     {"-o", renderedPath_, spoolPath_, "--report-fd",
                      std::to_string(reportFdInChild)});
  // Its words, and the report it writes, in memory: nothing is left on a
  // disk.
  const int logFd = memfd_create("vantrel-render messages", MFD_CLOEXEC);
  const int reportFd = memfd_create("vantrel-render report", MFD_CLOEXEC);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  setup.inFd = nullFd;
  setup.logFd = logFd;
  setup.reportFd = reportFd;
  ChildProcess renderer;
  const int error = renderer.Start(setup);
  if (nullFd >= 0) close(nullFd);
  const auto closeAll = [&] {
    if (logFd >= 0) close(logFd);
    if (reportFd >= 0) close(reportFd);
  };
  if (error == 0) {
    // However long a long run takes; the user can still end the program,
    // which stops the renderer (it removes its own temporary files).
    try {
      renderer.Wait(target_.signals);
    } catch (...) {
      renderer.Stop(stopWaitMs);
      closeAll();
      throw;
    }
  }
  // The pages it made, and what it said, for the report.
  const ChildReport report = ReadChildReport(reportFd, messageBytes);
  renderedPages_.clear();
  if (report.done) {
    if (const auto pages = report.done->Get("pages");
        pages && !pages->empty()) {
      renderedPages_ = Plural(std::atoll(pages->c_str()), "page");
    }
  }
  rendererSaid_ = report.Notes(true, " / ");
  // One not ours, or ended before its report: its own words.
  if (!report.done && rendererSaid_.empty()) {
    rendererSaid_ = ReadChildLog(logFd, messageBytes, " / ");
  }
  closeAll();
  if (error != 0 || !renderer.EndedWell()) {
    jobProblem_ =
        "vantrel: the run could not be rendered for " + What() + ": " +
        (error != 0 ? CommandText(target_.commandRenderer) +
                          " could not be started: " + std::strerror(error)
         : rendererSaid_.empty() ? "the renderer failed"
                                 : rendererSaid_);
    unlink(renderedPath_.c_str());
    renderedPath_.clear();
    return errorDeviceIo;
  }
  return 0;
}

int16_t CommandPrinter::Start() {
  std::string path = spoolPath_;
  inputBytes_ = spooled_;
  if (!target_.commandRenderer.empty()) {
    if (const int16_t error = Render()) return error;
    path = renderedPath_;
    std::error_code sizeError;
    inputBytes_ = std::filesystem::file_size(path, sizeError);
    if (sizeError) inputBytes_ = 0;
  }
  inputFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (inputFd_ < 0) {
    jobProblem_ = "vantrel: the print job in " + path +
                  " could not be read: " + std::strerror(errno);
    return errorDeviceIo;
  }
  std::string logPath = TemporaryName("vantrel-messages-XXXXXX");
  logFd_ = mkostemp(logPath.data(), O_CLOEXEC | O_APPEND);
  // Read back when it ends; no file is left behind.
  if (logFd_ >= 0) unlink(logPath.c_str());
  // Its own messages would scribble over the full-screen display.
  ChildSetup setup;
  setup.words = target_.command;
  setup.search = true;
  setup.inFd = inputFd_;
  setup.logFd = logFd_;
  const int error = child_.Start(setup);
  if (error != 0) {
    // The spool and the log go unused: the failure to start is the one told.
    close(inputFd_);
    inputFd_ = -1;
    if (logFd_ >= 0) close(logFd_);
    logFd_ = -1;
    jobProblem_ = "vantrel: the printer command " + What() +
                  " could not be started: " + std::strerror(error);
    return errorDeviceIo;
  }
  return 0;
}

int16_t CommandPrinter::AwaitEnd() {
  const PrinterClock::time_point deadline = DeadlineIn(target_.timeoutMs);
  while (!child_.Ended()) {
    const int left = MsLeft(deadline);
    if (left <= 0) {
      // Still at work, perhaps on a slow queue: Retry waits for it again.
      jobProblem_ = "vantrel: " + What() + " was still running after " +
                    std::to_string(target_.timeoutMs) + " ms";
      return errorDeviceTimeout;
    }
    PausePrinter(target_.signals, std::min(left, endPauseMs));
  }
  return Settle();
}

int16_t CommandPrinter::Settle() {
  // How far it read its input: the offset of the file it was given.
  const off_t offset = lseek(inputFd_, 0, SEEK_CUR);
  taken_ = offset < 0
               ? 0
               : std::min<unsigned long long>(
                     static_cast<unsigned long long>(offset), inputBytes_);
  close(inputFd_);
  inputFd_ = -1;
  messages_.clear();
  if (logFd_ >= 0) {
    char bytes[messageBytes];
    const ssize_t n = pread(logFd_, bytes, sizeof bytes, 0);
    if (n > 0) messages_ = OneLine(std::string(bytes, static_cast<size_t>(n)));
    close(logFd_);
    logFd_ = -1;
  }
  const std::string said = messages_.empty() ? "" : "; it said: " + messages_;
  const bool exitedWell = child_.EndedWell();
  const std::string what =
      target_.commandRenderer.empty()
          ? ""
          : " (the PDF of the sheets" +
                (renderedPages_.empty() ? "" : ", " + renderedPages_) + ")";
  if (!exitedWell || taken_ < inputBytes_) {
    jobProblem_ = "vantrel: " + What() + " took " + std::to_string(taken_) +
                  " of " + ByteCount(inputBytes_) + " of the print job" + what +
                  " and " + child_.HowItEnded() + said;
    return errorDeviceIo;
  }
  done_ = "vantrel: " + ByteCount(taken_) + what + " sent to " + What() +
          ", which " + child_.HowItEnded() + said;
  if (!rendererSaid_.empty()) done_ += "; " + rendererSaid_;
  jobProblem_.clear();
  return 0;
}

int16_t CommandPrinter::Finish() {
  if (!printable_ && !child_.Running()) {
    RemoveSpool();  // nothing to print: no job
    return 0;
  }
  if (!child_.Running()) {
    if (const int16_t error = Start()) return error;
  }
  if (const int16_t error = AwaitEnd()) return error;
  RemoveSpool();
  return 0;
}

void CommandPrinter::RemoveSpool() {
  if (spoolFd_ >= 0) close(spoolFd_);
  spoolFd_ = -1;
  if (!spoolPath_.empty()) unlink(spoolPath_.c_str());
  spoolPath_.clear();
  if (!renderedPath_.empty()) unlink(renderedPath_.c_str());
  renderedPath_.clear();
  spooled_ = 0;
  printable_ = false;
}

// A job not sent stays in its spool file, for the user to send by hand.
// A command still at work is not waited for beyond the time-out Finish
// gave it, nor stopped: it may be about to hand the job to its queue. One
// that was at work at the time-out may have ended since, while the user
// read the box: it is looked at again, and its job settled.
void CommandPrinter::CloseWithin(int) {
  if (child_.Running() && child_.Ended() && Settle() == 0) RemoveSpool();
  if (child_.Running()) leftRunning_ = true;
  if (!printable_) RemoveSpool();
  // A command still at work reads the PDF through its input, which stays
  // open; the name is ours to remove. A job kept is kept as its spool file.
  if (!renderedPath_.empty()) unlink(renderedPath_.c_str());
  renderedPath_.clear();
  if (spoolFd_ >= 0) close(spoolFd_);
  spoolFd_ = -1;
  if (inputFd_ >= 0) close(inputFd_);
  inputFd_ = -1;
  if (logFd_ >= 0) close(logFd_);
  logFd_ = -1;
}

std::string CommandPrinter::Report() const {
  if (leftRunning_) {
    return "vantrel: " + What() +
           " was still running when the program ended, so the job may still "
           "print: lpstat -o shows whether it is queued (the print job of " +
           ByteCount(spooled_) + " stays in " + spoolPath_ + ")";
  }
  std::string line =
      !spoolProblem_.empty() ? spoolProblem_
      : !jobProblem_.empty() ? jobProblem_
      : printable_ && !child_.Running()
          ? "vantrel: the run ended before its print job was sent"
          : done_;
  if (printable_ && !spoolPath_.empty()) {
    line += std::string(line.empty() ? "vantrel: " : "; ") + "the print job (" +
            ByteCount(spooled_) + ") is kept in " + spoolPath_;
    // While the command is at work, sending it again could print it twice.
    if (!child_.Running() && target_.commandRenderer.empty()) {
      line += "; send it with " + What() + " < " + ShellWord(spoolPath_);
    } else if (!child_.Running()) {
      std::vector<std::string> words = target_.commandRenderer;
      words.front() = std::filesystem::path(words.front()).filename();
      words.insert(words.end(), {"-o", "sheets.pdf", spoolPath_});
      line += "; render it with " + CommandText(words) + " and send it with " +
              What() + " < sheets.pdf";
    }
  }
  return line;
}

}  // namespace

std::unique_ptr<PrinterPort> MakeCommandPrinter(PrinterTarget target) {
  return std::make_unique<CommandPrinter>(std::move(target));
}

}  // namespace vantrel
