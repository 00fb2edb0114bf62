#include "platform/host/same_file.h"

#include <sys/stat.h>

#include <optional>

namespace vantrel {

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path,
                                       bool regularOnly = false) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  if (regularOnly && !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::string Shown(const NamedFile& file) {
  return file.role + " " +
         (file.shown.empty() ? file.path.string() : file.shown);
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> first = IdentityOf(a);
  return first && first == IdentityOf(b);
}

std::string SameFileProblem(const std::vector<NamedFile>& outputs,
                            const std::vector<NamedFile>& inputs) {
  std::vector<std::optional<FileIdentity>> read;
  for (const NamedFile& input : inputs) read.push_back(IdentityOf(input.path));
  for (const NamedFile& output : outputs) {
    // A new file is no input; a device or a FIFO keeps nothing that was
    // read from it (/dev/null as the list and the printer, say).
    const std::optional<FileIdentity> written =
        IdentityOf(output.path, /*regularOnly=*/true);
    if (!written) continue;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (read[i] == written) {
        return Shown(output) + " is the same file as " + Shown(inputs[i]) +
               "; a command never writes into a file it reads";
      }
    }
  }
  return {};
}

}  // namespace vantrel
