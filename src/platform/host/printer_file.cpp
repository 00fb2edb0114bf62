// A printer file, appended to so that the output of earlier runs stays.
// Every output is written when it is sent, so a failure is that output's
// own, and a failed output is taken out of the file again: Retry sends it
// whole, Ignore leaves no part of it. The file is locked from the first
// byte to the end of the run, so two runs never mix their labels, and the
// run counts as printed only once the file is synced.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/host/printer_ports.h"

namespace vantrel {
namespace {

constexpr int lockPauseMs = 20;

class FilePrinter : public PrinterPort {
 public:
  explicit FilePrinter(PrinterTarget target) : target_(std::move(target)) {}
  ~FilePrinter() override { CloseWithin(0); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  int16_t Send(std::string_view bytes) override;
  int16_t Finish() override;
  void CloseWithin(int waitMs) override;
  bool Completed() const override { return !unfinished_; }
  std::string Report() const override;

 private:
  int16_t Open();
  std::string Name() const {
    return "the printer file " + target_.path.string();
  }

  PrinterTarget target_;
  int fd_ = -1;       // open and locked
  off_t length_ = 0;  // the file's length after the last whole output
  unsigned long long bytesSent_ = 0;
  bool unfinished_ = false;  // bytes written and not synced yet
  int16_t syncError_ = 0;    // a sync failed: what is in the file is not known
  std::string lastProblem_;
};

int16_t FilePrinter::Open() {
  // Not blocking: a path that has become a FIFO since start-up must not
  // hold the program in open() where neither Ctrl-C nor the time-out
  // reach it.
  fd_ = open(target_.path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
             0644);
  if (fd_ < 0) {
    const int error = errno;
    lastProblem_ =
        "vantrel: " + Name() + " could not be opened: " + std::strerror(error);
    return FileErrorNumber(error);
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    lastProblem_ = "vantrel: " + target_.path.string() +
                   " is no longer a plain file; start the program again to "
                   "print to it as a device";
    return errorDeviceIo;
  }
  // Another run printing to it is waited for as a busy printer is.
  const PrinterClock::time_point deadline = DeadlineIn(target_.timeoutMs);
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks: printed to all the same.
    if (errno != EWOULDBLOCK) break;
    const int left = MsLeft(deadline);
    if (left <= 0) {
      close(fd_);
      fd_ = -1;
      lastProblem_ = "vantrel: " + Name() +
                     " was still in use by another run after " +
                     std::to_string(target_.timeoutMs) + " ms";
      return errorDeviceTimeout;
    }
    PausePrinter(target_.signals, std::min(left, lockPauseMs));
  }
  length_ = fstat(fd_, &st) == 0 ? st.st_size : 0;
  return 0;
}

int16_t FilePrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (fd_ < 0) {
    if (const int16_t error = Open()) return error;
  }
  size_t kept = 0;
  if (const int error = AppendWhole(fd_, bytes, length_, kept)) {
    lastProblem_ =
        "vantrel: writing to " + Name() + " failed: " + std::strerror(error);
    if (kept > 0) {
      // Counted, so that nothing is claimed that is not there.
      length_ += static_cast<off_t>(kept);
      bytesSent_ += kept;
      unfinished_ = true;
      lastProblem_ += "; part of that output stays in the file";
    }
    return FileErrorNumber(error);
  }
  length_ += static_cast<off_t>(bytes.size());
  bytesSent_ += bytes.size();
  unfinished_ = true;
  lastProblem_.clear();
  return 0;
}

int16_t FilePrinter::Finish() {
  // A sync that failed once may have dropped bytes for good; a second
  // try could succeed without them.
  if (syncError_ != 0) return syncError_;
  if (fd_ < 0) return 0;
  // The sync's own error is kept: the close after it may change errno.
  int error = 0;
  while (fsync(fd_) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    syncError_ = FileErrorNumber(error);
    lastProblem_ =
        "vantrel: " + Name() +
        " could not be written to its disk: " + std::strerror(error) +
        "; bytes of this run may be missing from it";
    return syncError_;
  }
  unfinished_ = false;
  return 0;
}

void FilePrinter::CloseWithin(int) {
  if (fd_ < 0) return;
  // Not finished: the run is being given up, and Finish is where a lost
  // write is told.
  close(fd_);
  fd_ = -1;
}

std::string FilePrinter::Report() const {
  return SentReport(lastProblem_, bytesSent_,
                    "vantrel: printer output appended to " +
                        target_.path.string() + " (" + ByteCount(bytesSent_) +
                        ")");
}

}  // namespace

std::unique_ptr<PrinterPort> MakeFilePrinter(PrinterTarget target) {
  return std::make_unique<FilePrinter>(std::move(target));
}

}  // namespace vantrel
