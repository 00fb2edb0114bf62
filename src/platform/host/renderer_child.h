// A renderer of our own at work: its input a pipe of ours, its messages
// and its report (--report-fd) in memory files, read back as it goes or
// once it has ended, so that nothing is left on a disk. Started before a
// run, it settles what it renders on (a sheet product) before it reads a
// byte, and says so with a READY: line, so that a product it cannot use
// is refused before the first label and the same renderer then takes
// the run.
#pragma once

#include <string>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/signals.h"

namespace vantrel {

struct RendererChild {
  ChildProcess process;
  int inputFd = -1;   // our end of its input, not blocking
  int logFd = -1;     // its standard output and error
  int reportFd = -1;  // its report

  RendererChild() = default;
  // Stops it when it is still at work (it removes its own files).
  ~RendererChild();
  RendererChild(const RendererChild&) = delete;
  RendererChild& operator=(const RendererChild&) = delete;
};

// Starts the renderer words[0] with words[1..] and its report descriptor
// (a file-size limit a write error to it when keepFileSizeIgnored). 0, or
// the error number.
int StartRenderer(const std::vector<std::string>& words,
                  bool keepFileSizeIgnored, RendererChild& child);

enum class RendererAnswer { Ready, Ended, TimedOut };

// Waits, at most timeoutMs and with the signals let in (which may throw
// ProgramEnd), for its READY: line or its end.
RendererAnswer AwaitReady(RendererChild& child, int timeoutMs,
                          HostSignals* signals);

}  // namespace vantrel
