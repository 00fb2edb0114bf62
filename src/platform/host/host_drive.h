// A drive over a host directory. No path leads outside the directory, not
// even through a symbolic link: the kernel resolves every path beneath the
// directory (openat2 with RESOLVE_BENEATH), and where it cannot (an older
// kernel, an absolute link) the drive walks the path one name at a time and
// follows a link only while it stays inside. A link that leads outside is
// treated as a dangling one: not listed, not found.
#pragma once

#include <filesystem>

#include "platform/drive.h"

namespace vantrel {

class HostDrive : public Drive {
 public:
  // A directory that is missing or cannot be read is a drive that is not
  // ready, each time it is used.
  explicit HostDrive(std::filesystem::path root);

  int16_t CheckReady() override;
  int16_t Scan(const HostPath& dir, const NameFilter& wanted,
               DosEntries& entries) override;
  int16_t Open(const HostPath& file,
               std::unique_ptr<DriveFile>& opened) override;
  unsigned long long FreeBytes(const HostPath& dir) override;

 private:
  std::filesystem::path root_;
};

// Opens path (host names joined by "/", "." for the root itself) beneath
// the directory rootFd with flags; -1 with errno set, EXDEV for a path that
// would lead outside. Exposed for the tests of the fallback.
int OpenBeneath(int rootFd, const std::string& path, int flags);
int OpenBeneathByWalking(int rootFd, const std::string& path, int flags);

}  // namespace vantrel
