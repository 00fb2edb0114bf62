// A program of our own or the user's, started without a shell and waited
// for: what the printers that hand their bytes to a program share. A child
// still running when its ChildProcess goes is left to run: a print command
// may be about to hand its job to its queue; a renderer is stopped by its
// owner.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/signals.h"
#include "platform/report_line.h"

namespace vantrel {

struct ChildSetup {
  std::vector<std::string> words;  // the program and its arguments
  bool search = false;             // words[0] looked up on PATH
  int inFd = -1;                   // its standard input
  // Its standard output and error; /dev/null when below 0.
  int logFd = -1;
  // When not below 0: given to it as descriptor reportFdInChild, for the
  // report it writes (the words name that number).
  int reportFd = -1;
  // Ignored as we ignore it: a file-size limit is then a write error.
  bool keepFileSizeIgnored = false;
};

// The descriptor number a child's report comes on.
constexpr int reportFdInChild = 3;

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Handed on whole: the one moved from has no child. The one moved into
  // must have none at work.
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        status_(std::exchange(other.status_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, -1);
    return *this;
  }

  // Starts it (the one before is let be) in a session of its own (our
  // terminal's Ctrl-C is ours to act on), with no other descriptor of ours and
  // the signal mask and dispositions of a fresh program. 0, or the error
  // number.
  int Start(const ChildSetup& setup);
  bool Running() const { return pid_ >= 0; }
  // True once it has ended (its status kept), without waiting.
  bool Ended();
  // Waits for it to end, in pauses with the signals let in (which may
  // throw ProgramEnd, the child still running) or plain ones without.
  void Wait(HostSignals* signals);
  // Ends it: SIGTERM, so that it removes its own files, then SIGKILL when
  // it has not ended within graceMs. Its status is kept.
  void Stop(int graceMs);
  // How it ended, for a message: "exited with status 1", "was killed by
  // signal 9", "ended with a status that is not known".
  std::string HowItEnded() const;
  // It ended with status 0.
  bool EndedWell() const { return ExitedWith(0); }
  // It ended with this exit status.
  bool ExitedWith(int status) const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // as waitpid gives it; -1 not known
};

// The report a child of ours wrote on its report descriptor (a memory
// file, read once it has ended): its notes, as far as the first noteBytes
// hold them, and its closing DONE: line, if it came to write one.
struct ChildReport {
  std::vector<ReportLine> notes;
  std::optional<ReportLine> done;
  // The notes' texts, each after its input's name when withAbout, joined
  // by separator.
  std::string Notes(bool withAbout, const std::string& separator) const;
};
ChildReport ReadChildReport(int fd, size_t noteBytes);

// What a child said on standard output and error, as far as the first
// bytes hold it, each line end replaced by separator.
std::string ReadChildLog(int fd, size_t bytes, const std::string& separator);

}  // namespace vantrel
