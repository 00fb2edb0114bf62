// The drive is a tree of Nodes from root_: a folder holds its children by
// host name, a file holds its bytes behind a shared pointer, so that a
// file open while a test gives it new bytes reads the new ones. Every
// operation first counts its call in calls_; a fault in faults_ for that
// operation and call (or for every call) makes it fail with its number.
#include "platform/memory/memory_drive.h"

#include <algorithm>

#include "platform/error_numbers.h"

namespace vantrel {

// Reports its reads and length queries to the drive that opened it, so one count and one list of
// faults cover all open files. It holds a plain reference, so the drive must outlive it.
class MemoryDrive::File : public DriveFile {
 public:
  File(MemoryDrive& drive, std::shared_ptr<std::string> bytes)
      : drive_(drive), bytes_(std::move(bytes)) {}

  int16_t ReadAt(long long offset, char* buffer, size_t size,
                 size_t& got) override {
    // Cleared first, so that a failed read and one past the end both report no bytes.
    got = 0;
    if (const int16_t error = drive_.Count(DriveOperation::Read)) return error;
    // Reading at or past the end succeeds with nothing: of 10 bytes, a read of 8 at offset 6 gets
    // 4, and one at offset 10 gets 0.
    if (offset < 0 || static_cast<size_t>(offset) >= bytes_->size()) return 0;
    got = std::min(size, bytes_->size() - static_cast<size_t>(offset));
    std::copy_n(bytes_->data() + offset, got, buffer);
    return 0;
  }

  int16_t Length(long long& length) override {
    if (const int16_t error = drive_.Count(DriveOperation::Length)) {
      return error;
    }
    length = static_cast<long long>(bytes_->size());
    return 0;
  }

 private:
  MemoryDrive& drive_;
  std::shared_ptr<std::string> bytes_;
};

MemoryDrive::MemoryDrive() { root_.directory = true; }

// Walks down from the root and creates whatever is missing. Empty parts are skipped, so a leading
// or doubled "/" changes nothing.
MemoryDrive::Node& MemoryDrive::Make(std::string_view path, bool directory) {
  Node* node = &root_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string name(path.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    Node& child = node->children[name];
    const bool last = end == path.size();
    // For "A/B", A becomes a folder even if it was a file before, and B gets the kind asked for.
    child.directory = last ? directory : true;
    node = &child;
  }
  return *node;
}

void MemoryDrive::AddFile(std::string_view path, std::string bytes) {
  Node& node = Make(path, false);
  // A folder that is turned into a file loses what it held, so Find cannot reach below a file.
  node.children.clear();
  // Assigning into the existing string keeps the pointer that open files share; a new string would
  // leave them with the old bytes.
  if (node.bytes) {
    *node.bytes = std::move(bytes);
  } else {
    node.bytes = std::make_shared<std::string>(std::move(bytes));
  }
}

void MemoryDrive::AddDirectory(std::string_view path) { Make(path, true); }

void MemoryDrive::FailOperation(DriveOperation operation, int16_t errorNumber,
                                unsigned call) {
  faults_.push_back({operation, errorNumber, call});
}

unsigned MemoryDrive::Calls(DriveOperation operation) const {
  return calls_[static_cast<size_t>(operation)];
}

// The count goes up before the faults are looked at, so failed calls are numbered too. If several
// faults match, the one added first decides.
int16_t MemoryDrive::Count(DriveOperation operation) {
  const unsigned call = ++calls_[static_cast<size_t>(operation)];
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && (fault.call == 0 || fault.call == call))
      return fault.errorNumber;
  }
  return 0;
}

// Names must match exactly, letter case included. An empty path gives the root; a missing name
// gives null.
MemoryDrive::Node* MemoryDrive::Find(const HostPath& path) {
  Node* node = &root_;
  for (const std::string& name : path) {
    const auto child = node->children.find(name);
    if (child == node->children.end()) return nullptr;
    node = &child->second;
  }
  return node;
}

int16_t MemoryDrive::CheckReady() { return Count(DriveOperation::CheckReady); }

int16_t MemoryDrive::Scan(const HostPath& dir, const NameFilter& wanted,
                          DosEntries& entries) {
  // Emptied before the first possible failure, so no entries of an earlier scan remain after an
  // error.
  entries.clear();
  if (const int16_t error = Count(DriveOperation::Scan)) return error;
  const Node* node = Find(dir);
  if (node == nullptr || !node->directory) return errorPathNotFound;
  std::string base, ext;
  for (const auto& [name, child] : node->children) {
    if (DosNameOf(name, base, ext) && wanted(base, ext)) {
      entries.push_back(
          {base, ext, name,
           child.directory ? EntryKind::Directory : EntryKind::File});
    }
  }
  // The map is walked in byte order, so HOME.DAT stands before home.dat when the repeated names
  // are dropped.
  KeepFirstOfEachName(entries);
  return 0;
}

int16_t MemoryDrive::Open(const HostPath& file,
                          std::unique_ptr<DriveFile>& opened) {
  // Counted before the lookup, so an injected error wins over a missing file, and opening a
  // missing file still uses up a call number.
  if (const int16_t error = Count(DriveOperation::Open)) return error;
  const Node* node = Find(file);
  if (node == nullptr) return errorFileNotFound;
  if (node->directory) return errorPathFileAccess;
  opened = std::make_unique<File>(*this, node->bytes);
  return 0;
}

unsigned long long MemoryDrive::FreeBytes(const HostPath&) { return freeBytes; }

}  // namespace vantrel
