// States: not started; started with a pager child reading the pipe (or,
// with none, writing straight to standard output); its reader gone, when
// the rest is dropped; closed, the child waited for.
#include "render/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/files.h"

extern char** environ;

namespace vantrel::render {

void Pager::Start() {
  started_ = true;
  fd_ = STDOUT_FILENO;
  if (!isatty(STDOUT_FILENO)) return;
  const char* pager = std::getenv("PAGER");
  std::vector<std::string> words;
  if (pager != nullptr && *pager != '\0') {
    words = {"/bin/sh", "-c", pager};
  } else {
    // -F: a view that fits on the screen is printed and left there.
    words = {"less", "-F"};
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  pid_t child = 0;
  const int failed =
      posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its copy; a failed close of ours loses nothing.
  close(pipeFds[0]);
  if (failed != 0) {
    close(pipeFds[1]);  // never written to
    return;
  }
  child_ = child;
  fd_ = pipeFds[1];
}

bool Pager::Write(std::string_view text) {
  if (!started_) Start();
  if (child_ < 0) return WriteAll(fd_, text) == 0;
  if (readerGone_) return true;
  // The pager may be left before the end: its reader gone is no failure.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  if (WriteAll(fd_, text) != 0) readerGone_ = true;
  sigaction(SIGPIPE, &previous, nullptr);
  return true;
}

void Pager::Close() {
  if (child_ < 0) return;
  // Its end of file for the pager; what was written is in the pipe, and
  // a reader gone was told already.
  close(fd_);
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

// Left early (a signal ends the program): the pager goes too.
Pager::~Pager() {
  if (child_ >= 0) kill(child_, SIGTERM);
  Close();
}

bool ShowPaged(std::string_view text) {
  Pager pager;
  const bool written = pager.Write(text);
  pager.Close();
  return written;
}

}  // namespace vantrel::render
