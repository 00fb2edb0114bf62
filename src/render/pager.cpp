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

bool ShowPaged(std::string_view text) {
  if (!isatty(STDOUT_FILENO)) return WriteAll(STDOUT_FILENO, text) == 0;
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
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return WriteAll(STDOUT_FILENO, text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  pid_t child = 0;
  const int failed =
      posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (failed != 0) {
    close(pipeFds[1]);
    return WriteAll(STDOUT_FILENO, text);
  }
  // The pager may be left before the end: its reader gone is no failure.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  WriteAll(pipeFds[1], text);
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return true;
}

}  // namespace vantrel::render
