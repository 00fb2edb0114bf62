// LPT1: on the host. A regular file (or a name not there yet) is appended
// to, so the output of earlier runs stays. A character device or FIFO is
// written raw and without blocking, so a printer that takes nothing ends in
// a time-out the user can answer, never in a hung program. A printer
// command is started at the first byte and fed through a pipe; the whole
// run is one job for it.
#include "platform/host/host_printer.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#if __has_include(<linux/lp.h>)
#include <linux/lp.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/error_numbers.h"

namespace vantrel {
namespace {

// The status lines of a parallel port as LPGETSTATUS reports them.
#ifdef LP_POUTPA
constexpr int kPaperOutLine = LP_POUTPA;
constexpr int kSelectedLine = LP_PSELECD;
constexpr int kNoErrorLine = LP_PERRORP;
#else
constexpr int kPaperOutLine = 0x20;
constexpr int kSelectedLine = 0x10;
constexpr int kNoErrorLine = 0x08;
#endif

// Pauses between tries to open a busy device, while a device that says it
// is ready still refuses bytes, and while waiting for a command to end.
constexpr int kOpenPauseMs = 20;
constexpr int kRefusedPauseMs = 5;
constexpr int kPollSliceMs = 100;
constexpr size_t kFileBatchBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

Clock::time_point DeadlineIn(int ms) {
  return Clock::now() + std::chrono::milliseconds(std::max(0, ms));
}

void PauseMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A reader that went away would raise SIGPIPE and end the program; the
// failure is taken as the error EPIPE instead. The signal is blocked only
// around the write, and one it raised is taken back before unblocking.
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

// The line-printer status byte, or -1 where the device has none (a serial
// port, a plain character device).
int LinePrinterStatus(int fd) {
#ifdef LPGETSTATUS
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) == 0) return status & 0xff;
#else
  (void)fd;
#endif
  return -1;
}

std::string StatusWords(int status) {
  if (status < 0) return {};
  if (status & kPaperOutLine) return " (out of paper)";
  if (!(status & kSelectedLine)) return " (off-line)";
  if (!(status & kNoErrorLine)) return " (printer error)";
  return {};
}

// A word as a user would type it to a shell, so the Report line shows
// where one argument ends.
std::string ShellWord(const std::string& word) {
  const bool plain =
      !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::strchr("@%+=:,./-_", c) != nullptr;
      });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CommandText(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& word : command) {
    if (!text.empty()) text += ' ';
    text += ShellWord(word);
  }
  return text;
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
bool MayComeRound(int error) {
  return error == ENOENT || error == ENXIO || error == ENODEV ||
         error == EBUSY || error == EAGAIN || error == EIO;
}

}  // namespace

int16_t LinePrinterError(int status, int writeError) {
  if (status >= 0) {
    if (status & kPaperOutLine) return errorOutOfPaper;
    if (!(status & kSelectedLine)) return errorDeviceTimeout;
    if (!(status & kNoErrorLine)) return errorDeviceIo;
  }
  if (writeError == 0 || writeError == EAGAIN || writeError == EWOULDBLOCK) {
    return errorDeviceTimeout;
  }
  return writeError == ENOSPC ? errorOutOfPaper : errorDeviceIo;
}

HostPrinter::HostPrinter(PrinterTarget target) : target_(std::move(target)) {}

HostPrinter::~HostPrinter() {
  Close();
  if (logFd_ >= 0) close(logFd_);
}

int16_t HostPrinter::OpenIfNeeded() {
  if (fd_ >= 0) return 0;
  return target_.command.empty() ? OpenPath() : StartCommand();
}

int16_t HostPrinter::OpenPath() {
  const std::string path = target_.path.string();
  struct stat st;
  const bool exists = stat(target_.path.c_str(), &st) == 0;
  // A printer that is switched off may have no device node at all; it must
  // not be taken for a file to make.
  isDevice_ = exists ? S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)
                     : path.starts_with("/dev/");
  isLinePrinter_ = false;
  if (!isDevice_) {
    fd_ = open(target_.path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
      const int error = errno;
      lastProblem_ = "vantrel: the printer file " + path +
                     " could not be opened: " + std::strerror(error);
      return error == ENOSPC ? errorOutOfPaper : errorDeviceIo;
    }
    return 0;
  }
  // A printer that is busy or switched off, or a FIFO nobody reads yet, may
  // come round within the time-out.
  const Clock::time_point deadline = DeadlineIn(target_.timeoutMs);
  for (;;) {
    if (target_.signals) target_.signals->Check();
    fd_ = open(target_.path.c_str(),
               O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    std::string problem = "vantrel: the printer " + path +
                          " could not be opened: " + std::strerror(error);
    if (!MayComeRound(error)) {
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
    PauseMs(std::min(left, kOpenPauseMs));
  }
  if (isatty(fd_)) {
    // A serial line would turn each 10 into 13 10 and spoil graphics bytes.
    termios modes;
    if (tcgetattr(fd_, &modes) == 0) {
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(fd_, TCSANOW, &modes);
    }
  } else if (fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode)) {
    // A line printer with an error or out of paper then fails the write
    // instead of holding it for ever.
#ifdef LPABORT
    ioctl(fd_, LPABORT, 1);
#endif
    isLinePrinter_ = LinePrinterStatus(fd_) >= 0;
  }
  return 0;
}

void HostPrinter::OpenLog() {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  name += "/vantrel-printer-XXXXXX.log";
  logFd_ = mkostemps(name.data(), 4, O_CLOEXEC | O_APPEND);
  if (logFd_ >= 0) logPath_ = name;
}

bool HostPrinter::LogHasText() const {
  struct stat st;
  return logFd_ >= 0 && fstat(logFd_, &st) == 0 && st.st_size > 0;
}

int16_t HostPrinter::StartCommand() {
  const std::string what = CommandText(target_.command);
  if (logFd_ < 0) OpenLog();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    lastProblem_ = "vantrel: the printer command " + what +
                   " could not be started: " + std::strerror(errno);
    return errorDeviceIo;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // Its own messages would scribble over the full-screen display.
  if (logFd_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, logFd_, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // A session of its own, without our terminal; the signal dispositions
  // and mask of a freshly started program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (std::string& word : target_.command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error =
      posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (error != 0) {
    close(ends[1]);
    lastProblem_ = "vantrel: the printer command " + what +
                   " could not be started: " + std::strerror(error);
    return errorDeviceIo;
  }
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  fd_ = ends[1];
  child_ = pid;
  ending_ = Ending::kNone;
  return 0;
}

void HostPrinter::EndCommand(int waitMs) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (child_ < 0) return;
  const Clock::time_point deadline = DeadlineIn(waitMs);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child_, &status, WNOHANG);
    if (ended == child_) {
      ending_ = Ending::kEnded;
      waitStatus_ = status;
      break;
    }
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) {  // reaped by someone else
      ending_ = Ending::kUnknown;
      break;
    }
    const int left = MsLeft(deadline);
    if (left <= 0) {
      // Still at work on the job, perhaps printing: it is let be.
      ending_ = Ending::kLeftRunning;
      break;
    }
    PauseMs(std::min(left, kRefusedPauseMs));
  }
  child_ = -1;
}

std::string HostPrinter::CommandEnding() const {
  switch (ending_) {
    case Ending::kEnded:
      if (WIFSIGNALED(waitStatus_)) {
        return "was killed by signal " + std::to_string(WTERMSIG(waitStatus_));
      }
      return "exited with status " + std::to_string(WEXITSTATUS(waitStatus_));
    case Ending::kLeftRunning:
      return "was still running after " + std::to_string(target_.timeoutMs) +
             " ms";
    case Ending::kUnknown:
      return "ended with a status that is not known";
    case Ending::kNone:
      break;
  }
  return "is still running";
}

bool HostPrinter::CommandFailed() const {
  return ending_ != Ending::kNone &&
         !(ending_ == Ending::kEnded && WIFEXITED(waitStatus_) &&
           WEXITSTATUS(waitStatus_) == 0);
}

int16_t HostPrinter::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (const int16_t error = OpenIfNeeded()) return error;
  if (isDevice_ || !target_.command.empty()) {
    size_t done = 0;
    return Write(bytes, done);
  }
  // One write a batch rather than one an output: a label is some sixty
  // outputs, and a system call each would be most of its cost. The earlier
  // outputs go out on their own, before this one is held, so a failure
  // never leaves part of this one written: it is sent again whole on Retry,
  // or not at all on Ignore, while what is left of the earlier ones stays
  // held and is tried first next time.
  if (heldFailed_ || held_.size() + bytes.size() >= kFileBatchBytes) {
    heldFailed_ = WriteHeld() != 0;
    if (heldFailed_) return lastError_;
  }
  if (bytes.size() >= kFileBatchBytes) {
    size_t done = 0;
    return Write(bytes, done);
  }
  held_.append(bytes);
  return 0;
}

int16_t HostPrinter::WriteHeld() {
  if (held_.empty()) return 0;
  if ((lastError_ = OpenIfNeeded()) != 0) return lastError_;
  size_t done = 0;
  lastError_ = Write(held_, done);
  held_.erase(0, done);
  return lastError_;
}

void HostPrinter::Flush() {
  // A failure here is reported by the next output, which tries again first.
  if (WriteHeld() != 0) heldFailed_ = true;
}

int16_t HostPrinter::Write(std::string_view bytes, size_t& done) {
  done = 0;
  const bool isCommand = !target_.command.empty();
  const std::string path = target_.path.string();
  auto letGo = [&](int16_t number, std::string why) {
    // Closed, so that Retry opens the printer again.
    close(fd_);
    fd_ = -1;
    lastProblem_ = std::move(why);
    return number;
  };
  Clock::time_point deadline = DeadlineIn(target_.timeoutMs);
  bool saidReady = false;
  while (done < bytes.size()) {
    if (target_.signals) target_.signals->Check();
    const char* data = bytes.data() + done;
    const size_t size = bytes.size() - done;
    const ssize_t written = isDevice_ || isCommand
                                ? WriteWithoutSigpipe(fd_, data, size)
                                : write(fd_, data, size);
    if (written > 0) {
      done += static_cast<size_t>(written);
      bytesSent_ += static_cast<unsigned long long>(written);
      deadline = DeadlineIn(target_.timeoutMs);
      saidReady = false;
      continue;
    }
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    const bool nothingTaken = error == EAGAIN || error == EWOULDBLOCK;
    if (!isDevice_ && !isCommand) {
      return letGo(error == ENOSPC ? errorOutOfPaper : errorDeviceIo,
                   "vantrel: writing to the printer file " + path +
                       " failed: " + std::strerror(error));
    }
    if (isCommand && !nothingTaken) {
      // It has ended or shut its input: this job is over.
      const std::string what = CommandText(target_.command);
      EndCommand(target_.timeoutMs);
      lastProblem_ = "vantrel: " + what +
                     " stopped taking the printer output (" +
                     std::strerror(error) + "); it " + CommandEnding();
      return errorDeviceIo;
    }
    const int status = isLinePrinter_ ? LinePrinterStatus(fd_) : -1;
    const int16_t number = LinePrinterError(status, error);
    const int left = MsLeft(deadline);
    if (number != errorDeviceTimeout || left <= 0) {
      if (isCommand) {
        // Kept running and fed, so that Retry goes on with the same job.
        lastProblem_ = "vantrel: " + CommandText(target_.command) +
                       " took no byte for " +
                       std::to_string(target_.timeoutMs) + " ms";
        return errorDeviceTimeout;
      }
      if (nothingTaken) {
        return letGo(number, "vantrel: the printer " + path +
                                 " took no byte for " +
                                 std::to_string(target_.timeoutMs) + " ms" +
                                 StatusWords(status));
      }
      return letGo(number, "vantrel: writing to the printer " + path +
                               " failed: " + std::strerror(error) +
                               StatusWords(status));
    }
    if (!nothingTaken) {
      // Off-line: it may be switched on again within the time-out.
      PauseMs(std::min(left, kOpenPauseMs));
      continue;
    }
    // Some drivers always report ready; do not spin on them.
    if (saidReady) PauseMs(std::min(left, kRefusedPauseMs));
    pollfd waitFor{fd_, POLLOUT, 0};
    saidReady = poll(&waitFor, 1, std::min(left, kPollSliceMs)) > 0;
  }
  lastProblem_.clear();
  return 0;
}

// Letting go of a device at once could cut off the end of a slow job that
// still sits in its driver.
void HostPrinter::WaitUntilTaken(int waitMs) {
  const Clock::time_point deadline = DeadlineIn(waitMs);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) return;  // FIFOs keep it
  const bool isTerminal = isatty(fd_);
  for (;;) {
    if (isTerminal) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    } else {
      pollfd waitFor{fd_, POLLOUT, 0};
      const int left = MsLeft(deadline);
      if (poll(&waitFor, 1, std::min(left, kPollSliceMs)) > 0) {
        if (waitFor.revents & POLLOUT) return;
        break;  // hung up or failed: nothing more will be taken
      }
    }
    const int left = MsLeft(deadline);
    if (left <= 0) break;
    if (isTerminal) PauseMs(std::min(left, kOpenPauseMs));
  }
  const int status = isLinePrinter_ ? LinePrinterStatus(fd_) : -1;
  lastProblem_ = "vantrel: the printer " + target_.path.string() +
                 " had not taken the last bytes after " +
                 std::to_string(waitMs) + " ms" + StatusWords(status);
}

void HostPrinter::Close() { CloseWithin(target_.timeoutMs); }

void HostPrinter::CloseWithin(int waitMs) {
  if (!target_.command.empty()) {
    if (fd_ >= 0 || child_ >= 0) EndCommand(waitMs);
    // The command's messages are kept only where they may tell why it
    // failed.
    if (logFd_ >= 0 &&
        (!LogHasText() || (!CommandFailed() && lastProblem_.empty() &&
                           ending_ != Ending::kNone))) {
      close(logFd_);
      logFd_ = -1;
      unlink(logPath_.c_str());
      logPath_.clear();
    }
    return;
  }
  Flush();
  if (fd_ < 0) return;
  if (isDevice_) WaitUntilTaken(waitMs);
  close(fd_);
  fd_ = -1;
}

std::string HostPrinter::Report() const {
  const std::string count =
      std::to_string(bytesSent_) + (bytesSent_ == 1 ? " byte" : " bytes");
  const bool isCommand = !target_.command.empty();
  // The log goes last, so that its name is easy to pick out.
  const std::string logNote =
      isCommand && LogHasText() ? "; its output is in " + logPath_ : "";
  if (!lastProblem_.empty()) {
    if (bytesSent_ == 0) return lastProblem_ + logNote;
    return lastProblem_ + " (" + count + " had been sent)" + logNote;
  }
  if (bytesSent_ == 0) return {};
  const std::string path = target_.path.string();
  if (isCommand) {
    return "vantrel: " + count + " sent to " + CommandText(target_.command) +
           ", which " + CommandEnding() + (CommandFailed() ? logNote : "");
  }
  if (isDevice_) return "vantrel: " + count + " sent to the printer " + path;
  return "vantrel: printer output appended to " + path + " (" + count + ")";
}

}  // namespace vantrel
