// DOS names over drives. Every component of a name is looked up by a scan
// of its directory, so what a listing shows is what an open finds.
#include "platform/disk.h"

#include <climits>
#include <optional>

#include "platform/ascii.h"
#include "platform/error_numbers.h"

namespace vantrel {
namespace {

constexpr int defaultRecordLength = 128;
constexpr int maxRecordLength = 32767;
constexpr int maxFileNumber = 255;

// Looks one component up in dir.
int16_t LookUp(Drive& drive, const HostPath& dir, std::string_view component,
               std::optional<DosEntry>& found) {
  found.reset();
  std::string base, ext;
  if (!DosNameOf(component, base, ext)) return 0;
  DosEntries entries;
  const int16_t error = drive.Scan(
      dir,
      [&](const std::string& b, const std::string& e) {
        return b == base && e == ext;
      },
      entries);
  if (error == 0 && !entries.empty()) found = std::move(entries.front());
  return error;
}

}  // namespace

// A DOS name taken apart: its drive, the directory it names and its last
// component (empty when the name ends in a separator or names a directory).
struct Disk::ResolvedName {
  Drive* drive = nullptr;
  HostPath directory;
  std::string last;
  bool isDirectory = false;
};

Disk::Disk() = default;

Disk::~Disk() { CloseAll(); }

void Disk::MapDrive(char letter, std::unique_ptr<Drive> drive) {
  drives_[AsciiUpper(letter)] = std::move(drive);
}

void Disk::SetDefaultDrive(char letter) { defaultDrive_ = letter; }

int16_t Disk::Locate(std::string_view name, ResolvedName& located) {
  DosPath path;
  if (const int16_t error = SplitDosPath(name, defaultDrive_, path)) {
    return error;
  }
  const auto drive = drives_.find(path.drive);
  if (drive == drives_.end()) return errorPathNotFound;
  located.drive = drive->second.get();
  if (const int16_t error = located.drive->CheckReady()) return error;

  // "." and ".." as the last component name a directory, not a file.
  located.isDirectory = path.last == "." || path.last == "..";
  if (located.isDirectory) {
    path.directories.push_back(std::move(path.last));
  } else {
    located.last = std::move(path.last);
  }
  for (const std::string& part : path.directories) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The drive's root is as far up as a DOS path goes.
      if (!located.directory.empty()) located.directory.pop_back();
      continue;
    }
    std::optional<DosEntry> found;
    if (const int16_t error =
            LookUp(*located.drive, located.directory, part, found)) {
      return error;
    }
    if (!found || found->kind != EntryKind::Directory) {
      return errorPathNotFound;
    }
    located.directory.push_back(std::move(found->host));
  }
  return 0;
}

int16_t Disk::List(std::string_view pattern, Listing& listing) {
  listing = Listing{};
  std::string full(pattern);
  if (!full.empty() && (full.back() == ':' || IsPathSeparator(full.back()))) {
    full += "*.*";
  }
  ResolvedName located;
  if (const int16_t error = Locate(full, located)) return error;
  const PaddedName compiled = CompilePattern(located.last);
  DosEntries entries;
  if (const int16_t error = located.drive->Scan(
          located.directory,
          [&](const std::string& base, const std::string& ext) {
            return Matches(compiled, PadName(base, ext));
          },
          entries)) {
    return error;
  }
  if (entries.empty()) return errorFileNotFound;
  listing.entries.reserve(entries.size());
  for (DosEntry& e : entries) {
    listing.entries.push_back(
        {std::move(e.base), std::move(e.ext), e.kind == EntryKind::Directory});
  }
  listing.freeBytes = located.drive->FreeBytes(located.directory);
  return 0;
}

int16_t Disk::LocateDirectory(std::string_view dir, Drive*& drive,
                              HostPath& path) {
  ResolvedName located;
  if (const int16_t error = Locate(std::string(dir) + "*.*", located)) {
    return error;
  }
  drive = located.drive;
  path = std::move(located.directory);
  return 0;
}

// Both modes read: the mode only says how the caller goes on to use the file.
int16_t Disk::Open(int number, std::string_view name, FileMode /*mode*/,
                   int recordLength) {
  if (number < 1 || number > maxFileNumber) return errorBadFileNumber;
  if (IsOpen(number)) return errorFileAlreadyOpen;
  if (recordLength < 1) recordLength = defaultRecordLength;
  if (recordLength > maxRecordLength) return errorIllegalFunctionCall;

  ResolvedName located;
  if (const int16_t error = Locate(name, located)) return error;
  if (located.isDirectory) return errorPathFileAccess;
  std::optional<DosEntry> found;
  if (const int16_t error =
          LookUp(*located.drive, located.directory, located.last, found)) {
    return error;
  }
  if (!found) return errorFileNotFound;
  if (found->kind == EntryKind::Directory) return errorPathFileAccess;
  HostPath path = std::move(located.directory);
  path.push_back(std::move(found->host));
  std::unique_ptr<DriveFile> file;
  if (const int16_t error = located.drive->Open(path, file)) return error;

  OpenFileState& state = files_[number];
  state.file = std::move(file);
  state.recordLength = recordLength;
  state.buffer.assign(static_cast<size_t>(recordLength), '\0');
  state.fieldLengths.clear();
  return 0;
}

int16_t Disk::DefineFields(int number, std::vector<int> lengths) {
  const auto it = files_.find(number);
  if (it == files_.end()) return errorBadFileNumber;
  long long total = 0;
  for (const int length : lengths) {
    if (length < 0) return errorIllegalFunctionCall;
    total += length;
  }
  if (total > it->second.recordLength) return errorFieldOverflow;
  it->second.fieldLengths = std::move(lengths);
  return 0;
}

int16_t Disk::ReadRecord(int number, long recordNumber) {
  const auto it = files_.find(number);
  if (it == files_.end()) return errorBadFileNumber;
  if (recordNumber < 1) return errorBadRecordNumber;
  OpenFileState& state = it->second;
  const auto length = static_cast<long long>(state.recordLength);
  std::string fresh(static_cast<size_t>(length), '\0');
  // A record beyond any possible file offset simply reads as zeros.
  const long long before = static_cast<long long>(recordNumber) - 1;
  if (before <= (LLONG_MAX - length) / length) {
    size_t got = 0;
    if (const int16_t error = state.file->ReadAt(before * length, fresh.data(),
                                                 fresh.size(), got)) {
      return error;
    }
  }
  // Only a complete read replaces the buffer: after a failure the caller may
  // go on with what it held.
  state.buffer = std::move(fresh);
  return 0;
}

int16_t Disk::FileLength(int number, long long& length) {
  const auto it = files_.find(number);
  if (it == files_.end()) return errorBadFileNumber;
  return it->second.file->Length(length);
}

std::string Disk::Field(int number, int index) const {
  const auto it = files_.find(number);
  if (it == files_.end()) return {};
  const OpenFileState& state = it->second;
  if (index < 0 || static_cast<size_t>(index) >= state.fieldLengths.size()) {
    return {};
  }
  size_t offset = 0;
  for (int i = 0; i < index; ++i) offset += state.fieldLengths[i];
  return state.buffer.substr(offset, state.fieldLengths[index]);
}

void Disk::Close(int number) { files_.erase(number); }

void Disk::CloseAll() { files_.clear(); }

}  // namespace vantrel
