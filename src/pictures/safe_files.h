// The host's file group and whole-file read as the picture tool uses them:
// a failure is a PicturesError, one sentence for the user.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/files.h"

namespace vantrel::pictures {

// What the picture tool reports to its user: one clear sentence.
struct PicturesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using vantrel::FileContent;

// Writes every file of group whole or not at all (see FileGroup); removed
// go with it. An existing target is replaced only when replace is set.
void WriteFilesSafely(const std::vector<FileContent>& group, bool replace,
                      const std::vector<std::filesystem::path>& removed = {});

// The whole content of a file; throws PicturesError naming it.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vantrel::pictures
