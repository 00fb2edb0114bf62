#include "platform/host/renderer_child.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/host/printer_ports.h"
#include "platform/report_line.h"

namespace vantrel {
namespace {

// How long a stopped renderer has to remove its files before it is killed.
constexpr int stopWaitMs = 2000;
// Room in the pipe, so the renderer reads in large pieces.
constexpr int pipeBytes = 1 << 20;
// Its report is looked at this often until it says it is ready (a few
// milliseconds after its start, which the run's first label waits for).
constexpr int readyPauseMs = 1;
// A longer report line is no READY: line; only its beginning is kept.
constexpr size_t lineBytes = 256;

// The report read on from at, a line at a time; true once a READY: line
// has come.
bool ReportedReady(int fd, off_t& at, std::string& line) {
  char piece[4096];
  for (;;) {
    const ssize_t n = pread(fd, piece, sizeof piece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    for (const char c : std::string_view(piece, static_cast<size_t>(n))) {
      if (c != '\n') {
        if (line.size() < lineBytes) line += c;
        continue;
      }
      const std::vector<ReportLine> lines = ReadReportLines(line + "\n");
      line.clear();
      if (!lines.empty() && lines.front().tag == "READY") return true;
    }
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RendererChild::~RendererChild() {
  process.Stop(stopWaitMs);
  CloseFd(inputFd);
  CloseFd(logFd);
  CloseFd(reportFd);
}

int StartRenderer(const std::vector<std::string>& words,
                  bool keepFileSizeIgnored, RendererChild& child) {
  CloseFd(child.inputFd);
  CloseFd(child.logFd);
  CloseFd(child.reportFd);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return errno;
  child.logFd = memfd_create("vantrel-render messages", MFD_CLOEXEC);
  child.reportFd = memfd_create("vantrel-render report", MFD_CLOEXEC);
  ChildSetup setup;
  setup.words = words;
  setup.words.insert(setup.words.end(),
                     {"--report-fd", std::to_string(reportFdInChild)});
  setup.inFd = pipeEnds[0];
  setup.logFd = child.logFd;
  setup.reportFd = child.reportFd;
  setup.keepFileSizeIgnored = keepFileSizeIgnored;
  const int error = child.process.Start(setup);
  close(pipeEnds[0]);
  if (error != 0) {
    close(pipeEnds[1]);
    return error;
  }
  child.inputFd = pipeEnds[1];
  // Failing the first leaves a smaller pipe; the second, writes that wait
  // for the renderer without the signals let in: both still work.
  (void)fcntl(child.inputFd, F_SETPIPE_SZ, pipeBytes);
  (void)fcntl(child.inputFd, F_SETFL, O_NONBLOCK);
  return 0;
}

RendererAnswer AwaitReady(RendererChild& child, int timeoutMs,
                          HostSignals* signals) {
  const PrinterClock::time_point deadline = DeadlineIn(timeoutMs);
  off_t at = 0;
  std::string line;
  for (;;) {
    if (ReportedReady(child.reportFd, at, line)) return RendererAnswer::Ready;
    // What it wrote before it ended is all there by now.
    if (child.process.Ended()) {
      return ReportedReady(child.reportFd, at, line) ? RendererAnswer::Ready
                                                     : RendererAnswer::Ended;
    }
    const int left = MsLeft(deadline);
    if (left <= 0) return RendererAnswer::TimedOut;
    PausePrinter(signals, std::min(left, readyPauseMs));
  }
}

}  // namespace vantrel
