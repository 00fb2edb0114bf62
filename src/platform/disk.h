// DOS drives, paths and numbered files. A drive letter maps to a drive; no
// DOS path leaves it. Names are matched without regard to letter case and
// only valid 8.3 names are seen.
//
// Every operation returns an error number (0 = done) that the machine hands
// to the armed trap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"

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

// Files are only ever read: a picture file is never written, and a missing
// one is never made.
enum class FileMode {
  Input,       // "I": the file must exist and be readable
  RandomRead,  // records of a fixed length
};

class Disk {
 public:
  Disk();
  ~Disk();
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  void MapDrive(char letter, std::unique_ptr<Drive> drive);
  // The drive a name without a drive letter refers to.
  void SetDefaultDrive(char letter);

  // Pattern: drive, optional path, name with * and ?. 53 no match,
  // 76 path or drive not found, 71 drive not ready.
  int16_t List(std::string_view pattern, Listing& listing);
  // The drive and the host path of DOS directory dir ("A:\\PICS\\"), for
  // a finder that scans it itself.
  int16_t LocateDirectory(std::string_view dir, Drive*& drive, HostPath& path);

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

 private:
  struct OpenFileState {
    std::unique_ptr<DriveFile> file;
    int recordLength = 0;
    std::string buffer;
    std::vector<int> fieldLengths;
  };
  struct ResolvedName;

  int16_t Locate(std::string_view name, ResolvedName& located);

  // Declared before files_, so open files go before their drives.
  std::map<char, std::unique_ptr<Drive>> drives_;
  char defaultDrive_ = 'C';
  std::map<int, OpenFileState> files_;
};

}  // namespace vantrel
