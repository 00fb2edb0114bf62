// What a shell makes of a command line: the words bash would give a program
// for it, read back byte for byte.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vantrel::test {

// The words bash -c passes on for line, each word a printf of its own
// ended by a NUL; empty when bash failed.
inline std::vector<std::string> WordsBashGives(const std::string& line) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const std::string script = "printf '%s\\0' " + line;
  std::vector<std::string> words = {"bash", "-c", script};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int started =
      posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string bytes;
  char piece[4096];
  for (ssize_t got;
       started == 0 && (got = read(out[0], piece, sizeof piece)) > 0;)
    bytes.append(piece, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  std::vector<std::string> given;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos) return {};  // not printf's
    given.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return given;
}

}  // namespace vantrel::test
