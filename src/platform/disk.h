// DOS drives, paths and numbered files over host directories. A drive letter
// maps to a directory; no DOS path leaves it. Host names are matched without
// regard to letter case and only valid 8.3 names are seen.
//
// Every operation returns an error number (0 = done) that the machine hands
// to the armed trap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct DirEntry {
  std::string name;       // up to 8 characters, upper case
  std::string extension;  // up to 3 characters, upper case, may be empty
  bool directory = false;
};

struct Listing {
  std::vector<DirEntry> entries;  // in name order
  unsigned long long freeBytes = 0;
};

enum class FileMode {
  Input,       // "I": reading; the file must exist
  Random,      // "R": reading and writing; a missing file is created
  RandomRead,  // records, reading only; the file must exist
};

class Disk {
 public:
  void MapDrive(char letter, std::filesystem::path directory);
  // The drive a name without a drive letter refers to.
  void SetDefaultDrive(char letter) { defaultDrive_ = letter; }

  // Pattern: drive, optional path, name with * and ?. 53 no match,
  // 76 path or drive not found, 71 drive not ready.
  int16_t List(std::string_view pattern, Listing& listing);

  int16_t Open(int number, std::string_view name, FileMode mode,
               int recordLength);
  // Lengths of consecutive fields of the record buffer from offset 0.
  int16_t DefineFields(int number, std::vector<int> lengths);
  // Fills the record buffer; past the end of the file with zero bytes.
  int16_t ReadRecord(int number, long recordNumber);
  int16_t FileLength(int number, long long& length);
  // The bytes that field index (from 0) of DefineFields views.
  std::string Field(int number, int index) const;
  void Close(int number);
  void CloseAll();
  bool IsOpen(int number) const { return files_.count(number) != 0; }

  // Host path a DOS name resolves to, for tests and messages.
  std::optional<std::filesystem::path> Resolve(std::string_view name) const;

  // Tests inject faults: called before each host access with the operation
  // ("list", "open-read", "open-write", "read", "length") and the host path;
  // a non-zero result fails that access with that number.
  std::function<int16_t(std::string_view, const std::filesystem::path&)>
      faultHook;

  ~Disk() { CloseAll(); }

 private:
  struct OpenFileState {
    int fd = -1;
    std::filesystem::path hostPath;  // for faultHook
    int recordLength = 0;
    std::string buffer;
    std::vector<int> fieldLengths;
  };

  std::map<char, std::filesystem::path> drives_;
  char defaultDrive_ = 'C';
  std::map<int, OpenFileState> files_;
};

}  // namespace vantrel
