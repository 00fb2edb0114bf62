#include "platform/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vantrel {

namespace {

constexpr int pauseMs = 5;

void PlainPause(int ms) {
  timespec pause{0, ms * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

int ChildProcess::Start(const ChildSetup& setup) {
  status_ = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, setup.inFd, STDIN_FILENO);
  if (setup.logFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.logFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int lastKept = STDERR_FILENO;
  if (setup.reportFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.reportFd, reportFdInChild);
    lastKept = reportFdInChild;
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, lastKept + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (setup.keepFileSizeIgnored) sigdelset(&all, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> copies = setup.words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = setup.search
                        ? posix_spawnp(&pid, argv[0], &actions, &attributes,
                                       argv.data(), environ)
                        : posix_spawn(&pid, argv[0], &actions, &attributes,
                                      argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) pid_ = pid;
  return error;
}

bool ChildProcess::Ended() {
  if (pid_ < 0) return true;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      status_ = status;
      break;
    }
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) {  // reaped by someone else
      status_ = -1;
      break;
    }
    return false;
  }
  pid_ = -1;
  return true;
}

void ChildProcess::Wait(HostSignals* signals) {
  // The child's end wakes the wait at once through a descriptor for it,
  // where the kernel gives one; else it is looked for after each pause.
  struct EndWatch {
    int fd = -1;
    ~EndWatch() {
      if (fd >= 0) close(fd);
    }
  } end;
#ifdef SYS_pidfd_open
  if (pid_ >= 0) end.fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
  while (!Ended()) {
    if (end.fd >= 0) {
      pollfd watch{end.fd, POLLIN, 0};
      if (signals != nullptr) {
        signals->Poll(&watch, 1, pauseMs);
        signals->Handle();
      } else {
        poll(&watch, 1, pauseMs);
      }
    } else if (signals != nullptr) {
      signals->Pause(pauseMs);
    } else {
      PlainPause(pauseMs);
    }
  }
}

void ChildProcess::Stop(int graceMs) {
  if (pid_ < 0) return;
  // Fails only for a child already gone, which Ended then reaps.
  kill(pid_, SIGTERM);
  for (int waited = 0; !Ended(); waited += pauseMs) {
    if (waited >= graceMs) {
      kill(pid_, SIGKILL);
      while (!Ended()) PlainPause(1);
      return;
    }
    PlainPause(pauseMs);
  }
}

std::string ChildProcess::HowItEnded() const {
  if (status_ == -1) return "ended with a status that is not known";
  if (WIFSIGNALED(status_)) {
    return "was killed by signal " + std::to_string(WTERMSIG(status_));
  }
  return "exited with status " + std::to_string(WEXITSTATUS(status_));
}

bool ChildProcess::ExitedWith(int status) const {
  return status_ != -1 && WIFEXITED(status_) && WEXITSTATUS(status_) == status;
}

ChildReport ReadChildReport(int fd, size_t noteBytes) {
  ChildReport report;
  if (fd < 0) return report;
  // The last line is read from the end: notes beyond noteBytes never hide
  // it.
  constexpr size_t doneBytes = 4096;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return report;
  const auto read = [fd](off_t at, size_t count) {
    std::string bytes(count, '\0');
    const ssize_t got = pread(fd, bytes.data(), count, at);
    bytes.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
    return bytes;
  };
  for (ReportLine& line : ReadReportLines(
           read(0, std::min(static_cast<size_t>(size), noteBytes)))) {
    if (line.tag == "NOTE") report.notes.push_back(std::move(line));
  }
  const off_t tailAt = std::max<off_t>(0, size - static_cast<off_t>(doneBytes));
  for (ReportLine& line :
       ReadReportLines(read(tailAt, static_cast<size_t>(size - tailAt)))) {
    if (line.tag == "DONE") report.done = std::move(line);
  }
  return report;
}

std::string ChildReport::Notes(bool withAbout,
                               const std::string& separator) const {
  std::string text;
  for (const ReportLine& note : notes) {
    const std::string about = note.Get("about").value_or("");
    const std::string said = note.Get("text").value_or("");
    if (!text.empty()) text += separator;
    text += withAbout && !about.empty() ? about + ": " + said : said;
  }
  return text;
}

std::string ReadChildLog(int fd, size_t bytes, const std::string& separator) {
  if (fd < 0) return {};
  std::string said(bytes, '\0');
  const ssize_t got = pread(fd, said.data(), bytes, 0);
  said.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
  std::string text;
  size_t start = 0;
  while (start < said.size()) {
    const size_t end = std::min(said.find('\n', start), said.size());
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

}  // namespace vantrel
