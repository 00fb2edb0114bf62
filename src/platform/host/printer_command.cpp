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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/error_numbers.h"
#include "platform/host/files.h"
#include "platform/host/printer_ports.h"

namespace vantrel {
namespace {

constexpr int endPauseMs = 5;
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
  std::string HowItEnded() const;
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
  pid_t child_ = -1;
  int inputFd_ = -1;
  int logFd_ = -1;
  int waitStatus_ = 0;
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
  if (child_ >= 0) {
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
  std::vector<std::string> words = target_.commandRenderer;
  words.insert(words.end(), {"-o", renderedPath_, spoolPath_});
  std::string logPath = TemporaryName("vantrel-messages-XXXXXX");
  const int logFd = mkostemp(logPath.data(), O_CLOEXEC | O_APPEND);
  if (logFd >= 0) unlink(logPath.c_str());
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = -1;
  const int error =
      SpawnPrinterProgram(words, false, nullFd, logFd, false, pid);
  if (nullFd >= 0) close(nullFd);
  int status = -1;
  if (error == 0) {
    // However long a long run takes; the user can still end the program,
    // which stops the renderer (it removes its own temporary files).
    try {
      for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) {
          status = -1;
          break;
        }
        PausePrinter(target_.signals, endPauseMs);
      }
    } catch (...) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      if (logFd >= 0) close(logFd);
      throw;
    }
  }
  // Its closing line gives the pages made; the rest is for the report.
  rendererSaid_.clear();
  renderedPages_.clear();
  if (logFd >= 0) {
    char bytes[messageBytes];
    const ssize_t n = pread(logFd, bytes, sizeof bytes, 0);
    const std::string said(bytes, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    const std::string own = "vantrel-render: ";
    size_t start = 0;
    while (start < said.size()) {
      const size_t end = std::min(said.find('\n', start), said.size());
      std::string line = said.substr(start, end - start);
      start = end + 1;
      if (line.starts_with(own)) line.erase(0, own.size());
      if (line.starts_with(renderedPath_ + ": ")) {
        line.erase(0, renderedPath_.size() + 2);
        renderedPages_ = line.substr(0, line.find(','));
      } else if (!line.empty()) {
        rendererSaid_ += (rendererSaid_.empty() ? "" : " / ") + line;
      }
    }
    close(logFd);
  }
  if (error != 0 || status == -1 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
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
  pid_t pid = -1;
  const int error =
      SpawnPrinterProgram(target_.command, true, inputFd_, logFd_, false, pid);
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
  child_ = pid;
  return 0;
}

int16_t CommandPrinter::AwaitEnd() {
  const PrinterClock::time_point deadline = DeadlineIn(target_.timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child_, &status, WNOHANG);
    if (ended == child_) {
      waitStatus_ = status;
      break;
    }
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) {  // reaped by someone else
      waitStatus_ = -1;
      break;
    }
    const int left = MsLeft(deadline);
    if (left <= 0) {
      // Still at work, perhaps on a slow queue: Retry waits for it again.
      jobProblem_ = "vantrel: " + What() + " was still running after " +
                    std::to_string(target_.timeoutMs) + " ms";
      return errorDeviceTimeout;
    }
    PausePrinter(target_.signals, std::min(left, endPauseMs));
  }
  child_ = -1;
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
  const bool exitedWell = waitStatus_ != -1 && WIFEXITED(waitStatus_) &&
                          WEXITSTATUS(waitStatus_) == 0;
  const std::string what =
      target_.commandRenderer.empty()
          ? ""
          : " (the PDF of the sheets" +
                (renderedPages_.empty() ? "" : ", " + renderedPages_) + ")";
  if (!exitedWell || taken_ < inputBytes_) {
    jobProblem_ = "vantrel: " + What() + " took " + std::to_string(taken_) +
                  " of " + ByteCount(inputBytes_) + " of the print job" + what +
                  " and " + HowItEnded() + said;
    return errorDeviceIo;
  }
  done_ = "vantrel: " + ByteCount(taken_) + what + " sent to " + What() +
          ", which " + HowItEnded() + said;
  if (!rendererSaid_.empty()) done_ += "; " + rendererSaid_;
  jobProblem_.clear();
  return 0;
}

std::string CommandPrinter::HowItEnded() const {
  if (waitStatus_ == -1) return "ended with a status that is not known";
  if (WIFSIGNALED(waitStatus_)) {
    return "was killed by signal " + std::to_string(WTERMSIG(waitStatus_));
  }
  return "exited with status " + std::to_string(WEXITSTATUS(waitStatus_));
}

int16_t CommandPrinter::Finish() {
  if (!printable_ && child_ < 0) {
    RemoveSpool();  // nothing to print: no job
    return 0;
  }
  if (child_ < 0) {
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
// gave it, nor stopped: it may be about to hand the job to its queue.
void CommandPrinter::CloseWithin(int) {
  if (child_ >= 0) leftRunning_ = true;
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
      : printable_ && child_ < 0
          ? "vantrel: the run ended before its print job was sent"
          : done_;
  if (printable_ && !spoolPath_.empty()) {
    line += std::string(line.empty() ? "vantrel: " : "; ") + "the print job (" +
            ByteCount(spooled_) + ") is kept in " + spoolPath_;
    // While the command is at work, sending it again could print it twice.
    if (child_ < 0 && target_.commandRenderer.empty()) {
      line += "; send it with " + What() + " < " + ShellWord(spoolPath_);
    } else if (child_ < 0) {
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
