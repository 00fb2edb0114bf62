// LPT1: on the host. A regular file (or a name not there yet) is appended
// to, so the output of earlier runs stays. A character device or FIFO is
// written raw and without blocking, so a printer that takes nothing ends in
// a time-out the user can answer, never in a hung program.
#include "platform/host/host_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vantrel {
namespace {

constexpr int16_t kTimeOut = 24;
constexpr int16_t kOutOfPaper = 27;
constexpr int16_t kIoError = 57;

// Pauses between tries to open a busy device, and while a device that says
// it is ready still refuses bytes.
constexpr int kOpenPauseMs = 20;
constexpr int kRefusedPauseMs = 5;
constexpr int kPollSliceMs = 100;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

void PauseMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A FIFO whose reader went away would raise SIGPIPE and end the program;
// the failure is taken as the error EPIPE instead.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, oldSet, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  errno = error;
  return written;
}

}  // namespace

HostPrinter::HostPrinter(PrinterTarget target) : target_(std::move(target)) {}

HostPrinter::~HostPrinter() { Close(); }

int16_t HostPrinter::OpenIfNeeded() {
  if (fd_ >= 0) return 0;
  const std::string path = target_.path.string();
  struct stat st;
  isDevice_ = stat(target_.path.c_str(), &st) == 0 &&
              (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  if (!isDevice_) {
    fd_ = open(target_.path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
      const int error = errno;
      lastProblem_ = "Vantrel: the printer file " + path +
                     " could not be opened: " + std::strerror(error);
      return error == ENOSPC ? kOutOfPaper : kIoError;
    }
    return 0;
  }
  // A printer that is busy or switched off, or a FIFO nobody reads yet, may
  // come round within the time-out.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(target_.timeoutMs);
  for (;;) {
    fd_ = open(target_.path.c_str(),
               O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) break;
    const int error = errno;
    const int left = MsLeft(deadline);
    if (left <= 0) {
      lastProblem_ = "Vantrel: the printer " + path +
                     " could not be opened: " + std::strerror(error);
      if (error == EACCES) {
        lastProblem_ += " (add yourself to the lp group)";
      } else if (error == ENXIO && S_ISFIFO(st.st_mode)) {
        lastProblem_ += " (nothing reads from it)";
      }
      return kTimeOut;
    }
    PauseMs(std::min(left, kOpenPauseMs));
  }
  // A serial line would turn each 10 into 13 10 and spoil graphics bytes.
  termios modes;
  if (isatty(fd_) && tcgetattr(fd_, &modes) == 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(fd_, TCSANOW, &modes);
  }
  return 0;
}

int16_t HostPrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (const int16_t error = OpenIfNeeded()) return error;
  const std::string path = target_.path.string();
  auto fail = [&](int16_t number, std::string why) {
    // Closed, so that Retry opens the printer again.
    close(fd_);
    fd_ = -1;
    lastProblem_ = std::move(why);
    return number;
  };
  const auto timeout = std::chrono::milliseconds(target_.timeoutMs);
  Clock::time_point deadline = Clock::now() + timeout;
  bool saidReady = false;
  size_t done = 0;
  while (done < bytes.size()) {
    const char* data = bytes.data() + done;
    const size_t size = bytes.size() - done;
    const ssize_t written = isDevice_ ? WriteWithoutSigpipe(fd_, data, size)
                                      : write(fd_, data, size);
    if (written > 0) {
      done += static_cast<size_t>(written);
      bytesSent_ += static_cast<unsigned long long>(written);
      deadline = Clock::now() + timeout;
      saidReady = false;
      continue;
    }
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      return fail(error == ENOSPC ? kOutOfPaper : kIoError,
                  "Vantrel: writing to the printer " + path +
                      " failed: " + std::strerror(error));
    }
    const int left = MsLeft(deadline);
    if (left <= 0) {
      return fail(kTimeOut, "Vantrel: the printer " + path +
                                " took no byte for " +
                                std::to_string(target_.timeoutMs) + " ms");
    }
    // Some drivers always report ready; do not spin on them.
    if (saidReady) PauseMs(std::min(left, kRefusedPauseMs));
    pollfd waitFor{fd_, POLLOUT, 0};
    saidReady = poll(&waitFor, 1, std::min(left, kPollSliceMs)) > 0;
  }
  lastProblem_.clear();
  return 0;
}

void HostPrinter::Close() {
  if (fd_ < 0) return;
  if (isDevice_ && isatty(fd_)) tcdrain(fd_);
  close(fd_);
  fd_ = -1;
}

std::string HostPrinter::Report() const {
  const std::string path = target_.path.string();
  if (!lastProblem_.empty()) {
    if (bytesSent_ == 0) return lastProblem_;
    return lastProblem_ + " (" + std::to_string(bytesSent_) +
           " bytes had been sent)";
  }
  if (bytesSent_ == 0) return {};
  if (isDevice_) {
    return "Vantrel: " + std::to_string(bytesSent_) +
           " bytes sent to the printer " + path;
  }
  return "Vantrel: " + std::to_string(bytesSent_) +
         " bytes of printer output appended to " + path;
}

}  // namespace vantrel
