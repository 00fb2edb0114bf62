// One drive's directory tree as the disk sees it. Paths are lists of host
// names from the drive's root, each one a name a scan of its directory gave,
// so a drive never has to understand a DOS name; a drive never lets a path
// lead outside its root. The host drive serves a directory, the memory drive
// serves tests.
//
// Every operation returns an error number (0 = done).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace vantrel {

using HostPath = std::vector<std::string>;

// Whether a DOS name (upper-case base and extension) is wanted by a scan.
using NameFilter =
    std::function<bool(const std::string& base, const std::string& ext)>;

// A file opened for reading.
class DriveFile {
 public:
  virtual ~DriveFile() = default;
  // Reads up to size bytes at offset; got is short at the end of the file.
  virtual int16_t ReadAt(long long offset, char* buffer, size_t size,
                         size_t& got) = 0;
  virtual int16_t Length(long long& length) = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;
  // 0, or disk not ready when the drive cannot be used at all.
  virtual int16_t CheckReady() = 0;
  // The entries of directory dir whose DOS names pass wanted, in DOS-name
  // order, the first host name of each DOS name only, and of those only
  // files and directories. Path not found when dir is not a directory.
  virtual int16_t Scan(const HostPath& dir, const NameFilter& wanted,
                       DosEntries& entries) = 0;
  // Opens a regular file for reading.
  virtual int16_t Open(const HostPath& file,
                       std::unique_ptr<DriveFile>& opened) = 0;
  // Room left on the drive, 0 when unknown.
  virtual unsigned long long FreeBytes(const HostPath& dir) = 0;
};

}  // namespace vantrel
