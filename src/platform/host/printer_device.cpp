// A printer device: a character device (a line printer, a serial line, a
// terminal used as a printer) or a FIFO, written raw and without blocking,
// so a printer that takes nothing ends in a time-out the user can answer,
// never in a hung program. A time-out keeps the device open, so Retry goes
// on with the same reader; an error lets go of it, so Retry opens it again.
//
// Bytes written to a FIFO (or a socket) are not yet printed: they wait in
// the pipe until the reader takes them, and are lost if it goes away. The
// bytes still queued are sampled after each output and before letting go,
// which gives the part of the run known to be taken: always a beginning of
// it, and frozen once the FIFO is let go of with bytes unread.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#if __has_include(<linux/lp.h>)
#include <linux/lp.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/host/printer_ports.h"

namespace vantrel {
namespace {

// The status lines of a parallel port as LPGETSTATUS reports them.
#ifdef LP_POUTPA
constexpr int paperOutLine = LP_POUTPA;
constexpr int selectedLine = LP_PSELECD;
constexpr int noErrorLine = LP_PERRORP;
#else
constexpr int paperOutLine = 0x20;
constexpr int selectedLine = 0x10;
constexpr int noErrorLine = 0x08;
#endif

// Pauses between tries to open a busy device, while a device that says it
// is ready still refuses bytes, and the slices of a wait for it.
constexpr int openPauseMs = 20;
constexpr int refusedPauseMs = 5;
constexpr int pollSliceMs = 100;

// The line-printer status byte, or -1 where the device has none (a serial
// port, a plain character device).
int LinePrinterStatus(int fd) {
#ifdef LPGETSTATUS
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) == 0) return status & 0xff;
#else
  (void)fd;  // used only where the status can be asked
#endif
  return -1;
}

std::string StatusWords(int status) {
  if (status < 0) return {};
  if (status & paperOutLine) return " (out of paper)";
  if (!(status & selectedLine)) return " (off-line)";
  if (!(status & noErrorLine)) return " (printer error)";
  return {};
}

// What lets a user write to the device: the group that may write to it,
// else the usual printer group.
std::string AccessRemedy(const struct stat& st) {
  std::string group = "lp";
  if ((st.st_mode & S_IWGRP) && st.st_gid != 0) {
    if (const struct group* entry = getgrgid(st.st_gid)) group = entry->gr_name;
  }
  return "; add your user to the " + group + " group (sudo usermod -aG " +
         group + " $USER) and log in again";
}

// Open errors that a printer being switched on, plugged in or freed can
// mend within the time-out.
bool MayMendInTime(int error) {
  return error == ENOENT || error == ENXIO || error == ENODEV ||
         error == EBUSY || error == EAGAIN || error == EIO;
}

class DevicePrinter : public PrinterPort {
 public:
  explicit DevicePrinter(PrinterTarget target) : target_(std::move(target)) {}
  ~DevicePrinter() override { CloseWithin(0); }
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  int16_t Send(std::string_view bytes) override;
  int16_t Finish() override;
  void CloseWithin(int waitMs) override;
  bool Completed() const override { return !unfinished_; }
  unsigned long long PendingBytes() const override {
    return accepted_ - taken_;
  }
  std::string Report() const override;

 private:
  int16_t Open();
  // Closes the device, keeps why for Report and returns number.
  int16_t CloseOnFailure(int16_t number, std::string why);
  // Gives a serial line its own output modes back and closes the device.
  void CloseDevice();
  // Waits up to waitMs until the device has taken every byte; 0, or the
  // error number of a device that has not.
  int16_t WaitUntilTaken(int waitMs);
  // The bytes written to a FIFO or socket that its reader has not taken,
  // or -1 when that cannot be told.
  long long QueuedBytes() const;
  // Moves taken_ on by what the reader has taken since.
  void SampleTaken();
  std::string Path() const { return target_.path.string(); }

  PrinterTarget target_;
  int fd_ = -1;
  bool isLinePrinter_ = false;  // answers the line-printer ioctls
  bool restoreModes_ = false;   // a terminal whose modes were changed
  termios savedModes_{};
  unsigned long long bytesSent_ = 0;
  bool unfinished_ = false;  // bytes sent since the last Finish

  // Counted in the bytes of the outputs that went through (accepted_):
  // how many of them from the start the readers are known to have taken.
  unsigned long long accepted_ = 0;
  unsigned long long taken_ = 0;
  bool queueKnown_ = false;  // a FIFO or socket: its queue can be sampled
  // Let go of with bytes unread: whether its reader takes them is not known.
  bool readerLost_ = false;
  // Since the device was opened: accepted_ then, the bytes written, and
  // those of failed outputs (sent again whole on Retry, so not counted).
  unsigned long long openedAt_ = 0;
  unsigned long long written_ = 0;
  unsigned long long notCounted_ = 0;
  unsigned long long inOutput_ = 0;  // of the output being sent
  std::string lastProblem_;
};

int16_t DevicePrinter::Open() {
  struct stat st;
  const bool exists = stat(target_.path.c_str(), &st) == 0;
  isLinePrinter_ = false;
  // A printer that is busy or switched off, or a FIFO nobody reads yet, may
  // come round within the time-out.
  const PrinterClock::time_point deadline = DeadlineIn(target_.timeoutMs);
  for (;;) {
    fd_ = open(target_.path.c_str(),
               O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    std::string problem = "vantrel: the printer " + Path() +
                          " could not be opened: " + std::strerror(error);
    if (!MayMendInTime(error)) {
      if ((error == EACCES || error == EPERM) && exists) {
        problem += AccessRemedy(st);
      }
      lastProblem_ = std::move(problem);
      return error == ENOSPC ? errorOutOfPaper : errorDeviceIo;
    }
    const int left = MsLeft(deadline);
    if (left <= 0) {
      if (error == ENXIO && exists && S_ISFIFO(st.st_mode)) {
        problem += " (nothing reads from it)";
      }
      lastProblem_ = std::move(problem);
      return errorDeviceTimeout;
    }
    PausePrinter(target_.signals, std::min(left, openPauseMs));
  }
  openedAt_ = accepted_;
  written_ = notCounted_ = inOutput_ = 0;
  queueKnown_ =
      fstat(fd_, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  if (isatty(fd_)) {
    // A serial line would turn each 10 into 13 10 and spoil graphics bytes.
    termios modes;
    if (tcgetattr(fd_, &modes) == 0) {
      savedModes_ = modes;
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      restoreModes_ = tcsetattr(fd_, TCSANOW, &modes) == 0;
    }
  } else if (fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode)) {
    // A line printer with an error or out of paper then fails the write
    // instead of holding it for ever.
#ifdef LPABORT
    // A device that is no line printer refuses it and is none the worse.
    ioctl(fd_, LPABORT, 1);
#endif
    isLinePrinter_ = LinePrinterStatus(fd_) >= 0;
  }
  return 0;
}

// Closed, so that Retry opens the printer again.
void DevicePrinter::CloseDevice() {
  SampleTaken();
  if (taken_ < accepted_) readerLost_ = true;
  // At once, never waiting for a stalled line to drain: bytes already
  // queued were taken raw when they were written.
  // On the way out, with nothing left to do if the line refuses its modes
  // or its close: what was not taken is known already (readerLost_).
  if (restoreModes_) tcsetattr(fd_, TCSANOW, &savedModes_);
  restoreModes_ = false;
  close(fd_);
  fd_ = -1;
}

int16_t DevicePrinter::CloseOnFailure(int16_t number, std::string why) {
  CloseDevice();
  lastProblem_ = std::move(why);
  return number;
}

long long DevicePrinter::QueuedBytes() const {
  int queued = 0;
  if (ioctl(fd_, FIONREAD, &queued) != 0) {
    // A socket tells its unread bytes as its output queue.
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return -1;
  }
  return queued;
}

void DevicePrinter::SampleTaken() {
  if (fd_ < 0 || readerLost_) return;
  if (!queueKnown_) {
    taken_ = accepted_;  // a device takes what it is given
    return;
  }
  const long long queued = QueuedBytes();
  if (queued < 0) return;
  // The bytes of failed outputs may be anywhere before the queue: counted
  // as coming first, so that the part known taken is never too large.
  const unsigned long long out =
      written_ - std::min<unsigned long long>(written_, queued);
  const unsigned long long left = notCounted_ + inOutput_;
  const unsigned long long counted = out > left ? out - left : 0;
  taken_ = std::max(taken_, std::min(accepted_, openedAt_ + counted));
}

int16_t DevicePrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (fd_ < 0) {
    if (const int16_t error = Open()) return error;
  }
  // The bytes of an output that fails are sent again whole on Retry.
  struct OutputEnd {
    DevicePrinter& port;
    size_t size;
    bool through = false;
    ~OutputEnd() {
      if (through) {
        port.accepted_ += size;
      } else {
        port.notCounted_ += port.inOutput_;
      }
      port.inOutput_ = 0;
      if (through) port.SampleTaken();
    }
  } end{*this, bytes.size()};
  size_t done = 0;
  PrinterClock::time_point deadline = DeadlineIn(target_.timeoutMs);
  bool saidReady = false;
  while (done < bytes.size()) {
    const ssize_t written =
        WriteWithoutSigpipe(fd_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      bytesSent_ += static_cast<unsigned long long>(written);
      written_ += static_cast<unsigned long long>(written);
      inOutput_ += static_cast<unsigned long long>(written);
      unfinished_ = true;
      deadline = DeadlineIn(target_.timeoutMs);
      saidReady = false;
      continue;
    }
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    const bool nothingTaken = error == EAGAIN || error == EWOULDBLOCK;
    const int status = isLinePrinter_ ? LinePrinterStatus(fd_) : -1;
    const int16_t number = LinePrinterError(status, error);
    const int left = MsLeft(deadline);
    if (number != errorDeviceTimeout || left <= 0) {
      if (nothingTaken) {
        // Kept open: a reader that is only slow goes on with the same
        // stream on Retry.
        lastProblem_ = "vantrel: the printer " + Path() + " took no byte for " +
                       std::to_string(target_.timeoutMs) + " ms" +
                       StatusWords(status);
        return number;
      }
      return CloseOnFailure(
          number, "vantrel: writing to the printer " + Path() +
                      " failed: " + std::strerror(error) + StatusWords(status));
    }
    if (!nothingTaken) {
      // Off-line: it may be switched on again within the time-out.
      PausePrinter(target_.signals, std::min(left, openPauseMs));
      continue;
    }
    // Some drivers always report ready; do not spin on them.
    if (saidReady)
      PausePrinter(target_.signals, std::min(left, refusedPauseMs));
    pollfd waitFor{fd_, POLLOUT, 0};
    saidReady =
        PollPrinter(target_.signals, waitFor, std::min(left, pollSliceMs)) > 0;
  }
  lastProblem_.clear();
  end.through = true;
  return 0;
}

// Letting go of a device at once could cut off the end of a slow job that
// still sits in its driver; a FIFO's reader, given the moment, shows that
// it took what is left in the pipe.
int16_t DevicePrinter::WaitUntilTaken(int waitMs) {
  const PrinterClock::time_point deadline = DeadlineIn(waitMs);
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  if (queueKnown_) {
    for (;;) {
      SampleTaken();
      if (taken_ >= accepted_ || QueuedBytes() == 0) return 0;
      // A reader that went away takes nothing more.
      pollfd waitFor{fd_, POLLOUT, 0};
      if (poll(&waitFor, 1, 0) > 0 && (waitFor.revents & (POLLERR | POLLHUP)))
        break;
      const int left = MsLeft(deadline);
      if (left <= 0) break;
      PausePrinter(target_.signals, std::min(left, openPauseMs));
    }
    lastProblem_ = "vantrel: the printer " + Path() +
                   " had not taken the last " + ByteCount(accepted_ - taken_) +
                   " after " + std::to_string(waitMs) + " ms";
    return errorDeviceTimeout;
  }
  if (!S_ISCHR(st.st_mode)) return 0;
  const bool isTerminal = isatty(fd_);
  for (;;) {
    if (isTerminal) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return 0;
    } else {
      pollfd waitFor{fd_, POLLOUT, 0};
      const int left = MsLeft(deadline);
      if (PollPrinter(target_.signals, waitFor, std::min(left, pollSliceMs)) >
          0) {
        if (waitFor.revents & POLLOUT) return 0;
        break;  // hung up or failed: nothing more will be taken
      }
    }
    const int left = MsLeft(deadline);
    if (left <= 0) break;
    if (isTerminal) PausePrinter(target_.signals, std::min(left, openPauseMs));
  }
  const int status = isLinePrinter_ ? LinePrinterStatus(fd_) : -1;
  lastProblem_ = "vantrel: the printer " + Path() +
                 " had not taken the last bytes after " +
                 std::to_string(waitMs) + " ms" + StatusWords(status);
  return LinePrinterError(status, 0);
}

int16_t DevicePrinter::Finish() {
  if (fd_ >= 0) {
    // What is left in a FIFO stays there for its reader; only a moment
    // given at CloseWithin waits for it to be read.
    if (!queueKnown_) {
      if (const int16_t error = WaitUntilTaken(target_.timeoutMs)) {
        return error;
      }
    }
    CloseDevice();
  }
  unfinished_ = false;
  return 0;
}

void DevicePrinter::CloseWithin(int waitMs) {
  if (fd_ < 0) return;
  if (waitMs > 0) WaitUntilTaken(waitMs);
  CloseDevice();
}

std::string DevicePrinter::Report() const {
  return SentReport(
      lastProblem_, bytesSent_,
      "vantrel: " + ByteCount(bytesSent_) + " sent to the printer " + Path());
}

}  // namespace

int16_t LinePrinterError(int status, int writeError) {
  if (status >= 0) {
    if (status & paperOutLine) return errorOutOfPaper;
    if (!(status & selectedLine)) return errorDeviceTimeout;
    if (!(status & noErrorLine)) return errorDeviceIo;
  }
  if (writeError == 0 || writeError == EAGAIN || writeError == EWOULDBLOCK) {
    return errorDeviceTimeout;
  }
  return writeError == ENOSPC ? errorOutOfPaper : errorDeviceIo;
}

std::unique_ptr<PrinterPort> MakeDevicePrinter(PrinterTarget target) {
  return std::make_unique<DevicePrinter>(std::move(target));
}

}  // namespace vantrel
