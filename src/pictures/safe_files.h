// Files written whole or not at all: each new content goes into a hidden
// file beside its target, is flushed to the disk, and only when every file
// of the group has been written are they renamed into place. A failure
// leaves every target as it was.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::pictures {

// What the picture tool reports to its user: one clear sentence.
struct PicturesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FileContent {
  std::filesystem::path path;
  std::string bytes;
};

// Writes every file of group. An existing target is
// replaced only when replace is set (it keeps its permissions); otherwise
// it is refused before anything is written.
void WriteFilesSafely(const std::vector<FileContent>& group, bool replace);

// The whole content of a file; throws PicturesError naming it.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vantrel::pictures
