// Which port a printer target is, and what the ports share.
#include "platform/host/host_printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/host/printer_ports.h"
#include "platform/plural.h"

namespace vantrel {

std::unique_ptr<PrinterPort> MakeHostPrinter(PrinterTarget target) {
  if (!target.renderer.empty()) return MakeRendererPrinter(std::move(target));
  if (!target.command.empty()) return MakeCommandPrinter(std::move(target));
  struct stat st;
  // A printer that is switched off may have no device node at all; it must
  // not be taken for a file to make.
  const bool isDevice = stat(target.path.c_str(), &st) == 0
                            ? S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)
                            : target.path.string().starts_with("/dev/");
  return isDevice ? MakeDevicePrinter(std::move(target))
                  : MakeFilePrinter(std::move(target));
}

PrinterClock::time_point DeadlineIn(int ms) {
  return PrinterClock::now() + std::chrono::milliseconds(std::max(0, ms));
}

int MsLeft(PrinterClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - PrinterClock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

void PausePrinter(HostSignals* signals, int ms) {
  if (signals != nullptr) {
    signals->Pause(ms);
    return;
  }
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

int PollPrinter(HostSignals* signals, pollfd& watch, int ms) {
  if (signals == nullptr) return poll(&watch, 1, ms);
  const int ready = signals->Poll(&watch, 1, ms);
  signals->Handle();
  return ready;
}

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

bool OnlyResets(std::string_view bytes) {
  for (; bytes.starts_with("\x1b@"); bytes.remove_prefix(2)) {
  }
  return bytes.empty();
}

int AppendWhole(int fd, std::string_view bytes, off_t length, size_t& kept) {
  kept = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (done > 0 && ftruncate(fd, length) != 0) kept = done;
    return error;
  }
  return 0;
}

int16_t FileErrorNumber(int error) {
  return error == ENOSPC || error == EDQUOT ? errorOutOfPaper : errorDeviceIo;
}

std::string SentReport(const std::string& problem, unsigned long long sent,
                       const std::string& done) {
  if (!problem.empty()) {
    if (sent == 0) return problem;
    return problem + " (" + ByteCount(sent) + " had been sent)";
  }
  return sent == 0 ? std::string() : done;
}

std::string ByteCount(unsigned long long count) {
  return Plural(static_cast<long long>(count), "byte");
}

// So the Report line shows where one argument ends.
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

}  // namespace vantrel
