// A file-size limit for the tests of writes that must fail cleanly.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vantrel::test {

// Holds the files this process writes below a size, as a full disk would;
// writes past it fail (SIGXFSZ ignored, as the commands have it).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    Lift();
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  void Lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  struct sigaction oldAction_ {};
};

}  // namespace vantrel::test
