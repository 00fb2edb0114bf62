// A drive in memory for tests: files and folders under host names (any
// case, any name, as a host directory may hold them), and chosen operations
// that fail, the way the capture printer fails chosen outputs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"

namespace vantrel {

enum class DriveOperation { CheckReady, Scan, Open, Read, Length };

class MemoryDrive : public Drive {
 public:
  MemoryDrive();

  // path: host names joined by "/"; the folders on the way are made. A file
  // that is there already gets the new bytes, also while it is open.
  void AddFile(std::string_view path, std::string bytes);
  void AddDirectory(std::string_view path);

  // Call number `call` (1 = the first) of operation fails with errorNumber;
  // call 0 makes every call of it fail.
  void FailOperation(DriveOperation operation, int16_t errorNumber,
                     unsigned call = 0);
  // Calls of operation so far.
  unsigned Calls(DriveOperation operation) const;

  int16_t CheckReady() override;
  int16_t Scan(const HostPath& dir, const NameFilter& wanted,
               DosEntries& entries) override;
  int16_t Open(const HostPath& file,
               std::unique_ptr<DriveFile>& opened) override;
  unsigned long long FreeBytes(const HostPath& dir) override;

  unsigned long long freeBytes = 1457664;

 private:
  class File;
  struct Node {
    bool directory = false;
    std::shared_ptr<std::string> bytes;
    std::map<std::string, Node> children;
  };
  struct Fault {
    DriveOperation operation;
    int16_t errorNumber;
    unsigned call;
  };

  // Counts a call of operation; its injected failure, or 0.
  int16_t Count(DriveOperation operation);
  Node* Find(const HostPath& path);
  Node& Make(std::string_view path, bool directory);

  Node root_;
  std::array<unsigned, 5> calls_{};
  std::vector<Fault> faults_;
};

}  // namespace vantrel
