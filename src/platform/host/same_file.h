// Whether an output of a command is one of its inputs under another name:
// a printer file that is the address list, a rendering over its own printer
// file. Every command checks its outputs here before it writes a byte.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// A file of a command, as its messages call it.
struct NamedFile {
  NamedFile(std::string roleName, std::filesystem::path named,
            std::string shownAs = {})
      : role(std::move(roleName)),
        path(std::move(named)),
        shown(std::move(shownAs)) {}

  std::string role;            // "the printer file"
  std::filesystem::path path;  // as the user named it
  std::string shown;           // in place of path in messages, if not empty
};

// Whether a and b are one file (one device and inode), whatever names,
// hard links or symbolic links lead to it. False when either is not there.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The first output that is a regular file and the same file as an input,
// as a message naming both ("the printer file l.txt is the same file as the
// address list l.txt: ..."); empty when none is.
std::string SameFileProblem(const std::vector<NamedFile>& outputs,
                            const std::vector<NamedFile>& inputs);

}  // namespace vantrel
